// The window reads the articles as the build of the chosen output with the chosen options will:
// the cards while marking show a wrapped plain text's paragraphs joined, or its lines with
// "Простой текст: не соединять перенесённые строки". And the template of the table of
// abbreviations written from the options menu after a build, with the command line's refusals.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <algorithm>

#include "ui/card_view.h"
#include "ui/live_count.h"
#include "ui_support.h"

namespace dravik::test {
namespace {
namespace fs = std::filesystem;

constexpr int kTable = 4, kDsl = 6;

QMenu* Options(MainWindow* f) {
    return f->findChild<QMenu*>("unicodeOptionsMenu");
}

QAction* Entry(MainWindow* f, const char* name) {
    return Options(f)->findChild<QAction*>(name);
}

// Four articles of paragraphs wrapped at 40 columns (their longest lines 39) and a list.
std::string Wrapped() {
    std::string text;
    for (const char* heading : {"Слово", "Дело", "Тело", "Мело"})
        text += std::string("*") + heading +
                ":\r\n"
                "the quick brown fox jumps over the lazy\r\n"
                "dog and runs off into the old dark wood\r\n"
                "where nobody sees it.\r\n\r\n"
                "съешь же ещё этих мягких французских\r\n"
                "булок да выпей чаю.\r\n"
                "- один\r\n- два\r\n";
    return W(text);
}

class ReadingOptionsWindowTest : public WindowTest {};

TEST_F(ReadingOptionsWindowTest, AWrappedPlainTextsCardIsOneParagraphAndWithKeepLinesItsLines) {
    const QString joined =
        "the quick brown fox jumps over the lazy dog and runs off into the old dark wood where "
        "nobody sees it.\nсъешь же ещё этих мягких французских булок да выпей чаю.\n- один\n- "
        "два";
    const QString kept =
        "the quick brown fox jumps over the lazy\ndog and runs off into the old dark wood\nwhere "
        "nobody sees it.\nсъешь же ещё этих мягких французских\nбулок да выпей чаю.\n- один\n- "
        "два";
    struct Case {
        int type;
        QString first;  // the first card's heading and what parts it from its text
    } cases[] = {
        {kDsl, "Слово\n"}, {kTable, "Слово\n"},  // the cells of a row, one after the other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Settings::Write("Dravik", "KeepLines", "0");
        MainWindow* f = Open(Wrapped(), "lexicon.txt");
        f->show();
        auto* pane = f->findChild<MarkingCards*>("markingCards");
        ASSERT_NE(pane, nullptr);
        QSignalSpy counted(f->findChild<LiveCount*>(), &LiveCount::Counted);
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("*");
        Ui(f).endMarkerBox->SetText(":");
        Ui(f).outputTypeList->setCurrentIndex(c.type);
        ASSERT_TRUE(QTest::qWaitFor([&] { return counted.count() > 0; }, 10000));
        ASSERT_TRUE(pane->isVisible());
        EXPECT_TRUE(pane->toPlainText().contains(c.first + joined + "\nДело"))
            << pane->toPlainText().toStdString();
        // The option changed in the menu is counted again at once, and the cards keep the lines.
        const int before = static_cast<int>(counted.count());
        Entry(f, "KeepLines")->trigger();
        EXPECT_EQ(Settings::Read("Dravik", "KeepLines", "?"), "1");
        ASSERT_TRUE(QTest::qWaitFor([&] { return counted.count() > before; }, 10000));
        EXPECT_TRUE(pane->toPlainText().contains(c.first + kept + "\nДело"))
            << pane->toPlainText().toStdString();
    }
}

class TemplateWindowTest : public WindowTest {
  protected:
    // A DSL built from a source with labels, the table `table` (a path, or none) chosen.
    MainWindow* Built(const std::string& table = {}) {
        MainWindow* f =
            Open(W("<body><p><b>кот</b> <i>разг.</i> котяра, <i>м.</i> кот<p><b>ад</b> "
                   "<i>разг.</i> x</body>"));
        if (!table.empty()) {
            platform.files.push_back(QString::fromStdString(table));
            Entry(f, "Abbreviations")->trigger();
        }
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("<p><b>");
        Ui(f).endMarkerBox->SetText("</b>");
        Ui(f).outputTypeList->setCurrentIndex(kDsl);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        EXPECT_EQ(Ui(f).buildButton->text(), kSaveCaption);
        return f;
    }
    // The menu's entry, the save dialog answering `path`.
    void Save(MainWindow* f, const fs::path& path) {
        platform.messages.clear();
        platform.files.push_back(QString::fromStdString(path.string()));
        Entry(f, "SaveAbbreviationsTemplate")->trigger();
    }
};

// The entry stands beside the table's; before a build whose check named labels it is off.
TEST_F(TemplateWindowTest, TheEntryStandsBesideTheTableAndWaitsForABuildWithLabels) {
    MainWindow* f = Open(W("<body><p><b>a</b> b</body>"));
    const QList<QAction*> entries = Options(f)->actions();
    const auto at = std::find(entries.begin(), entries.end(), Entry(f, "Abbreviations"));
    ASSERT_NE(at, entries.end());
    ASSERT_NE(at + 1, entries.end());
    EXPECT_EQ((*(at + 1))->objectName(), "SaveAbbreviationsTemplate");
    EXPECT_EQ((*(at + 1))->text(), "Пометы: сохранить шаблон таблицы...");
    emit Options(f)->aboutToShow();
    EXPECT_FALSE(Entry(f, "SaveAbbreviationsTemplate")->isEnabled());
    // Triggered while off, it asks for no file.
    Save(f, dir / "t.txt");
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(platform.files.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "t.txt"));
}

// The template is the command line's, byte for byte, in review and after "Назад" as well.
TEST_F(TemplateWindowTest, TheTemplateOfTheLastBuildIsTheCommandLines) {
    MainWindow* f = Built();
    emit Options(f)->aboutToShow();
    EXPECT_TRUE(Entry(f, "SaveAbbreviationsTemplate")->isEnabled());
    Save(f, dir / "t.txt");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].icon, QMessageBox::Information);
    EXPECT_TRUE(platform.messages[0].text.contains("(помет: 2)"))
        << platform.messages[0].text.toStdString();
    TempDir cli;
    Spit(cli / "s.htm", Slurp(dir / "lexicon.htm"));
    const CliRun run =
        RunCli(BuildArgs(cli / "s.htm", "dsl",
                         {"--unicode", "--abbreviations-template", (cli / "t.txt").string()}),
               cli.Path());
    ASSERT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(Slurp(dir / "t.txt"), Slurp(cli / "t.txt"));
    EXPECT_NE(Slurp(dir / "t.txt").find("разг.\t"), std::string::npos);
    Key(f, Qt::Key_Escape);
    ASSERT_EQ(Ui(f).buildButton->text(), kBuildCaption);
    fs::remove(dir / "t.txt");
    Save(f, dir / "t.txt");
    EXPECT_EQ(Slurp(dir / "t.txt"), Slurp(cli / "t.txt"));
}

// Never over the source, the table or a file the build wrote: refused, the file as it was.
TEST_F(TemplateWindowTest, TheSourceTheTableAndTheBuildsFilesAreRefused) {
    Spit(dir / "table.txt", "разг.\tразговорное\n");
    MainWindow* f = Built((dir / "table.txt").string());
    struct Case {
        fs::path file;
        const char* why;
    } cases[] = {
        {dir / "lexicon.htm", "это исходный файл"},
        {dir / "table.txt", "это таблица сокращений"},
        {dir / "lexicon.dsl", "это файл словаря, только что записанный"},
        {dir / "lexicon_abrv.dsl", "это файл словаря, только что записанный"},
        {dir.Path(), "это папка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        const auto files = FolderBytes(dir.Path());
        Save(f, c.file);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(platform.messages[0].text.contains("Шаблон таблицы сокращений не записан."));
        EXPECT_TRUE(platform.messages[0].text.contains(c.why))
            << platform.messages[0].text.toStdString();
        EXPECT_EQ(FolderBytes(dir.Path()), files);
    }
}

}  // namespace
}  // namespace dravik::test
