// The merge window of the folder road.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextEdit>

#include "ui/box_edit.h"
#include "ui/form2.h"
#include "ui_support.h"

namespace dravik::test {
namespace {

class MergeWindowTest : public WindowTest {
  protected:
    Form2* OpenFolder() {
        folder = dir / "Словарь";
        std::filesystem::create_directories(folder);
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
        return app->MergeWindow();
    }
    static void Choose(Form2* f, int row) {
        f->List1->setCurrentRow(row);
        f->ShowSelectedFile();
    }
    std::filesystem::path folder;
};

TEST_F(MergeWindowTest, FolderRoadOpensTheWindowOnTheFolder) {
    Settings::Write("Vorn", "Links", "1");
    Form2* f = OpenFolder();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(app->MainWindow(), nullptr);
    EXPECT_EQ(f->Entries(), (std::vector<std::string>{"A.txt", "b.htm", "c.RTF"}));
    EXPECT_EQ(f->Text3->text(), "Словарь");
    EXPECT_EQ(f->txtW[0]->Text(), W("Словарь"));
    EXPECT_EQ(f->txtW[1]->Text(), "<body>");
    EXPECT_EQ(f->txtW[2]->Text(), "</body>");
    EXPECT_TRUE(f->PreviewShowsHint());
    EXPECT_TRUE(f->Check1->isChecked());
    EXPECT_EQ(f->lblStatus->text(), " 1: Контекстное меню по ЛЕВОЙ кнопке");
    f->Check1->setChecked(false);
    EXPECT_EQ(Settings::Read("Vorn", "Links", ""), "0");
}

TEST_F(MergeWindowTest, ReorderAndRemove) {
    Form2* f = OpenFolder();
    const int row = f->List1->visualItemRect(f->List1->item(0)).height();
    f->List1->setCurrentRow(0);
    f->DropOnList(row * 3);  // below the last row: to the end
    EXPECT_EQ(f->Entries(), (std::vector<std::string>{"b.htm", "c.RTF", "A.txt"}));
    f->List1->setCurrentRow(2);
    f->DropOnList(row / 4);  // the upper half of the first row: before it
    EXPECT_EQ(f->Entries(), (std::vector<std::string>{"A.txt", "b.htm", "c.RTF"}));
    EXPECT_FALSE(f->PreviewShowsHint());
    f->List1->setCurrentRow(1);
    f->DropOnList(row + row / 4);  // its own row: unchanged
    EXPECT_EQ(f->Entries(), (std::vector<std::string>{"A.txt", "b.htm", "c.RTF"}));
    f->List1->setCurrentRow(1);
    f->DropOnPreview();
    EXPECT_EQ(f->Entries(), (std::vector<std::string>{"A.txt", "c.RTF"}));
    EXPECT_TRUE(f->PreviewShowsHint());
    EXPECT_TRUE(std::filesystem::exists(folder / "b.htm"));  // the file stays
}

TEST_F(MergeWindowTest, PreviewShowsRtfFormattedAndOtherFilesExactly) {
    Form2* f = OpenFolder();
    Choose(f, 2);
    ASSERT_EQ(f->RTB1->currentWidget(), f->richPreview);
    QTextDocument* doc = f->richPreview->document();
    const QString text = doc->toPlainText();
    const int at = text.indexOf("брат");
    ASSERT_GE(at, 0) << text.toStdString();
    QTextCursor c(doc);
    c.setPosition(at + 1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    c.setPosition(0);
    c.setPosition(text.indexOf("\n") > 0 ? text.indexOf("\n") : 5, QTextCursor::KeepAnchor);
    f->richPreview->setTextCursor(c);
    EXPECT_TRUE(f->PreviewSelection().starts_with(W("Аарон")));

    Choose(f, 1);
    ASSERT_EQ(f->RTB1->currentWidget(), f->plainPreview);
    f->plainPreview->SetSelStart(6);
    f->plainPreview->SetSelLength(12);
    f->TakeFromText();
    EXPECT_EQ(f->txtW[1]->Text(), "<body><p><b>");
    f->plainPreview->SetSelStart(0);
    f->plainPreview->SetSelLength(5);
    f->TakeTitle();  // five characters are not taken
    EXPECT_EQ(f->txtW[0]->Text(), W("Словарь"));
    f->plainPreview->SetSelLength(6);
    f->TakeTitle();
    EXPECT_EQ(f->txtW[0]->Text(), "<html>");
}

TEST_F(MergeWindowTest, PopupFollowsTheStatusLineButton) {
    Form2* f = OpenFolder();
    Choose(f, 1);
    f->plainPreview->SetSelStart(0);
    f->plainPreview->SetSelLength(3);
    EXPECT_TRUE(f->PopupAllowed(1));
    QTest::mouseClick(f->lblStatus, Qt::LeftButton);
    EXPECT_EQ(Settings::Read("Vorn", "Button", ""), "2");
    EXPECT_FALSE(f->PopupAllowed(1));
    EXPECT_TRUE(f->PopupAllowed(2));
}

TEST_F(MergeWindowTest, DoneOpensTheMergedFileInTheMainWindow) {
    Form2* f = OpenFolder();
    f->List1->setCurrentRow(2);
    f->DropOnPreview();  // merge the two others
    f->Check1->setChecked(false);
    f->txtW[0]->SetText(W("Мой словарь"));
    const QPoint where = f->pos();
    f->OkClicked();
    Settle();
    EXPECT_EQ(app->MergeWindow(), nullptr);
    Form1* m = app->MainWindow();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(m->pos(), where);
    const std::string merged = Slurp(folder / "Словарь.htm");
    EXPECT_EQ(m->Txt->Text(), merged);
    EXPECT_TRUE(merged.starts_with(W("<html><title>Мой словарь</title><body>")));
    EXPECT_NE(merged.find(W("<p><b>Ад</b> место")), std::string::npos);
    EXPECT_EQ(m->txtW[0]->Text(), W("Мой словарь"));
    EXPECT_EQ(m->Label4->text().toStdString(), "Словарь.htm в " + folder.string());
    EXPECT_EQ(app->State().SrcFolder, folder);
}

TEST_F(MergeWindowTest, CancelGivesTheEmptyMainWindow) {
    Form2* f = OpenFolder();
    f->CancelClicked();
    Settle();
    EXPECT_EQ(app->MergeWindow(), nullptr);
    ASSERT_NE(app->MainWindow(), nullptr);
    EXPECT_TRUE(app->MainWindow()->Txt->IsEmpty());
    EXPECT_TRUE(app->MainWindow()->isVisible());
}

TEST_F(MergeWindowTest, RefusedMergeKeepsTheWindow) {
    Form2* f = OpenFolder();
    f->Text3->setText("sub/out");
    f->OkClicked();
    Settle();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(app->MergeWindow(), f);
    EXPECT_FALSE(std::filesystem::exists(folder / "sub"));
    EXPECT_FALSE(f->Check1->isHidden());
}

}  // namespace
}  // namespace dravik::test
