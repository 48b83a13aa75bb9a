// The main window: markers, popup menu, status line, the build button's enabling, pieces and
// the start-up roads.
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <fstream>

#include "app/status_text.h"
#include "ui/box_edit.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, StartMarkerAndNewLineBox) {
    MainWindow* f = Open("<b>x\r\n<b>y");
    f->m_startMarkerBox->SetText("\r\n<b>");
    f->m_newLineCheck->setChecked(true);
    EXPECT_EQ(f->m_startMarkerBox->Text(), "\r\n\r\n<b>");
    f->m_newLineCheck->setChecked(false);
    EXPECT_EQ(f->m_startMarkerBox->Text(), "<b>");  // every CR LF goes, also inside
    f->m_newLineCheck->setChecked(true);
    f->m_newLineCheck->setChecked(false);
    f->m_newLineCheck->setChecked(true);
    EXPECT_EQ(f->m_startMarkerBox->Text(), "\r\n<b>");

    // Nothing selected: the box keeps its CR LF and the tick stays.
    Select(f, 0, 0);
    f->TakeStartMarker();
    EXPECT_TRUE(f->m_newLineCheck->isChecked());
    // A selection with a line end leaves the tick alone; one without clears it.
    Select(f, 4, 6);
    f->TakeStartMarker();
    EXPECT_EQ(f->m_startMarkerBox->Text(), "\r\n<b>y");
    EXPECT_TRUE(f->m_newLineCheck->isChecked());
    Select(f, 0, 3);
    f->TakeStartMarker();
    EXPECT_EQ(f->m_startMarkerBox->Text(), "<b>");
    EXPECT_FALSE(f->m_newLineCheck->isChecked());
}

TEST_F(MainWindowTest, NameNeedsTwoCharactersAndBoxesTakeByClick) {
    MainWindow* f = Open("abcdef");
    Select(f, 0, 1);
    f->TakeName();
    EXPECT_EQ(f->m_nameBox->Text(), "");
    Select(f, 1, 3);
    QTest::mouseClick(f->m_nameBox->viewport(), Qt::LeftButton);
    EXPECT_EQ(f->m_nameBox->Text(), "bcd");
    QTest::mouseClick(f->m_endMarkerBox->viewport(), Qt::LeftButton);
    EXPECT_EQ(f->m_endMarkerBox->Text(), "bcd");
    QTest::mouseClick(f->m_startMarkerBox->viewport(), Qt::LeftButton);
    EXPECT_EQ(f->m_startMarkerBox->Text(), "bcd");
}

TEST_F(MainWindowTest, BibleLinkAndDelete) {
    MainWindow* f = Open(W("см. 1 Кор 13:4 и"));
    Select(f, 4, 10);
    f->m_bibleLinkAction->trigger();
    EXPECT_EQ(f->m_sourceView->Text(), W("см. <A Href=\"1Кор 13. 4\">1 Кор 13:4</A> и"));
    Select(f, 0, 2);
    f->m_bibleLinkAction->trigger();  // fewer than three characters: nothing
    EXPECT_EQ(f->m_sourceView->Text().substr(0, 4), W("см. "));
    f->m_deleteAction->trigger();
    EXPECT_EQ(f->m_sourceView->Text().substr(0, 2), W(". "));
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
    f->m_buildButton->setText(kSaveCaption);
    EXPECT_FALSE(f->PopupAllowed(2));
}

TEST_F(MainWindowTest, StatusLineSwitchesThePopupButton) {
    QSettings(QSettings::IniFormat, QSettings::UserScope, "NRK").remove("Vorn/Button");
    MainWindow* f = Open("x");
    EXPECT_EQ(f->m_statusLine->text(), " 1: Контекстное меню по ЛЕВОЙ кнопке");
    QTest::mouseClick(f->m_statusLine, Qt::LeftButton);
    EXPECT_EQ(f->m_statusLine->text(), " 2: Контекстное меню по ПРАВОЙ кнопке");
    EXPECT_EQ(Settings::Read("Vorn", "Button", ""), "2");
    QTest::mouseClick(f->m_statusLine, Qt::LeftButton);
    EXPECT_EQ(Settings::Read("Vorn", "Button", ""), "1");
    f->SetStatus("Как бы готово...");
    QTest::mouseClick(f->m_statusLine, Qt::LeftButton);
    EXPECT_EQ(f->m_statusLine->text(), "Как бы готово...");
    EXPECT_EQ(Settings::Read("Vorn", "Button", ""), "1");
}

TEST_F(MainWindowTest, BuildButtonEnabling) {
    MainWindow* f = Open("text");
    EXPECT_FALSE(f->m_buildButton->isEnabled());
    f->m_nameBox->SetText("n");
    f->m_startMarkerBox->SetText("s");
    EXPECT_FALSE(f->m_buildButton->isEnabled());
    f->m_endMarkerBox->SetText("e");
    EXPECT_TRUE(f->m_buildButton->isEnabled());
    f->m_startMarkerBox->SetText("");
    EXPECT_FALSE(f->m_buildButton->isEnabled());
    f->m_startMarkerBox->SetText("s");
    EXPECT_TRUE(f->m_buildButton->isEnabled());

    // A window without a source stays disabled whatever the boxes hold.
    app->ChooseStart();  // both dialogs cancelled: the empty window
    Settle();
    f = app->CurrentMainWindow();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->m_sourceView->IsEmpty());
    for (int i = 0; i < 3; ++i) f->Boxes()[i]->SetText("x");
    EXPECT_FALSE(f->m_buildButton->isEnabled());
    EXPECT_EQ(f->m_titleCaption->text(), "Кликните по окну для вставки файла");
}

TEST_F(MainWindowTest, PieceSwitchWritesTheShownPiece) {
    MainWindow* f = Open("0123456789ABCDEFGHIJ", "p.txt", 7);
    ASSERT_EQ(f->m_pieceList->count(), 3);
    EXPECT_FALSE(f->m_pieceList->isHidden());
    EXPECT_EQ(f->m_sourceView->Text(), "0123456");
    const std::filesystem::path tz = win / "Temp";
    f->SwitchToPiece(1);
    f->SwitchToPiece(0);
    EXPECT_EQ(Slurp(tz / "tz1"), "0123456");
    EXPECT_EQ(Slurp(tz / "tz2"), "789ABCD");
    Select(f, 0, 1);
    f->m_sourceView->ReplaceSelection("X");
    f->SwitchToPiece(2);
    EXPECT_EQ(Slurp(tz / "tz1"), "X123456");
    EXPECT_EQ(f->m_sourceView->Text(), "EFGHIJ");
    EXPECT_EQ(app->State().CurPiece, 3);
    // The current piece's own entry saves it and shows it again.
    f->m_sourceView->SetText("edited");
    f->SwitchToPiece(2);
    EXPECT_EQ(Slurp(tz / "tz3"), "edited");
}

TEST_F(MainWindowTest, UnsplitSourceHasTheEntry000ThatWritesNothing) {
    MainWindow* f = Open("short");
    ASSERT_EQ(f->m_pieceList->count(), 1);
    EXPECT_EQ(f->m_pieceList->item(0)->text(), "000");
    EXPECT_TRUE(f->m_pieceList->isHidden());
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
    EXPECT_EQ(app->CurrentMainWindow()->m_sourceView->Text(), W("<p><b>Ад</b> место"));
    EXPECT_EQ(app->CurrentMainWindow()->m_titleCaption->text().toStdString(),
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
    EXPECT_TRUE(app->CurrentMainWindow()->m_sourceView->IsEmpty());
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
    EXPECT_EQ(app->CurrentMainWindow()->m_sourceView->Text(), "<title>x</title>");

    // Both cancelled: the empty window, whose double-click starts over.
    app->ChooseStart();
    Settle();
    MainWindow* f = app->CurrentMainWindow();
    EXPECT_TRUE(f->m_sourceView->IsEmpty());
    platform.titles.clear();
    QTest::mouseDClick(f->m_sourceView->viewport(), Qt::LeftButton);
    Settle();
    ASSERT_FALSE(platform.titles.empty());
    EXPECT_EQ(platform.titles[0], "Выберите папку с файлами будущего словаря");
}

TEST_F(MainWindowTest, HelpFileMissing) {
    MainWindow* f = Open("x");
    platform.canOpen = false;
    QTest::mouseClick(f->m_helpLabel, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "Файл справки (nrd.txt) не найден");
    EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
    QTest::mouseDClick(f->m_markerHint, Qt::LeftButton);  // this one stays silent
    EXPECT_EQ(platform.messages.size(), 1u);
}

}  // namespace
}  // namespace dravik::test
