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

class ReplaceDialogTest : public WindowTest {
  protected:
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
        for (int i = 0; i < d->m_modeList->count(); ++i) m << d->m_modeList->itemText(i);
        return m;
    }
};

TEST_F(ReplaceDialogTest, ModesOfferedBySelection) {
    MainWindow* f = Open(std::string(2000, 'x'));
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
        EXPECT_EQ(d->m_modeList->currentText(), c.chosen) << c.s << "+" << c.l;
        EXPECT_EQ(d->m_regionCaption->text(), c.range) << c.s << "+" << c.l;
        EXPECT_EQ(d->m_resultCaption->text(), "OK");
    }
}

TEST_F(ReplaceDialogTest, FindBoxTakesShortSelectionsOnly) {
    MainWindow* f = Open(std::string(600, 'a') + "b");
    ReplaceDialog* d = OpenAt(f, 0, 3);
    EXPECT_EQ(d->m_findBox->currentText(), "aaa");
    d = OpenAt(f, 0, 513);
    EXPECT_EQ(d->m_findBox->currentText(), "aaa");  // kept
    EXPECT_TRUE(d->m_replaceButton->isEnabled());
    d = OpenAt(f, 5, 0);
    EXPECT_EQ(d->m_findBox->currentText(), "");
    EXPECT_TRUE(d->m_replaceButton->isEnabled());
    QTest::mouseClick(d->m_replaceButton,
                      Qt::LeftButton);  // an empty find box: disabled, nothing else
    EXPECT_FALSE(d->m_replaceButton->isEnabled());
    EXPECT_EQ(d->m_resultCaption->text(), "OK");
    d->m_findBox->setEditText("a");
    EXPECT_TRUE(d->m_replaceButton->isEnabled());
    d = OpenAt(f, 0, 600);
    d->m_findBox->setEditText("");
    d = OpenAt(f, 0, 600);
    EXPECT_FALSE(d->m_replaceButton->isEnabled());
}

TEST_F(ReplaceDialogTest, ModeLabels) {
    MainWindow* f = Open(std::string(5000, 'x'));
    ReplaceDialog* d = OpenAt(f, 300, 20);
    struct Case {
        QString mode, label;
    } cases[] = {
        {"Ниже", "300:5000"},
        {"Выше", "1:320"},
        {"Везде", "Весь текст"},
    };
    for (const Case& c : cases) {
        d->m_modeList->setCurrentText(c.mode);
        EXPECT_EQ(d->m_regionCaption->text(), c.label) << c.mode.toStdString();
    }
    d = OpenAt(f, 100, 600);
    d->m_modeList->setCurrentText("Вне выделенного");
    EXPECT_EQ(d->m_regionCaption->text(), "1:100+700:5000");
}

TEST_F(ReplaceDialogTest, ReplaceCountsAndHistories) {
    MainWindow* f = Open(W("Дом и ДОМ, дом"));
    ReplaceDialog* d = OpenAt(f, 0, 0);
    d->m_findBox->setEditText("дом");
    d->m_replaceBox->setEditText("[^&]");
    QTest::mouseClick(d->m_replaceButton, Qt::LeftButton);
    EXPECT_EQ(d->m_resultCaption->text(), "Всего замен:3");
    EXPECT_EQ(f->m_sourceView->Text(), W("[дом] и [дом], [дом]"));
    EXPECT_EQ(d->m_findBox->count(), 1);
    EXPECT_EQ(d->m_replaceBox->itemText(0), "[^&]");
    QTest::mouseClick(d->m_replaceButton, Qt::LeftButton);  // again: the same texts join no list
    EXPECT_EQ(d->m_findBox->count(), 1);
    d->m_findBox->setEditText("нет");
    QTest::mouseClick(d->m_replaceButton, Qt::LeftButton);
    EXPECT_EQ(d->m_resultCaption->text(), "Текст не найден");
    EXPECT_EQ(d->m_findBox->count(), 1);  // nothing found: no history
    d->m_caseCheck->setChecked(true);
    d->m_findBox->setEditText("[ДОМ]");
    QTest::mouseClick(d->m_replaceButton, Qt::LeftButton);
    EXPECT_EQ(d->m_resultCaption->text(), "Текст не найден");
}

TEST_F(ReplaceDialogTest, CodeMenu) {
    MainWindow* f = Open("x");
    ReplaceDialog* d = OpenAt(f, 0, 0);
    auto visibleItems = [d] {
        int n = 0;
        for (QAction* a : d->m_codeMenu->actions()) n += a->isVisible();
        return n;
    };
    d->PrepareCodeMenu(0);
    EXPECT_EQ(visibleItems(), 5);
    d->PrepareCodeMenu(1);
    EXPECT_EQ(visibleItems(), 6);
    d->m_findBox->setEditText("a");
    d->PrepareCodeMenu(0);
    d->m_paragraphCodeAction->trigger();
    d->m_paragraphCodeAction->trigger();
    EXPECT_EQ(d->m_findBox->currentText(), "a^p^p");
    d->m_findTextCodeAction->trigger();
    EXPECT_EQ(d->m_replaceBox->currentText(), "^&");
}

TEST_F(ReplaceDialogTest, AllPiecesOfASplitSource) {
    MainWindow* f = Open("ab|ab|ab|ab|ab|ab|ab|", "s.txt", 7);
    ASSERT_EQ(f->m_pieceList->count(), 3);
    ReplaceDialog* d = OpenAt(f, 0, 0);
    EXPECT_EQ(Modes(d).back(), "Во всех файлах");
    d->m_modeList->setCurrentText("Во всех файлах");
    EXPECT_EQ(d->m_regionCaption->text(), "Из 3 частей");
    f->m_sourceView->SetText("ab|ab|X");  // an edit of piece 1 before the walk
    d->m_findBox->setEditText("ab");
    d->m_replaceBox->setEditText("^t");
    QTest::mouseClick(d->m_replaceButton, Qt::LeftButton);
    EXPECT_EQ(d->m_resultCaption->text(), "Всего замен:6");
    EXPECT_EQ(Slurp(win / "Temp" / "tz1"), "\t|\t|X");
    EXPECT_EQ(app->State().CurPiece, 3);
    EXPECT_EQ(f->m_statusLine->text(), " 1: Контекстное меню по ЛЕВОЙ кнопке");
    // An unsplit source never offers it.
    f = Open("ab");
    EXPECT_FALSE(Modes(OpenAt(f, 0, 0)).contains("Во всех файлах"));
}

TEST_F(ReplaceDialogTest, EscapeHidesAndKeepsTheTexts) {
    MainWindow* f = Open("hello");
    ReplaceDialog* d = OpenAt(f, 0, 0);
    d->m_replaceBox->setEditText("keep");
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    d = OpenAt(f, 0, 0);
    EXPECT_EQ(d->m_replaceBox->currentText(), "keep");
}

}  // namespace
}  // namespace dravik::test
