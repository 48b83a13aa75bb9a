// The marker boxes: one line with line ends and tabs drawn as marks, and Enter that builds.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>

#include "ui/marker_box.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

using MarkerBoxTest = WindowTest;

const std::string kSource = W("<p><b>аарон</b> x<p><b>Ад</b> место");

// Enter in any of the three boxes presses the build button and enters nothing; with the button
// disabled it does nothing at all. Shift or Alt held changes neither.
TEST_F(MarkerBoxTest, EnterInABoxBuildsAndEntersNothing) {
    struct Case {
        const char* box;
        Qt::KeyboardModifiers mods;
    };
    for (const Case& c :
         {Case{"name", Qt::NoModifier}, Case{"start", Qt::NoModifier}, Case{"end", Qt::NoModifier},
          Case{"end", Qt::ShiftModifier}, Case{"start", Qt::KeypadModifier}}) {
        platform.messages.clear();
        // Each round a first start on the file: no marking of an earlier build comes back.
        QSettings(QSettings::IniFormat, QSettings::UserScope, "NRK").remove("Dravik");
        MainWindow* f = Open(kSource, "lexicon.txt");
        BoxEdit* box = std::string(c.box) == "name"    ? Ui(f).nameBox
                       : std::string(c.box) == "start" ? Ui(f).startMarkerBox
                                                       : Ui(f).endMarkerBox;
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("<p>");
        // Typed, not set: the box as a user leaves it.
        Ui(f).endMarkerBox->setFocus();
        QTest::keyClicks(Ui(f).endMarkerBox, "</b>");
        ASSERT_EQ(Ui(f).endMarkerBox->Text(), "</b>");
        Ui(f).outputTypeList->setCurrentIndex(0);
        const std::string before = box->Text();
        QTest::keyClick(box, c.mods & Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return, c.mods);
        EXPECT_EQ(Ui(f).buildButton->text(), kSaveCaption) << c.box;
        // The headings begin with the "<b>" behind the start marker: the check says so.
        ASSERT_EQ(platform.messages.size(), 2u) << c.box;
        EXPECT_NE(platform.messages[0].text.indexOf("Статей: 2"), -1) << c.box;
        EXPECT_EQ(platform.messages[1].text, "Заголовков с разметкой (<…>): 2") << c.box;
        EXPECT_EQ(Ui(f).sourceView->Text().substr(0, 9), W("Словарь\r\n")) << c.box;
        EXPECT_EQ(box->Text(), before) << c.box;
    }

    QSettings(QSettings::IniFormat, QSettings::UserScope, "NRK").remove("Dravik");
    MainWindow* f = Open(kSource, "lexicon.txt");
    Ui(f).startMarkerBox->SetText("<p>");
    ASSERT_FALSE(Ui(f).buildButton->isEnabled());
    platform.messages.clear();
    QTest::keyClick(Ui(f).startMarkerBox, Qt::Key_Return);
    EXPECT_EQ(Ui(f).startMarkerBox->Text(), "<p>");
    EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
    EXPECT_TRUE(platform.messages.empty());
}

// The merge window's boxes are marker boxes too, and Enter there presses "Готово!".
TEST_F(MarkerBoxTest, EnterInAMergeBoxMerges) {
    const std::filesystem::path folder = dir / "m";
    std::filesystem::create_directories(folder);
    Spit(folder / "a.htm", "<body>a</body>");
    platform.folders = {QString::fromStdString(folder.string())};
    app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                        "Temp");
    app->Main({});
    Settle();
    MergeWindow* m = app->CurrentMergeWindow();
    ASSERT_NE(m, nullptr);
    Ui(m).nameBox->SetText("\r\nName");
    EXPECT_EQ(Ui(m).nameBox->toPlainText(), QString::fromUtf8("↵Name"));
    QTest::keyClick(Ui(m).fromTextBox, Qt::Key_Return);
    EXPECT_EQ(Ui(m).fromTextBox->Text(), "<body>");  // the window goes only at the next turn
    Settle();
    for (const auto& msg : platform.messages) ADD_FAILURE() << msg.text.toStdString();
    EXPECT_EQ(app->CurrentMergeWindow(), nullptr);
    ASSERT_NE(app->CurrentMainWindow(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(folder / "m.htm"));
}

// Ctrl+Enter enters a line end: in the name box on a line of its own, in a marker box as its mark.
TEST_F(MarkerBoxTest, CtrlEnterEntersALineEnd) {
    MainWindow* f = Open(kSource);
    for (BoxEdit* box : {Ui(f).nameBox, Ui(f).startMarkerBox}) {
        box->SetText("ab");
        box->moveCursor(QTextCursor::End);
        QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClicks(box, "c");
        EXPECT_EQ(box->Text(), "ab\r\nc");
    }
    EXPECT_EQ(Ui(f).nameBox->toPlainText(), "ab\nc");
    EXPECT_EQ(Ui(f).startMarkerBox->toPlainText(), QString::fromUtf8("ab↵c"));
    EXPECT_FALSE(Ui(f).buildButton->text() == kSaveCaption);
}

// Each line end and tab is one mark on the one line; the marks are no part of the marker.
TEST_F(MarkerBoxTest, LineEndsAndTabsAreMarksNotText) {
    MainWindow* f = Open(kSource);
    MarkerBox* box = static_cast<MarkerBox*>(Ui(f).startMarkerBox);
    struct Case {
        std::string marker;
        const char* shown;
    };
    for (const Case& c :
         {Case{"\r\n<p>", "↵<p>"}, Case{"a\rb\nc\td", "a←b↓c→d"}, Case{"\n\r", "↓←"},
          Case{"\r\r\n\n", "←↵↓"}, Case{W("<b>Ад</b>\r\n"), "<b>Ад</b>↵"}}) {
        box->SetText(c.marker);
        EXPECT_EQ(box->toPlainText(), QString::fromUtf8(c.shown)) << c.shown;
        EXPECT_EQ(box->document()->blockCount(), 1) << c.shown;
        EXPECT_EQ(box->Text(), c.marker) << c.shown;
    }
    // The tick puts its CR LF in front, where it is seen.
    box->SetText("<b>");
    Ui(f).newLineCheck->setChecked(true);
    EXPECT_EQ(box->toPlainText(), QString::fromUtf8("↵<b>"));
    EXPECT_EQ(box->Text(), "\r\n<b>");
    EXPECT_NE(box->toolTip().indexOf(QString::fromUtf8("↵&lt;b&gt;")), -1)
        << box->toolTip().toStdString();
    EXPECT_NE(box->toolTip().indexOf(QString::fromUtf8("Признак начала статьи")), -1);
}

// A mark is deleted, selected and copied as what it stands for; a pasted line end becomes its
// mark, and typed text goes in as in any one-line box.
TEST_F(MarkerBoxTest, DeleteCopyAndPasteAMark) {
    MainWindow* f = Open(kSource);
    BoxEdit* box = Ui(f).startMarkerBox;
    box->setFocus();
    box->SetText("\r\n<p>\t");
    box->moveCursor(QTextCursor::Start);
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(box->Text(), "<p>\t");
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->Text(), "<p>");

    box->SetText("a\r\nb");
    QTextCursor c = box->textCursor();
    c.setPosition(1);
    c.setPosition(2, QTextCursor::KeepAnchor);
    box->setTextCursor(c);
    box->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "\r\n");
    box->selectAll();
    box->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a\r\nb");
    box->cut();
    EXPECT_EQ(box->Text(), "");

    QGuiApplication::clipboard()->setText(QString::fromUtf8("x\r\nу\nz\tw\r"));
    box->paste();
    EXPECT_EQ(box->Text(), W("x\r\nу\nz\tw\r"));
    EXPECT_EQ(box->toPlainText(), QString::fromUtf8("x↵у↓z→w←"));
    EXPECT_EQ(box->document()->blockCount(), 1);
    QTest::keyClicks(box, "</i>");
    EXPECT_EQ(box->Text(), W("x\r\nу\nz\tw\r</i>"));
    // A character the code page lacks is refused, as anywhere.
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString::fromUtf8("ω"), Qt::NoModifier);
    EXPECT_EQ(box->Text(), W("x\r\nу\nz\tw\r</i>"));
}

}  // namespace
}  // namespace dravik::test
