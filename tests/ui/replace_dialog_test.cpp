// The replace dialog over the main window.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "ui/replace_dialog.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

// Drives the replace dialog through its widgets: OpenAt sets a selection in the main window and
// opens the dialog on it, then a test fills the boxes, clicks, and reads captions, lists, source
// text or a piece file. Modes, region caption and find text depend on the selection, so a test
// changes it by calling OpenAt again, even with the dialog still open.
class ReplaceDialogTest : public WindowTest {
  protected:
    // The selection must be in place before F3, since the dialog takes its modes and find text
    // from it then.
    ReplaceDialog* OpenAt(MainWindow* f, size_t start, size_t length) {
        Select(f, start, length);
        Key(f, Qt::Key_F3);
        ReplaceDialog* d = f->CurrentReplaceDialog();
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(d->isVisible());
        return d;
    }
    static QStringList Modes(ReplaceDialog* d) {
        QStringList m;
        for (int i = 0; i < Ui(d).modeList->count(); ++i) m << Ui(d).modeList->itemText(i);
        return m;
    }
};

TEST_F(ReplaceDialogTest, ModesOfferedBySelection) {
    MainWindow* f = Open(std::string(2000, 'x'));
    // The rows sit on both sides of each limit. In 2000 characters "above" needs more than 256
    // before the start (256 no, 257 yes), "below" more than 256 after it (1744 leaves 256, 1743
    // leaves 257), and the two selection modes more than 512 selected. One selected character is
    // captioned like a bare position.
    struct Case {
        size_t s, l;
        QStringList modes;
        QString chosen, range;
    } cases[] = {
        {0, 0, {"Везде", "Ниже"}, "Везде", "0"},
        {256, 0, {"Везде", "Ниже"}, "Везде", "256"},
        {257, 0, {"Везде", "Ниже", "Выше"}, "Везде", "257"},
        {1744, 0, {"Везде", "Выше"}, "Везде", "1744"},  // 256 left after it
        {1743, 0, {"Везде", "Ниже", "Выше"}, "Везде", "1743"},
        {40, 1, {"Везде", "Ниже"}, "Везде", "40"},
        {40, 2, {"Везде", "Ниже"}, "Везде", "40:42"},
        {300, 512, {"Везде", "Ниже", "Выше"}, "Везде", "300:812"},
        {300,
         513,
         {"Везде", "Ниже", "Выше", "В выделенном", "Вне выделенного"},
         "В выделенном",
         "300:813"},
    };
    for (const Case& c : cases) {
        ReplaceDialog* d = OpenAt(f, c.s, c.l);
        EXPECT_EQ(Modes(d), c.modes) << c.s << "+" << c.l;
        EXPECT_EQ(Ui(d).modeList->currentText(), c.chosen) << c.s << "+" << c.l;
        EXPECT_EQ(Ui(d).regionCaption->text(), c.range) << c.s << "+" << c.l;
        EXPECT_EQ(Ui(d).resultCaption->text(), "OK");
    }
}

TEST_F(ReplaceDialogTest, FindBoxTakesShortSelectionsOnly) {
    MainWindow* f = Open(std::string(600, 'a') + "b");
    ReplaceDialog* d = OpenAt(f, 0, 3);
    EXPECT_EQ(Ui(d).findBox->currentText(), "aaa");
    d = OpenAt(f, 0, 513);
    EXPECT_EQ(Ui(d).findBox->currentText(), "aaa");  // kept
    EXPECT_TRUE(Ui(d).replaceButton->isEnabled());
    // A bare position clears the find box, where 513 selected characters left it alone. The button
    // stays enabled until a click meets the empty box.
    d = OpenAt(f, 5, 0);
    EXPECT_EQ(Ui(d).findBox->currentText(), "");
    EXPECT_TRUE(Ui(d).replaceButton->isEnabled());
    QTest::mouseClick(Ui(d).replaceButton,
                      Qt::LeftButton);  // an empty find box: disabled, nothing else
    EXPECT_FALSE(Ui(d).replaceButton->isEnabled());
    EXPECT_EQ(Ui(d).resultCaption->text(), "OK");
    Ui(d).findBox->setEditText("a");
    EXPECT_TRUE(Ui(d).replaceButton->isEnabled());
    d = OpenAt(f, 0, 600);
    Ui(d).findBox->setEditText("");
    // The long selection leaves the box empty, and this time the button is disabled without a
    // click.
    d = OpenAt(f, 0, 600);
    EXPECT_FALSE(Ui(d).replaceButton->isEnabled());
}

TEST_F(ReplaceDialogTest, ModeLabels) {
    MainWindow* f = Open(std::string(5000, 'x'));
    ReplaceDialog* d = OpenAt(f, 300, 20);
    // Both one-sided ranges include the selection: the lower starts at 300, the upper ends at 300
    // + 20 = 320.
    struct Case {
        QString mode, label;
    } cases[] = {
        {"Ниже", "300:5000"},
        {"Выше", "1:320"},
        {"Везде", "Весь текст"},
    };
    for (const Case& c : cases) {
        Ui(d).modeList->setCurrentText(c.mode);
        EXPECT_EQ(Ui(d).regionCaption->text(), c.label) << c.mode.toStdString();
    }
    // 600 is over the 512 limit, so the "outside" mode is offered; its second range starts at 100
    // + 600 = 700.
    d = OpenAt(f, 100, 600);
    Ui(d).modeList->setCurrentText("Вне выделенного");
    EXPECT_EQ(Ui(d).regionCaption->text(), "1:100+700:5000");
}

TEST_F(ReplaceDialogTest, ReplaceCountsAndHistories) {
    MainWindow* f = Open(W("Дом и ДОМ, дом"));
    ReplaceDialog* d = OpenAt(f, 0, 0);
    Ui(d).findBox->setEditText("дом");
    // ^& gives the find box's text, not the spelling matched: "ДОМ" also becomes "[дом]".
    Ui(d).replaceBox->setEditText("[^&]");
    QTest::mouseClick(Ui(d).replaceButton, Qt::LeftButton);
    EXPECT_EQ(Ui(d).resultCaption->text(), "Всего замен:3");
    EXPECT_EQ(Ui(f).sourceView->Text(), W("[дом] и [дом], [дом]"));
    EXPECT_EQ(Ui(d).findBox->count(), 1);
    EXPECT_EQ(Ui(d).replaceBox->itemText(0), "[^&]");
    QTest::mouseClick(Ui(d).replaceButton, Qt::LeftButton);  // again: the same texts join no list
    EXPECT_EQ(Ui(d).findBox->count(), 1);
    Ui(d).findBox->setEditText("нет");
    QTest::mouseClick(Ui(d).replaceButton, Qt::LeftButton);
    EXPECT_EQ(Ui(d).resultCaption->text(), "Текст не найден");
    EXPECT_EQ(Ui(d).findBox->count(), 1);  // nothing found: no history
    Ui(d).caseCheck->setChecked(true);
    // The text now holds these words in lower case only, so the case check alone makes this search
    // fail.
    Ui(d).findBox->setEditText("[ДОМ]");
    QTest::mouseClick(Ui(d).replaceButton, Qt::LeftButton);
    EXPECT_EQ(Ui(d).resultCaption->text(), "Текст не найден");
}

TEST_F(ReplaceDialogTest, CodeMenu) {
    MainWindow* f = Open("x");
    ReplaceDialog* d = OpenAt(f, 0, 0);
    auto visibleItems = [d] {
        int n = 0;
        for (QAction* a : Ui(d).codeMenu->actions()) n += a->isVisible();
        return n;
    };
    d->PrepareCodeMenu(0);
    EXPECT_EQ(visibleItems(), 5);
    d->PrepareCodeMenu(1);
    EXPECT_EQ(visibleItems(), 6);
    Ui(d).findBox->setEditText("a");
    d->PrepareCodeMenu(0);
    Ui(d).paragraphCodeAction->trigger();
    Ui(d).paragraphCodeAction->trigger();
    EXPECT_EQ(Ui(d).findBox->currentText(), "a^p^p");
    // This code goes to the replace box although the menu was last prepared with 0, which sent the
    // paragraph code to the find box.
    Ui(d).findTextCodeAction->trigger();
    EXPECT_EQ(Ui(d).replaceBox->currentText(), "^&");
}

TEST_F(ReplaceDialogTest, AllPiecesOfASplitSource) {
    // 21 characters in sevens: "ab|ab|a", "b|ab|ab", "|ab|ab|". Each piece holds two whole
    // matches; the one cut between the first two is not counted, hence 6 and not 7.
    MainWindow* f = Open("ab|ab|ab|ab|ab|ab|ab|", "s.txt", 7);
    ASSERT_EQ(Ui(f).pieceList->count(), 3);
    ReplaceDialog* d = OpenAt(f, 0, 0);
    EXPECT_EQ(Modes(d).back(), "Во всех файлах");
    Ui(d).modeList->setCurrentText("Во всех файлах");
    EXPECT_EQ(Ui(d).regionCaption->text(), "Из 3 частей");
    // If the view were not written back before the walk, tz1 would end in "a" instead of "X".
    Ui(f).sourceView->SetText("ab|ab|X");  // an edit of piece 1 before the walk
    Ui(d).findBox->setEditText("ab");
    Ui(d).replaceBox->setEditText("^t");
    QTest::mouseClick(Ui(d).replaceButton, Qt::LeftButton);
    EXPECT_EQ(Ui(d).resultCaption->text(), "Всего замен:6");
    EXPECT_EQ(Slurp(win / "Temp" / "tz1"), "\t|\t|X");
    EXPECT_EQ(app->State().CurPiece, 3);
    EXPECT_EQ(Ui(f).statusLine->text(), " 1: Контекстное меню по ЛЕВОЙ кнопке");
    // An unsplit source never offers it.
    f = Open("ab");
    EXPECT_FALSE(Modes(OpenAt(f, 0, 0)).contains("Во всех файлах"));
}

TEST_F(ReplaceDialogTest, EscapeHidesAndKeepsTheTexts) {
    MainWindow* f = Open("hello");
    ReplaceDialog* d = OpenAt(f, 0, 0);
    Ui(d).replaceBox->setEditText("keep");
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    // Opening at a bare position resets the find box but not the replace box, so the text must
    // have outlived the hiding.
    d = OpenAt(f, 0, 0);
    EXPECT_EQ(Ui(d).replaceBox->currentText(), "keep");
}

}  // namespace
}  // namespace dravik::test
