// The merge window of the folder road.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextEdit>

#include "ui/box_edit.h"
#include "ui/merge_window.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

// Runs the merge window inside the whole application: the fixture fills a folder with files, names
// it to the fake platform, starts the application and returns the window that Main opened. The
// tests then act through the widgets or call the window's handlers directly, and check the list,
// the previews, the stored settings and the files on disk. OpenFolder has to run before `folder`
// or `app` is used. After OkClicked or CancelClicked, Settle has to run before asking which window
// is current.
class MergeWindowTest : public WindowTest {
  protected:
    MergeWindow* OpenFolder() {
        folder = dir / "Словарь";
        std::filesystem::create_directories(folder);
        // Written out of order and with mixed case in names and endings, so the expected list
        // "A.txt", "b.htm", "c.RTF" proves both the sorting and that ".RTF" counts as ".rtf".
        Spit(folder / "b.htm", W("<html><body><p><b>Ад</b> место</body></html>"));
        Spit(folder / "A.txt", W("Авва\r\nотец"));
        Spit(folder / "c.RTF",
             Slurp(std::filesystem::path(DRAVIK_TEST_DATA) / "rtf" / "styles.rtf"));
        Spit(folder / "skip.doc", "not listed");
        platform.folders = {QString::fromStdString(folder.string())};
        app = std::make_unique<Application>(platform, QString::fromStdString(win.Path().string()),
                                            "Temp");
        app->Main({});
        Settle();
        return app->CurrentMergeWindow();
    }
    // Rows count in the sorted list: 0 is A.txt, 1 is b.htm, 2 is c.RTF. The direct call fills the
    // preview without a click on the list.
    static void Choose(MergeWindow* f, int row) {
        Ui(f).fileList->setCurrentRow(row);
        f->ShowSelectedFile();
    }
    std::filesystem::path folder;
};

TEST_F(MergeWindowTest, FolderRoadOpensTheWindowOnTheFolder) {
    // Stored before the window exists, so the ticked box below comes from the setting; unticking
    // it must write "0" back at once.
    Settings::Write("Vorn", "Links", "1");
    MergeWindow* f = OpenFolder();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(app->CurrentMainWindow(), nullptr);
    EXPECT_EQ(f->Entries(), (std::vector<std::string>{"A.txt", "b.htm", "c.RTF"}));
    EXPECT_EQ(Ui(f).outputNameBox->text(), "Словарь");
    EXPECT_EQ(Ui(f).nameBox->Text(), W("Словарь"));
    EXPECT_EQ(Ui(f).fromTextBox->Text(), "<body>");
    EXPECT_EQ(Ui(f).toTextBox->Text(), "</body>");
    EXPECT_TRUE(f->PreviewShowsHint());
    EXPECT_TRUE(Ui(f).contentsCheck->isChecked());
    EXPECT_EQ(Ui(f).statusLine->text(), " 1: Контекстное меню по ЛЕВОЙ кнопке");
    Ui(f).contentsCheck->setChecked(false);
    EXPECT_EQ(Settings::Read("Vorn", "Links", ""), "0");
}

TEST_F(MergeWindowTest, ReorderAndRemove) {
    MergeWindow* f = OpenFolder();
    // Drop points are heights in the list, built from one row's height h: the three rows end at
    // 3h, so `row * 3` lies just below them.
    const int row = Ui(f).fileList->visualItemRect(Ui(f).fileList->item(0)).height();
    Ui(f).fileList->setCurrentRow(0);
    f->DropOnList(row * 3);  // below the last row: to the end
    EXPECT_EQ(f->Entries(), (std::vector<std::string>{"b.htm", "c.RTF", "A.txt"}));
    // A.txt is row 2 after the first drop, so this one brings back the order at the start.
    Ui(f).fileList->setCurrentRow(2);
    f->DropOnList(row / 4);  // the upper half of the first row: before it
    EXPECT_EQ(f->Entries(), (std::vector<std::string>{"A.txt", "b.htm", "c.RTF"}));
    EXPECT_FALSE(f->PreviewShowsHint());
    Ui(f).fileList->setCurrentRow(1);
    f->DropOnList(row + row / 4);  // its own row: unchanged
    EXPECT_EQ(f->Entries(), (std::vector<std::string>{"A.txt", "b.htm", "c.RTF"}));
    Ui(f).fileList->setCurrentRow(1);
    f->DropOnPreview();
    EXPECT_EQ(f->Entries(), (std::vector<std::string>{"A.txt", "c.RTF"}));
    EXPECT_TRUE(f->PreviewShowsHint());
    EXPECT_TRUE(std::filesystem::exists(folder / "b.htm"));  // the file stays
}

TEST_F(MergeWindowTest, PreviewShowsRtfFormattedAndOtherFilesExactly) {
    MergeWindow* f = OpenFolder();
    Choose(f, 2);
    ASSERT_EQ(Ui(f).preview->currentWidget(), Ui(f).richPreview);
    QTextDocument* doc = Ui(f).richPreview->document();
    const QString text = doc->toPlainText();
    const int at = text.indexOf("брат");
    ASSERT_GE(at, 0) << text.toStdString();
    QTextCursor c(doc);
    // A cursor's format is that of the character before it, so `at + 1` reads the first letter of
    // the word; `at` would read the one in front of the word.
    c.setPosition(at + 1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    c.setPosition(0);
    // Selects the first line, or five characters when no line end follows: just enough for the
    // five letters checked below.
    c.setPosition(text.indexOf("\n") > 0 ? text.indexOf("\n") : 5, QTextCursor::KeepAnchor);
    Ui(f).richPreview->setTextCursor(c);
    EXPECT_TRUE(f->PreviewSelection().starts_with(W("Аарон")));

    Choose(f, 1);
    ASSERT_EQ(Ui(f).preview->currentWidget(), Ui(f).plainPreview);
    // In b.htm "<html>" fills 0 to 5, so 12 characters from 6 are "<body>", "<p>" and "<b>".
    Ui(f).plainPreview->SetSelStart(6);
    Ui(f).plainPreview->SetSelLength(12);
    f->TakeFromText();
    EXPECT_EQ(Ui(f).fromTextBox->Text(), "<body><p><b>");
    Ui(f).plainPreview->SetSelStart(0);
    Ui(f).plainPreview->SetSelLength(5);
    f->TakeTitle();  // five characters are not taken
    EXPECT_EQ(Ui(f).nameBox->Text(), W("Словарь"));
    // The start is still 0; the sixth character completes "<html>", and this length is taken.
    Ui(f).plainPreview->SetSelLength(6);
    f->TakeTitle();
    EXPECT_EQ(Ui(f).nameBox->Text(), "<html>");
}

TEST_F(MergeWindowTest, PopupFollowsTheStatusLineButton) {
    MergeWindow* f = OpenFolder();
    Choose(f, 1);
    // The selection stays the same through all the checks, so only the button setting can change
    // the answer.
    Ui(f).plainPreview->SetSelStart(0);
    Ui(f).plainPreview->SetSelLength(3);
    EXPECT_TRUE(f->PopupAllowed(1));
    QTest::mouseClick(Ui(f).statusLine, Qt::LeftButton);
    EXPECT_EQ(Settings::Read("Vorn", "Button", ""), "2");
    EXPECT_FALSE(f->PopupAllowed(1));
    EXPECT_TRUE(f->PopupAllowed(2));
}

TEST_F(MergeWindowTest, DoneOpensTheMergedFileInTheMainWindow) {
    MergeWindow* f = OpenFolder();
    Ui(f).fileList->setCurrentRow(2);
    f->DropOnPreview();  // merge the two others
    Ui(f).contentsCheck->setChecked(false);
    Ui(f).nameBox->SetText(W("Мой словарь"));
    // Read before OkClicked, as the merge window is gone after Settle; the main window must open
    // in the same place.
    const QPoint where = f->pos();
    f->OkClicked();
    Settle();
    EXPECT_EQ(app->CurrentMergeWindow(), nullptr);
    MainWindow* m = app->CurrentMainWindow();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(m->pos(), where);
    // The file name comes from the output name box, still the folder's name, while the title comes
    // from the changed name box.
    const std::string merged = Slurp(folder / "Словарь.htm");
    EXPECT_EQ(Ui(m).sourceView->Text(), merged);
    EXPECT_TRUE(merged.starts_with(W("<html><title>Мой словарь</title><body>")));
    EXPECT_NE(merged.find(W("<p><b>Ад</b> место")), std::string::npos);
    EXPECT_EQ(Ui(m).nameBox->Text(), W("Мой словарь"));
    EXPECT_EQ(Ui(m).titleCaption->text().toStdString(), "Словарь.htm в " + folder.string());
    EXPECT_EQ(app->State().SrcFolder, folder);
}

TEST_F(MergeWindowTest, CancelGivesTheEmptyMainWindow) {
    MergeWindow* f = OpenFolder();
    f->CancelClicked();
    Settle();
    EXPECT_EQ(app->CurrentMergeWindow(), nullptr);
    ASSERT_NE(app->CurrentMainWindow(), nullptr);
    EXPECT_TRUE(Ui(app->CurrentMainWindow()).sourceView->IsEmpty());
    EXPECT_TRUE(app->CurrentMainWindow()->isVisible());
}

TEST_F(MergeWindowTest, RefusedMergeKeepsTheWindow) {
    MergeWindow* f = OpenFolder();
    // The slash would put the output in a folder below; the merge must refuse with one message and
    // not make that folder.
    Ui(f).outputNameBox->setText("sub/out");
    f->OkClicked();
    Settle();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(app->CurrentMergeWindow(), f);
    EXPECT_FALSE(std::filesystem::exists(folder / "sub"));
    EXPECT_FALSE(Ui(f).contentsCheck->isHidden());
}

}  // namespace
}  // namespace dravik::test
