// Abbreviations explained in the window: the table chosen in a file dialog of the options menu
// and kept in the settings, the build of the DSL taking it, and the labels in the check of the
// build as the command line prints them.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>

#include "builder/output_options.h"
#include "ui_support.h"

namespace dravik::test {
namespace {
namespace fs = std::filesystem;

constexpr int kDsl = 6;

class AbbreviationsWindowTest : public WindowTest {
  protected:
    static QMenu* Options(MainWindow* f) { return f->findChild<QMenu*>("unicodeOptionsMenu"); }
    // The entry of the table in the options menu, chosen with the file dialog answering `path`
    // (empty: cancelled).
    void ChooseTable(MainWindow* f, const QString& path) {
        QAction* a = Options(f)->findChild<QAction*>("Abbreviations");
        ASSERT_NE(a, nullptr);
        platform.files.push_back(path);
        a->trigger();
    }
    static std::string Kept() {
        return Settings::Read("Dravik", "Abbreviations", "?").toStdString();
    }
};

TEST_F(AbbreviationsWindowTest, TheTableIsChosenInAFileDialogAndKept) {
    MainWindow* f = Open(W("<p><b>a</b> b"));
    EXPECT_EQ(Options(f)->findChild<QAction*>("AbbreviationsTemplate"), nullptr);
    const QString table = QString::fromStdString((dir / "table.txt").string());
    ChooseTable(f, table);
    EXPECT_EQ(Kept(), (dir / "table.txt").string());
    EXPECT_EQ(platform.titles.back().toStdString(), OutputOptionOf("Abbreviations").prompt);
    // Cancelled: the table is kept unless the user says to use it no more.
    platform.yesNo = {false};
    ChooseTable(f, "");
    EXPECT_EQ(Kept(), (dir / "table.txt").string());
    platform.yesNo = {true};
    ChooseTable(f, "");
    EXPECT_EQ(Kept(), "");
    // With none kept a cancelled dialog asks nothing.
    platform.messages.clear();
    ChooseTable(f, "");
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(AbbreviationsWindowTest, TheDslBuildTakesTheTableAndTheCheckNamesTheLabels) {
    Spit(dir / "table.txt", "разг.\tразговорное\n");
    MainWindow* f =
        Open(W("<body><p><b>кот</b> <i>разг.</i> котяра, <i>м.</i> кот<p><b>ад</b> "
               "<i>разг.</i> x</body>"));
    ChooseTable(f, QString::fromStdString((dir / "table.txt").string()));
    Settings::Write("Dravik", "DslUtf8", "1");
    Ui(f).nameBox->SetText(W("Словарь"));
    Ui(f).startMarkerBox->SetText("<p><b>");
    Ui(f).endMarkerBox->SetText("</b>");
    Ui(f).outputTypeList->setCurrentIndex(kDsl);
    platform.messages.clear();
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].title, "Проверка сборки");
    EXPECT_EQ(platform.messages[1].text.toStdString(),
              "Помет: 2, например: разг. (2), м. (1)\r\nПомет отмечено по таблице сокращений: 2");
    EXPECT_TRUE(fs::exists(dir / "lexicon_abrv.dsl"));
    EXPECT_NE(Slurp(dir / "lexicon.dsl").find("[i][p]разг.[/p][/i]"), std::string::npos);
    // "Назад" takes back both files of the build.
    Key(f, Qt::Key_Escape);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"lexicon.htm", "table.txt"}));
}

// A table that is gone since it was chosen: the build says so and writes nothing.
TEST_F(AbbreviationsWindowTest, ATableThatIsGoneIsToldAndNothingIsWritten) {
    MainWindow* f = Open(W("<body><p><b>кот</b> <i>разг.</i> котяра</body>"));
    ChooseTable(f, QString::fromStdString((dir / "gone.txt").string()));
    Ui(f).nameBox->SetText(W("Словарь"));
    Ui(f).startMarkerBox->SetText("<p><b>");
    Ui(f).endMarkerBox->SetText("</b>");
    Ui(f).outputTypeList->setCurrentIndex(kDsl);
    platform.messages.clear();
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_TRUE(platform.messages[0].text.contains("\nТаблица сокращений не прочитана: "))
        << platform.messages[0].text.toStdString();
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"lexicon.htm"});
    EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
}

}  // namespace
}  // namespace dravik::test
