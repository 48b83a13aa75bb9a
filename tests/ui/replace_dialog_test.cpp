// The replace dialog over the main window.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "ui/form3.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

class ReplaceDialogTest : public WindowTest {
  protected:
    Form3* OpenAt(Form1* f, size_t start, size_t length) {
        Select(f, start, length);
        Key(f, Qt::Key_F3);
        Form3* d = f->ReplaceDialog();
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(d->isVisible());
        return d;
    }
    static QStringList Modes(Form3* d) {
        QStringList m;
        for (int i = 0; i < d->cboMode->count(); ++i) m << d->cboMode->itemText(i);
        return m;
    }
};

TEST_F(ReplaceDialogTest, ModesOfferedBySelection) {
    Form1* f = Open(std::string(2000, 'x'));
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
        Form3* d = OpenAt(f, c.s, c.l);
        EXPECT_EQ(Modes(d), c.modes) << c.s << "+" << c.l;
        EXPECT_EQ(d->cboMode->currentText(), c.chosen) << c.s << "+" << c.l;
        EXPECT_EQ(d->lblStatus[0]->text(), c.range) << c.s << "+" << c.l;
        EXPECT_EQ(d->lblStatus[1]->text(), "OK");
    }
}

TEST_F(ReplaceDialogTest, FindBoxTakesShortSelectionsOnly) {
    Form1* f = Open(std::string(600, 'a') + "b");
    Form3* d = OpenAt(f, 0, 3);
    EXPECT_EQ(d->Comb[0]->currentText(), "aaa");
    d = OpenAt(f, 0, 513);
    EXPECT_EQ(d->Comb[0]->currentText(), "aaa");  // kept
    EXPECT_TRUE(d->Command1->isEnabled());
    d = OpenAt(f, 5, 0);
    EXPECT_EQ(d->Comb[0]->currentText(), "");
    EXPECT_TRUE(d->Command1->isEnabled());
    QTest::mouseClick(d->Command1, Qt::LeftButton);  // an empty find box: disabled, nothing else
    EXPECT_FALSE(d->Command1->isEnabled());
    EXPECT_EQ(d->lblStatus[1]->text(), "OK");
    d->Comb[0]->setEditText("a");
    EXPECT_TRUE(d->Command1->isEnabled());
    d = OpenAt(f, 0, 600);
    d->Comb[0]->setEditText("");
    d = OpenAt(f, 0, 600);
    EXPECT_FALSE(d->Command1->isEnabled());
}

TEST_F(ReplaceDialogTest, ModeLabels) {
    Form1* f = Open(std::string(5000, 'x'));
    Form3* d = OpenAt(f, 300, 20);
    struct Case {
        QString mode, label;
    } cases[] = {
        {"Ниже", "300:5000"},
        {"Выше", "1:320"},
        {"Везде", "Весь текст"},
    };
    for (const Case& c : cases) {
        d->cboMode->setCurrentText(c.mode);
        EXPECT_EQ(d->lblStatus[0]->text(), c.label) << c.mode.toStdString();
    }
    d = OpenAt(f, 100, 600);
    d->cboMode->setCurrentText("Вне выделенного");
    EXPECT_EQ(d->lblStatus[0]->text(), "1:100+700:5000");
}

TEST_F(ReplaceDialogTest, ReplaceCountsAndHistories) {
    Form1* f = Open(W("Дом и ДОМ, дом"));
    Form3* d = OpenAt(f, 0, 0);
    d->Comb[0]->setEditText("дом");
    d->Comb[1]->setEditText("[^&]");
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    EXPECT_EQ(d->lblStatus[1]->text(), "Всего замен:3");
    EXPECT_EQ(f->Txt->Text(), W("[дом] и [дом], [дом]"));
    EXPECT_EQ(d->Comb[0]->count(), 1);
    EXPECT_EQ(d->Comb[1]->itemText(0), "[^&]");
    QTest::mouseClick(d->Command1, Qt::LeftButton);  // again: the same texts join no list
    EXPECT_EQ(d->Comb[0]->count(), 1);
    d->Comb[0]->setEditText("нет");
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    EXPECT_EQ(d->lblStatus[1]->text(), "Текст не найден");
    EXPECT_EQ(d->Comb[0]->count(), 1);  // nothing found: no history
    d->chkCase->setChecked(true);
    d->Comb[0]->setEditText("[ДОМ]");
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    EXPECT_EQ(d->lblStatus[1]->text(), "Текст не найден");
}

TEST_F(ReplaceDialogTest, CodeMenu) {
    Form1* f = Open("x");
    Form3* d = OpenAt(f, 0, 0);
    auto visibleItems = [d] {
        int n = 0;
        for (QAction* a : d->mnuPopUp->actions()) n += a->isVisible();
        return n;
    };
    d->PrepareCodeMenu(0);
    EXPECT_EQ(visibleItems(), 5);
    d->PrepareCodeMenu(1);
    EXPECT_EQ(visibleItems(), 6);
    d->Comb[0]->setEditText("a");
    d->PrepareCodeMenu(0);
    d->mnuPar->trigger();
    d->mnuPar->trigger();
    EXPECT_EQ(d->Comb[0]->currentText(), "a^p^p");
    d->mnuIsk->trigger();
    EXPECT_EQ(d->Comb[1]->currentText(), "^&");
}

TEST_F(ReplaceDialogTest, AllPiecesOfASplitSource) {
    Form1* f = Open("ab|ab|ab|ab|ab|ab|ab|", "s.txt", 7);
    ASSERT_EQ(f->List1->count(), 3);
    Form3* d = OpenAt(f, 0, 0);
    EXPECT_EQ(Modes(d).back(), "Во всех файлах");
    d->cboMode->setCurrentText("Во всех файлах");
    EXPECT_EQ(d->lblStatus[0]->text(), "Из 3 частей");
    f->Txt->SetText("ab|ab|X");  // an edit of piece 1 before the walk
    d->Comb[0]->setEditText("ab");
    d->Comb[1]->setEditText("^t");
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    EXPECT_EQ(d->lblStatus[1]->text(), "Всего замен:6");
    EXPECT_EQ(Slurp(win / "Temp" / "tz1"), "\t|\t|X");
    EXPECT_EQ(app->State().CurPiece, 3);
    EXPECT_EQ(f->lblStatus->text(), " 1: Контекстное меню по ЛЕВОЙ кнопке");
    // An unsplit source never offers it.
    f = Open("ab");
    EXPECT_FALSE(Modes(OpenAt(f, 0, 0)).contains("Во всех файлах"));
}

TEST_F(ReplaceDialogTest, EscapeHidesAndKeepsTheTexts) {
    Form1* f = Open("hello");
    Form3* d = OpenAt(f, 0, 0);
    d->Comb[1]->setEditText("keep");
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
    d = OpenAt(f, 0, 0);
    EXPECT_EQ(d->Comb[1]->currentText(), "keep");
}

}  // namespace
}  // namespace dravik::test
