// Ctrl+Z in the name and marker boxes, and the status line that says what a click into a box
// took from the view.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "ui/box_edit.h"
#include "ui/status_line.h"
#include "ui_support.h"
#include "workspace/status_text.h"

namespace dravik::test {
namespace {

const std::string kSource = W("<p><b>Авва</b> отец\r\n<p><b>Ад</b> место");

class MarkerUndoTest : public WindowTest {
  protected:
    static void ClickInto(BoxEdit* box) { QTest::mouseClick(box->viewport(), Qt::LeftButton); }
    static void Undo(BoxEdit* box) { QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier); }
    static StatusLine* Status(MainWindow* f) { return static_cast<StatusLine*>(Ui(f).statusLine); }
};

// Each box steps back through what clicks put in and what was typed, a run of typing one step;
// with nothing left, Ctrl+Z leaves the box as it is.
TEST_F(MarkerUndoTest, CtrlZBringsABoxsEarlierTextsBack) {
    struct Case {
        const char* box;
        size_t first, second;  // two selections taken, of 6 characters
    };
    for (const Case c : {Case{"start", 0, 22}, Case{"end", 10, 26}, Case{"name", 6, 28}}) {
        MainWindow* f = Open(kSource);
        BoxEdit* box = std::string(c.box) == "start" ? Ui(f).startMarkerBox
                       : std::string(c.box) == "end" ? Ui(f).endMarkerBox
                                                     : Ui(f).nameBox;
        const std::string before = box->Text();
        Select(f, c.first, 6);
        ClickInto(box);
        const std::string first = kSource.substr(c.first, 6);
        ASSERT_EQ(box->Text(), first) << c.box;
        // A click over a marker set with care: the selection still standing takes its place.
        Select(f, c.second, 6);
        ClickInto(box);
        const std::string second = kSource.substr(c.second, 6);
        ASSERT_EQ(box->Text(), second) << c.box;
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        QTest::keyClicks(box, "xy");
        ASSERT_EQ(box->Text(), second + "xy") << c.box;

        Undo(box);
        EXPECT_EQ(box->Text(), second) << c.box;
        Undo(box);
        EXPECT_EQ(box->Text(), first) << c.box;
        EXPECT_EQ(box->toPlainText().isEmpty(), first.empty()) << c.box;
        Undo(box);
        EXPECT_EQ(box->Text(), before) << c.box;
        Undo(box);
        EXPECT_EQ(box->Text(), before) << c.box;
    }
}

// The marker the undo brings back is the one the build takes, and the count counts.
TEST_F(MarkerUndoTest, AnUndoneMarkerIsTheOneBuilt) {
    MainWindow* f = Open(kSource);
    Ui(f).nameBox->SetText(W("Словарь"));
    Ui(f).startMarkerBox->SetText("<p><b>");
    Ui(f).endMarkerBox->SetText("</b>");
    Select(f, 0, 3);
    ClickInto(Ui(f).endMarkerBox);  // "<p>": no heading ends there
    ASSERT_EQ(Ui(f).endMarkerBox->Text(), "<p>");
    Undo(Ui(f).endMarkerBox);
    Ui(f).outputTypeList->setCurrentIndex(Table);
    Ui(f).buildButton->click();
    ASSERT_FALSE(platform.messages.empty());
    EXPECT_NE(platform.messages[0].text.indexOf("Статей: 2"), -1);
}

// What a click took is said on the status line, line ends as the box marks them; the popup
// button the line stands for is kept under it and comes back.
TEST_F(MarkerUndoTest, TheStatusLineSaysWhatAClickTook) {
    MainWindow* f = Open(kSource);
    struct Case {
        const char* box;
        size_t start, length;
        const char* said;
    };
    const Case cases[] = {
        {"start", 0, 6, "Признак начала статьи: «<p><b>»"},
        {"start", 19, 8, "Признак начала статьи: «↵<p><b>»"},
        {"end", 10, 4, "Признак конца заголовка: «</b>»"},
        {"name", 6, 4, "Название словаря: «Авва»"},
    };
    for (const Case& c : cases) {
        BoxEdit* box = std::string(c.box) == "start" ? Ui(f).startMarkerBox
                       : std::string(c.box) == "end" ? Ui(f).endMarkerBox
                                                     : Ui(f).nameBox;
        Select(f, c.start, c.length);
        ClickInto(box);
        EXPECT_EQ(Ui(f).statusLine->text(), QString::fromUtf8(c.said)) << c.said;
        EXPECT_TRUE(f->PopupAllowed(1)) << c.said;
    }
    // A click with nothing selected takes nothing and says nothing.
    Status(f)->EndNotice();
    Select(f, 3, 0);
    ClickInto(Ui(f).endMarkerBox);
    EXPECT_EQ(Ui(f).statusLine->text(), QString::fromStdString(StatusText(1)));
    // A click on the line switches the button it stands for, not the notice.
    Select(f, 0, 6);
    ClickInto(Ui(f).startMarkerBox);
    f->ClickStatusLine();
    EXPECT_EQ(Ui(f).statusLine->text(), QString::fromStdString(StatusText(2)));
    // A notice goes by itself after its time.
    f->ClickStatusLine();
    Status(f)->Notice("x", 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Status(f)->NoticeShown(); }, 5000));
    EXPECT_EQ(Ui(f).statusLine->text(), QString::fromStdString(StatusText(1)));
}

}  // namespace
}  // namespace dravik::test
