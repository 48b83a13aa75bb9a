// The main window's finishing touches: the place after a merge, the help where the desktop's
// opener fails, the headings of the piece entries, the replace dialog's codes and mode, the
// encoding menu's mark and the icon of "Назад".
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

#include "merge/merge_files.h"
#include "scoped_env.h"
#include "ui/box_edit.h"
#include "ui/live_count.h"
#include "ui/text_window.h"
#include "ui/window_chrome.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

using WindowTouchesTest = WindowTest;

std::vector<TextWindow*> HelpWindows() {
    std::vector<TextWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<TextWindow*>(w); t && t->isVisible()) found.push_back(t);
    return found;
}

// After a merge the main window opens where the merge window stood, with its own size, and all
// of it on the screen: a merge window low or right on the screen moves it up or left.
TEST_F(WindowTouchesTest, AfterAMergeTheMainWindowLiesOnTheScreen) {
    Open("x");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    Spit(dir / "merged.htm", W("<p><b>Авва</b> отец"));
    MergeResult merged;
    merged.mergedFile = dir / "merged.htm";
    merged.srcName = "merged.htm";
    merged.srcFolder = dir.Path();
    merged.title = "merged";
    for (const QPoint where :
         {QPoint(10, 20), screen.bottomRight() - QPoint(40, 30), QPoint(screen.right() - 20, 15)}) {
        app->MergeDone(merged, where);
        Settle();
        MainWindow* f = app->CurrentMainWindow();
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(screen.contains(f->geometry())) << where.x() << "," << where.y();
        EXPECT_TRUE(screen.contains(Ui(f).statusStrip->mapToGlobal(QPoint(0, 0))));
        if (where == QPoint(10, 20)) {
            EXPECT_EQ(f->pos(), where);
        }
    }
}

// A desktop opener that is there but finds no program at run time fails by its exit status:
// the help then shows in the program's own window. One that opens the file is left to it.
TEST_F(WindowTouchesTest, HelpShowsInTheProgramsWindowWhereTheOpenerFails) {
    class DesktopPlatform : public Platform {
      public:
        QString HelpFile() override { return help; }
        void Message(QWidget*, QMessageBox::Icon, const QString&, const QString& text) override {
            messages << text;
        }
        QString help;
        QStringList messages;
    };
    TempDir bin;
    Spit(bin / "help.txt", W("Справка"));
    struct Case {
        const char* opener;  // the script's body
        bool opened;
    };
    for (const Case c :
         {Case{"echo 'xdg-open: no method available' >&2; exit 3", false}, Case{"exit 0", true}}) {
        Spit(bin / "xdg-open", std::string("#!/bin/sh\n") + c.opener + "\n");
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        const ScopedEnv path({{"PATH", bin.Path().string()}});
        DesktopPlatform desktop;
        desktop.help = QString::fromStdString((bin / "help.txt").string());
        EXPECT_EQ(desktop.OpenDocument(desktop.help), c.opened) << c.opener;
        OpenHelpFile(desktop, nullptr, true);
        const std::vector<TextWindow*> shown = HelpWindows();
        EXPECT_EQ(shown.size(), c.opened ? 0u : 1u) << c.opener;
        EXPECT_TRUE(desktop.messages.isEmpty()) << c.opener;
        for (TextWindow* t : shown) t->close();
        Settle();
    }
}

// Each piece entry tells the first and the last heading found in its piece; the entries keep
// their own texts.
TEST_F(WindowTouchesTest, PieceEntriesTellTheirFirstAndLastHeadings) {
    // Pieces of 40 characters: "Авва" and "Аз" in the first, "Буки" ... "Веди" in the second.
    const std::string source = W("<p><b>Авва</b> отец<p><b>Аз</b> я, и так") +
                               W("<p><b>Буки</b> буквы<p><b><i>Веди</b> ") +
                               W("знать и ещё немного текста без статей.");
    MainWindow* f = Open(source, "lexicon.htm", 40);
    ASSERT_EQ(Ui(f).pieceList->count(), 3);
    QSignalSpy counted(f->findChild<LiveCount*>(), &LiveCount::Counted);
    Ui(f).nameBox->SetText(W("Словарь"));
    Ui(f).outputTypeList->setCurrentIndex(Table);
    Ui(f).startMarkerBox->SetText("<p><b>");
    Ui(f).endMarkerBox->SetText("</b>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !counted.isEmpty(); }, 10000));
    const QStringList tips = {Ui(f).pieceList->item(0)->toolTip(),
                              Ui(f).pieceList->item(1)->toolTip(),
                              Ui(f).pieceList->item(2)->toolTip()};
    EXPECT_TRUE(tips[0].contains("Первая статья: «Авва»")) << tips[0].toStdString();
    EXPECT_TRUE(tips[0].contains("Последняя: «Аз»")) << tips[0].toStdString();
    EXPECT_TRUE(tips[1].contains("Первая статья: «Буки»")) << tips[1].toStdString();
    // A heading's tag is shown as text, not read as markup.
    EXPECT_TRUE(tips[1].contains("Последняя: «&lt;i&gt;Веди»")) << tips[1].toStdString();
    EXPECT_TRUE(tips[2].contains("Статей нет")) << tips[2].toStdString();
    EXPECT_EQ(f->PieceEntries(), (std::vector<std::string>{"*1", "*2", "*3"}));
    // Without a marker no piece names headings of a count gone by.
    Ui(f).endMarkerBox->SetText("");
    EXPECT_EQ(Ui(f).pieceList->item(0)->toolTip(), "");
}

// The codes each box reads stand beside it; the mode chosen last comes back at the next opening,
// but a long selection opens on its own region unless the last mode was one of its two.
TEST_F(WindowTouchesTest, ReplaceDialogShowsItsCodesAndKeepsTheLastMode) {
    MainWindow* f = Open(std::string(2000, 'x'));
    auto openAt = [&](size_t start, size_t length) {
        Select(f, start, length);
        Key(f, Qt::Key_F3);
        return f->CurrentReplaceDialog();
    };
    ReplaceDialog* d = openAt(300, 0);
    const QLabel* findCodes = d->findChild<QLabel*>("findCodes");
    const QLabel* replaceCodes = d->findChild<QLabel*>("replaceCodes");
    ASSERT_TRUE(findCodes && replaceCodes);
    EXPECT_TRUE(findCodes->isVisible());
    EXPECT_EQ(findCodes->text(), "^p ^t ^l ^^ ^c");
    EXPECT_EQ(replaceCodes->text(), "^p ^t ^l ^^ ^c ^&");
    EXPECT_TRUE(replaceCodes->toolTip().contains("^& — искомый текст"));

    Ui(d).modeList->setCurrentText("Выше");
    d->hide();
    d = openAt(400, 0);
    EXPECT_EQ(Ui(d).modeList->currentText(), "Выше");
    d = openAt(100, 0);  // "Выше" is not offered here
    EXPECT_EQ(Ui(d).modeList->currentText(), "Везде");
    d = openAt(300, 600);  // a long selection: its own region
    EXPECT_EQ(Ui(d).modeList->currentText(), "В выделенном");
    Ui(d).modeList->setCurrentText("Вне выделенного");
    d = openAt(300, 600);
    EXPECT_EQ(Ui(d).modeList->currentText(), "Вне выделенного");
    d = openAt(400, 0);
    EXPECT_EQ(Ui(d).modeList->currentText(), "Везде");
}

// The caption's encoding menu marks the encoding the source was read in.
TEST_F(WindowTouchesTest, EncodingMenuMarksTheSourcesEncoding) {
    struct Case {
        std::string bytes;
        const char* marked;
    };
    const Case cases[] = {
        {W("<p>Словарь"), "Перечитать в Windows-1251"},
        {"<p>\xd0\xa1\xd0\xbb\xd0\xbe\xd0\xb2\xd0\xb0\xd1\x80\xd1\x8c", "Перечитать в UTF-8"},
    };
    for (const Case& c : cases) {
        MainWindow* f = Open(c.bytes);
        QMenu* menu = f->findChild<QMenu*>("encodingMenu");
        ASSERT_NE(menu, nullptr);
        QStringList checked;
        for (QAction* a : menu->actions())
            if (a->isChecked()) checked << a->text();
        EXPECT_EQ(checked, QStringList{QString::fromUtf8(c.marked)}) << c.marked;
    }
}

// "Назад" has its icon, as the build button beside it.
TEST_F(WindowTouchesTest, BackHasAnIcon) {
    MainWindow* f = Open("x");
    QPushButton* back = nullptr;
    for (QPushButton* b : f->findChildren<QPushButton*>())
        if (b->text() == kBackCaption) back = b;
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->icon().isNull());
    EXPECT_EQ(back->iconSize(), Ui(f).buildButton->iconSize());
}

}  // namespace
}  // namespace dravik::test
