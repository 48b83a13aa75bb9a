// The main window: markers, popup menu, status line, the build button's enabling, pieces and
// the start-up roads.
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "ui/box_edit.h"
#include "ui_support.h"
#include "workspace/status_text.h"

namespace dravik::test {
namespace {

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, StartMarkerAndNewLineBox) {
    MainWindow* f = Open("<b>x\r\n<b>y");
    Ui(f).startMarkerBox->SetText("\r\n<b>");
    Ui(f).newLineCheck->setChecked(true);
    EXPECT_EQ(Ui(f).startMarkerBox->Text(), "\r\n\r\n<b>");
    Ui(f).newLineCheck->setChecked(false);
    EXPECT_EQ(Ui(f).startMarkerBox->Text(), "<b>");  // every CR LF goes, also inside
    Ui(f).newLineCheck->setChecked(true);
    Ui(f).newLineCheck->setChecked(false);
    Ui(f).newLineCheck->setChecked(true);
    EXPECT_EQ(Ui(f).startMarkerBox->Text(), "\r\n<b>");

    // Nothing selected: the box keeps its CR LF and the tick stays.
    Select(f, 0, 0);
    f->TakeStartMarker();
    EXPECT_TRUE(Ui(f).newLineCheck->isChecked());
    // A selection with a line end leaves the tick alone; one without clears it.
    Select(f, 4, 6);
    f->TakeStartMarker();
    EXPECT_EQ(Ui(f).startMarkerBox->Text(), "\r\n<b>y");
    EXPECT_TRUE(Ui(f).newLineCheck->isChecked());
    Select(f, 0, 3);
    f->TakeStartMarker();
    EXPECT_EQ(Ui(f).startMarkerBox->Text(), "<b>");
    EXPECT_FALSE(Ui(f).newLineCheck->isChecked());
}

TEST_F(MainWindowTest, NameNeedsTwoCharactersAndBoxesTakeByClick) {
    MainWindow* f = Open("abcdef");
    Select(f, 0, 1);
    f->TakeName();
    EXPECT_EQ(Ui(f).nameBox->Text(), "");
    Select(f, 1, 3);
    QTest::mouseClick(Ui(f).nameBox->viewport(), Qt::LeftButton);
    EXPECT_EQ(Ui(f).nameBox->Text(), "bcd");
    QTest::mouseClick(Ui(f).endMarkerBox->viewport(), Qt::LeftButton);
    EXPECT_EQ(Ui(f).endMarkerBox->Text(), "bcd");
    QTest::mouseClick(Ui(f).startMarkerBox->viewport(), Qt::LeftButton);
    EXPECT_EQ(Ui(f).startMarkerBox->Text(), "bcd");
}

TEST_F(MainWindowTest, BibleLinkAndDelete) {
    MainWindow* f = Open(W("см. 1 Кор 13:4 и"));
    Select(f, 4, 10);
    Ui(f).bibleLinkAction->trigger();
    EXPECT_EQ(Ui(f).sourceView->Text(), W("см. <A Href=\"1Кор 13. 4\">1 Кор 13:4</A> и"));
    Select(f, 0, 2);
    Ui(f).bibleLinkAction->trigger();  // fewer than three characters: nothing
    EXPECT_EQ(Ui(f).sourceView->Text().substr(0, 4), W("см. "));
    Ui(f).deleteAction->trigger();
    EXPECT_EQ(Ui(f).sourceView->Text().substr(0, 2), W(". "));
}

TEST_F(MainWindowTest, PopupConditions) {
    MainWindow* f = Open("some text");
    Select(f, 0, 4);
    EXPECT_TRUE(f->PopupAllowed(1));
    EXPECT_FALSE(f->PopupAllowed(2));
    Select(f, 0, 0);
    EXPECT_FALSE(f->PopupAllowed(1));
    Select(f, 0, 4);
    f->SetStatus("Замена в файлах...");  // a progress text reads as 0
    EXPECT_FALSE(f->PopupAllowed(1));

    Settings::Write("Vorn", "Button", "2");
    f = Open("some text");
    Select(f, 0, 4);
    EXPECT_FALSE(f->PopupAllowed(1));
    EXPECT_TRUE(f->PopupAllowed(2));
    // Under review (after a build) no menu pops up.
    f = Open("<p><b>a</b> some text");
    Ui(f).nameBox->SetText("x");
    Ui(f).startMarkerBox->SetText("<p><b>");
    Ui(f).endMarkerBox->SetText("</b>");
    Ui(f).outputTypeList->setCurrentIndex(1);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    Select(f, 0, 4);
    EXPECT_FALSE(f->PopupAllowed(2));
}

TEST_F(MainWindowTest, StatusLineSwitchesThePopupButton) {
    QSettings(QSettings::IniFormat, QSettings::UserScope, "NRK").remove("Vorn/Button");
    MainWindow* f = Open("x");
    EXPECT_EQ(Ui(f).statusLine->text(), " 1: Контекстное меню по ЛЕВОЙ кнопке");
    QTest::mouseClick(Ui(f).statusLine, Qt::LeftButton);
    EXPECT_EQ(Ui(f).statusLine->text(), " 2: Контекстное меню по ПРАВОЙ кнопке");
    EXPECT_EQ(Settings::Read("Vorn", "Button", ""), "2");
    QTest::mouseClick(Ui(f).statusLine, Qt::LeftButton);
    EXPECT_EQ(Settings::Read("Vorn", "Button", ""), "1");
    f->SetStatus("Как бы готово...");
    QTest::mouseClick(Ui(f).statusLine, Qt::LeftButton);
    EXPECT_EQ(Ui(f).statusLine->text(), "Как бы готово...");
    EXPECT_EQ(Settings::Read("Vorn", "Button", ""), "1");
}

TEST_F(MainWindowTest, BuildButtonEnabling) {
    MainWindow* f = Open("text");
    EXPECT_FALSE(Ui(f).buildButton->isEnabled());
    Ui(f).nameBox->SetText("n");
    Ui(f).startMarkerBox->SetText("s");
    EXPECT_FALSE(Ui(f).buildButton->isEnabled());
    Ui(f).endMarkerBox->SetText("e");
    EXPECT_TRUE(Ui(f).buildButton->isEnabled());
    Ui(f).startMarkerBox->SetText("");
    EXPECT_FALSE(Ui(f).buildButton->isEnabled());
    Ui(f).startMarkerBox->SetText("s");
    EXPECT_TRUE(Ui(f).buildButton->isEnabled());

    // A window without a source stays disabled whatever the boxes hold.
    app->ChooseStart();  // both dialogs cancelled: the empty window
    Settle();
    f = app->CurrentMainWindow();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(Ui(f).sourceView->IsEmpty());
    for (BoxEdit* box : {Ui(f).nameBox, Ui(f).startMarkerBox, Ui(f).endMarkerBox})
        box->SetText("x");
    EXPECT_FALSE(Ui(f).buildButton->isEnabled());
    EXPECT_EQ(Ui(f).titleCaption->text(), "Кликните по окну для вставки файла");
}

TEST_F(MainWindowTest, PieceSwitchWritesTheShownPiece) {
    MainWindow* f = Open("0123456789ABCDEFGHIJ", "p.txt", 7);
    ASSERT_EQ(Ui(f).pieceList->count(), 3);
    EXPECT_FALSE(Ui(f).pieceList->isHidden());
    EXPECT_EQ(Ui(f).sourceView->Text(), "0123456");
    const std::filesystem::path tz = win / "Temp";
    f->SwitchToPiece(1);
    f->SwitchToPiece(0);
    Written();
    EXPECT_EQ(Slurp(tz / "tz1"), "0123456");
    EXPECT_EQ(Slurp(tz / "tz2"), "789ABCD");
    Select(f, 0, 1);
    Ui(f).sourceView->ReplaceSelection("X");
    f->SwitchToPiece(2);
    Written();
    EXPECT_EQ(Slurp(tz / "tz1"), "X123456");
    EXPECT_EQ(Ui(f).sourceView->Text(), "EFGHIJ");
    EXPECT_EQ(app->State().CurPiece, 3);
    // The current piece's own entry saves it and shows it again.
    Ui(f).sourceView->SetText("edited");
    f->SwitchToPiece(2);
    Written();
    EXPECT_EQ(Slurp(tz / "tz3"), "edited");
}

// A piece shown as a switch read it, unchanged since, is not written again while its file holds
// what was read; whatever may differ, in the view or in the file, is written back as the view
// shows it, and shown again on the way back.
TEST_F(MainWindowTest, PieceSwitchWritesBackOnlyWhatMayDifferFromItsFile) {
    const std::filesystem::path tz1 = win / "Temp" / "tz1";
    const auto inode = [&] {
        struct stat st {};
        return ::stat(tz1.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    struct Case {
        const char* what;
        std::function<void(MainWindow*)> act;
        std::string shown;  // the view's text when it is switched away from
        bool written;
    };
    const Case cases[] = {
        {"nothing done", [](MainWindow*) {}, "0123456", false},
        {"selected, read and coloured",
         [](MainWindow* f) {
             Select(f, 2, 3);
             (void)Ui(f).sourceView->SelectedText();
             f->Busy(true);
             f->Busy(false);
         },
         "0123456", false},
        {"a key typed", [](MainWindow* f) { Type(f, "X"); }, "X0123456", true},
        {"a character put over itself",
         [](MainWindow* f) {
             Select(f, 0, 1);
             Ui(f).sourceView->ReplaceSelection("0");
         },
         "0123456", true},
        {"an edit undone",
         [](MainWindow* f) {
             Type(f, "X");
             Ui(f).sourceView->undo();
         },
         "0123456", true},
        {"the same text given again", [](MainWindow* f) { Ui(f).sourceView->SetText("0123456"); },
         "0123456", true},
        {"the file rewritten in place, same size", [&](MainWindow*) { Spit(tz1, "abcdefg"); },
         "0123456", true},
        // Moved away rather than removed, so that its inode is not free for the new file.
        {"the file moved away",
         [&](MainWindow*) { std::filesystem::rename(tz1, win / "Temp" / "away"); }, "0123456",
         true},
    };
    for (const Case& c : cases) {
        app.reset();
        std::filesystem::remove(win / "Temp" / "away");
        MainWindow* f = Open("0123456789ABCDEFGHIJ", "p.txt", 7);
        f->SwitchToPiece(1);
        f->SwitchToPiece(0);  // the first piece, as the switch read it
        Written();
        const auto before = inode();
        c.act(f);
        f->SwitchToPiece(1);
        Written();
        EXPECT_TRUE(platform.messages.empty()) << c.what;
        EXPECT_EQ(Slurp(tz1), c.shown) << c.what;
        EXPECT_EQ(inode() != before, c.written) << c.what;
        EXPECT_EQ(Ui(f).sourceView->Text(), "789ABCD") << c.what;
        f->SwitchToPiece(0);
        EXPECT_EQ(Ui(f).sourceView->Text(), c.shown) << c.what;
    }
}

// The load shows the first piece without waiting for the piece files, which the store's threads
// write meanwhile: a piece whose file is not written (here: cannot be) is switched to from the
// loaded text, and its file holds it once it can be written.
TEST_F(MainWindowTest, ALoadShowsAndSwitchesPiecesItsFilesDoNotHoldYet) {
    const std::string source = "0123456789ABCDEFGHIJ";
    Spit(dir / "p.txt", source);
    const std::filesystem::path tz = win / "Temp";
    {
        FailIn full(tz, FileStep::Write, ENOSPC);
        app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                            "Temp", 7);
        app->Main({QString::fromStdString((dir / "p.txt").string())});
        Settle();
        MainWindow* f = app->CurrentMainWindow();
        ASSERT_EQ(Ui(f).pieceList->count(), 3);
        EXPECT_EQ(Ui(f).sourceView->Text(), "0123456");
        for (int row : {2, 1, 0, 2}) {
            f->SwitchToPiece(row);
            EXPECT_EQ(Ui(f).sourceView->Text(), source.substr(7 * static_cast<size_t>(row), 7));
        }
        for (int i = 0; i < 5000 && platform.messages.empty(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(platform.messages.empty());
        for (const auto& m : platform.messages) {
            EXPECT_TRUE(m.text.startsWith("Кусок не записан в свой файл.")) << m.text.toStdString();
            EXPECT_TRUE(m.text.endsWith(QString::fromStdString(SystemMessage(ENOSPC))));
        }
        for (const char* name : {"tz1", "tz2", "tz3"})
            EXPECT_FALSE(std::filesystem::exists(tz / name));
        EXPECT_EQ(app->Store().Unwritten(), 3u);
        EXPECT_THROW(Written(), FileError);
    }
    Written();
    EXPECT_EQ(Slurp(tz / "tz1") + Slurp(tz / "tz2") + Slurp(tz / "tz3"), source);
}

TEST_F(MainWindowTest, UnsplitSourceHasTheEntry000ThatWritesNothing) {
    MainWindow* f = Open("short");
    ASSERT_EQ(Ui(f).pieceList->count(), 1);
    EXPECT_EQ(Ui(f).pieceList->item(0)->text(), "000");
    EXPECT_TRUE(Ui(f).pieceList->isHidden());
    f->SwitchToPiece(0);
    EXPECT_FALSE(std::filesystem::exists(win / "Temp" / "tz1"));
}

TEST_F(MainWindowTest, HandOffWrittenFromOutside) {
    Spit(dir / "handed.htm", W("<p><b>Ад</b> место"));
    {
        // Another program writes the setting as a plain INI file before it starts us.
        std::ofstream ini(Settings::FilePath().toStdString(), std::ios::trunc);
        ini << "[Common]\nFile=" << (dir / "handed.htm").string() << "\n";
    }
    app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                        "Temp");
    app->Main({});
    Settle();
    ASSERT_NE(app->CurrentMainWindow(), nullptr);
    EXPECT_EQ(Ui(app->CurrentMainWindow()).sourceView->Text(), W("<p><b>Ад</b> место"));
    EXPECT_EQ(Ui(app->CurrentMainWindow()).titleCaption->text().toStdString(),
              "handed.htm в " + dir.Path().string());
    EXPECT_EQ(Settings::Read("Common", "File", ""), "*");
    EXPECT_TRUE(platform.titles.empty());  // no dialog was needed
}

TEST_F(MainWindowTest, HandOffThatCannotBeReadIsReportedAndResetAnyway) {
    Settings::Write("Common", "File", QString::fromStdString((dir / "gone.htm").string()));
    app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                        "Temp");
    app->Main({});
    Settle();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_TRUE(platform.messages[0].text.contains("gone.htm"));
    EXPECT_EQ(Settings::Read("Common", "File", ""), "*");
    ASSERT_NE(app->CurrentMainWindow(), nullptr);
    EXPECT_TRUE(app->CurrentMainWindow()->isVisible());
    EXPECT_TRUE(Ui(app->CurrentMainWindow()).sourceView->IsEmpty());
}

TEST_F(MainWindowTest, RoadsOfTheStart) {
    // Folder cancelled, then a file chosen.
    Spit(dir / "g.htm", "<title>x</title>");
    platform.files = {QString::fromStdString((dir / "g.htm").string())};
    app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                        "Temp");
    app->Main({});
    Settle();
    ASSERT_EQ(platform.titles.size(), 2u);
    EXPECT_EQ(platform.titles[0], "Выберите папку с файлами будущего словаря");
    EXPECT_EQ(platform.titles[1], "Выберите файл будущего словаря");
    EXPECT_EQ(Ui(app->CurrentMainWindow()).sourceView->Text(), "<title>x</title>");

    // Both cancelled: the empty window, whose double-click starts over.
    app->ChooseStart();
    Settle();
    MainWindow* f = app->CurrentMainWindow();
    EXPECT_TRUE(Ui(f).sourceView->IsEmpty());
    platform.titles.clear();
    QTest::mouseDClick(Ui(f).sourceView->viewport(), Qt::LeftButton);
    Settle();
    ASSERT_FALSE(platform.titles.empty());
    EXPECT_EQ(platform.titles[0], "Выберите папку с файлами будущего словаря");
}

TEST_F(MainWindowTest, HelpFileMissing) {
    MainWindow* f = Open("x");
    platform.canOpen = false;
    QTest::mouseClick(Ui(f).helpLabel, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "Файл справки (nrd.txt) не найден");
    EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
    QTest::mouseDClick(Ui(f).markerHint, Qt::LeftButton);  // this one stays silent
    EXPECT_EQ(platform.messages.size(), 1u);
}

}  // namespace
}  // namespace dravik::test
