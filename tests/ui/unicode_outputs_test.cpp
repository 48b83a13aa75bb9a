// The Unicode entries of the type list in the window: they write what `dravik-cli build
// --unicode` / `--type stardict` writes with the same options, review shows the output
// read-only, "Сохранить и выйти" keeps it and "Назад" takes it back; the options menu of the
// type list keeps its choices in [Dravik] and the build takes them.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "builder/output_options.h"
#include "builder/output_types.h"
#include "ui/box_edit.h"
#include "ui/unicode_outputs.h"
#include "ui_support.h"

namespace dravik::test {
namespace {
namespace fs = std::filesystem;

constexpr int kTable = 4, kCsv = 5, kDsl = 6, kStarDict = 7, kMdict = 8;

// Duplicates, alternates, what DSL and CSV escape, and a character Windows-1251 lacks.
std::string Source() {
    return W(
        "<html><body><p><b>colour, color</b> один; два &amp; <i>три</i> &#8776; 3\r\n"
        "<p><b>Ёлка, или Ель</b> дерево [koz] ~ \\ @ \"x\"\r\n"
        "<p><b>colour, color</b> ещё<br>строка\r\n<p><b>Ad</b> x</body></html>");
}

class UnicodeOutputsTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        setenv("SOURCE_DATE_EPOCH", "1700000000", 1);  // the StarDict dates of both builds
    }
    void TearDown() override {
        WindowTest::TearDown();
        unsetenv("SOURCE_DATE_EPOCH");
    }
    static void Mark(MainWindow* f, int type) {
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("<p><b>");
        Ui(f).endMarkerBox->SetText("</b>");
        Ui(f).outputTypeList->setCurrentIndex(type);
        ASSERT_TRUE(Ui(f).buildButton->isEnabled());
    }
    static QMenu* Options(MainWindow* f) { return f->findChild<QMenu*>("unicodeOptionsMenu"); }
    // Sets a check of the options menu as a user would: the menu opened, the entry clicked when
    // it is not as wanted.
    static void SetFlag(MainWindow* f, const char* name, bool on) {
        QMenu* menu = Options(f);
        emit menu->aboutToShow();
        QAction* a = menu->findChild<QAction*>(name);
        ASSERT_NE(a, nullptr) << name;
        if (a->isChecked() != on) a->trigger();
    }
    void SetText(MainWindow* f, const QString& caption, const QString& answer) {
        for (QAction* a : Options(f)->actions())
            if (a->text() == caption + "...") {
                platform.answers.push_back(answer);
                a->trigger();
                return;
            }
        ADD_FAILURE() << caption.toStdString();
    }
    // A file's option of the menu chosen in its file dialog (an empty path: cancelled).
    void ChooseFile(MainWindow* f, const QString& caption, const QString& path) {
        for (QAction* a : Options(f)->actions())
            if (a->text() == caption + "...") {
                platform.files.push_back(path);
                a->trigger();
                return;
            }
        ADD_FAILURE() << caption.toStdString();
    }
    // The files of the source folder but the source, by their path under it.
    std::map<std::string, std::string> Written() {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
            if (e.is_regular_file() && e.path().filename() != "lexicon.htm")
                files[fs::relative(e.path(), dir.Path()).string()] = Slurp(e.path());
        return files;
    }
    void Clean() {
        for (const auto& e : fs::directory_iterator(dir.Path()))
            if (e.path().filename() != "lexicon.htm") fs::remove_all(e.path());
    }
    static QPushButton* BackButton(MainWindow* f) {
        for (auto* b : f->findChildren<QPushButton*>())
            if (b->text() == kBackCaption) return b;
        return nullptr;
    }
};

// Each row of the Unicode outputs' table: its entry of the type list (by its caption) and its
// --type value (with --unicode when the row asks for it) write the same files, with each of its
// options set in the menu and on the command line.
TEST_F(UnicodeOutputsTest, EachEntryWritesWhatTheCommandLineWrites) {
    struct Case {
        const char* what;
        const char* type;                                 // the row's --type value
        std::vector<std::pair<const char*, bool>> flags;  // set in the options menu
        std::vector<std::pair<QString, QString>> texts;   // answered in the options menu
        std::vector<std::string> args;                    // the same for dravik-cli
        size_t pieceSize = kPieceSize;
        std::vector<std::string> files;  // what the build writes
    };
    const Case cases[] = {
        {"table", "table", {}, {}, {}, kPieceSize, {"lexicon.txt"}},
        {"table of pieces", "table", {}, {}, {}, 60, {"lexicon.txt"}},
        {"csv", "csv", {}, {}, {}, kPieceSize, {"lexicon.csv"}},
        {"dsl", "dsl", {}, {}, {}, kPieceSize, {"lexicon.dsl"}},
        {"dsl utf-8 packed",
         "dsl",
         {{"DslUtf8", true}, {"DslPacked", true}},
         {},
         {"--encoding", "utf-8", "--dictzip"},
         kPieceSize,
         {"lexicon.dsl.dz"}},
        {"stardict",
         "stardict",
         {},
         {},
         {},
         kPieceSize,
         {"lexicon.stardict/lexicon.ifo", "lexicon.stardict/lexicon.idx",
          "lexicon.stardict/lexicon.dict.dz"}},
        {"stardict with every option",
         "stardict",
         {{"StarDictDictzip", false}, {"MergeDuplicates", true}, {"Alternates", true}},
         {{"StarDict и MDict: описание", "Мой словарь"},
          {"StarDict: автор", "Иван"},
          {"StarDict: электронная почта", "i@example.org"},
          {"StarDict: сайт", "https://example.org"}},
         {"--no-dictzip", "--merge-duplicates", "--alternates", "--description", "Мой словарь",
          "--author", "Иван", "--email", "i@example.org", "--website", "https://example.org"},
         60,
         {"lexicon.stardict/lexicon.ifo", "lexicon.stardict/lexicon.idx",
          "lexicon.stardict/lexicon.dict", "lexicon.stardict/lexicon.syn"}},
        {"stardict with its own separators",
         "stardict",
         {{"Alternates", true}},
         {{"StarDict и MDict: разделители вариантов", " или |; "}},
         {"--alternates", "--alternates-separator", " или ", "--alternates-separator", "; "},
         kPieceSize,
         {"lexicon.stardict/lexicon.ifo", "lexicon.stardict/lexicon.idx",
          "lexicon.stardict/lexicon.dict.dz", "lexicon.stardict/lexicon.syn"}},
        {"mdict", "mdict", {}, {}, {}, kPieceSize, {"lexicon.mdx"}},
        {"mdict with the options it shares with stardict",
         "mdict",
         {{"MergeDuplicates", true}, {"Alternates", true}},
         {{"StarDict и MDict: описание", "Мой словарь"}},
         {"--merge-duplicates", "--alternates", "--description", "Мой словарь"},
         60,
         {"lexicon.mdx"}},
        {"csv with text cells",
         "csv",
         {{"CsvTextCells", true}},
         {},
         {"--csv-text-cells"},
         kPieceSize,
         {"lexicon.csv"}},
        {"dsl with its languages",
         "dsl",
         {},
         {{"DSL: язык заголовков", "German"}, {"DSL: язык статей", "French"}},
         {"--index-language", "German", "--contents-language", "French"},
         kPieceSize,
         {"lexicon.dsl"}},
        // A choice kept for another output changes nothing of this one.
        {"table beside the options of the others",
         "table",
         {{"DslUtf8", true}, {"DslPacked", true}, {"Alternates", true}},
         {{"DSL: язык заголовков", "German"}, {"StarDict: автор", "Иван"}},
         {},
         kPieceSize,
         {"lexicon.txt"}},
        {"dictd",
         "dictd",
         {{"DslUtf8", true}, {"Alternates", true}},
         {{"StarDict: автор", "Иван"}},
         {},
         kPieceSize,
         {"lexicon.dictd/lexicon.index", "lexicon.dictd/lexicon.dict.dz"}},
    };
    std::set<std::string> rowsBuilt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int row = UnicodeOutputRow(c.type);
        ASSERT_GE(row, 0);
        const UnicodeOutputForm& output = UnicodeOutputAt(row);
        rowsBuilt.insert(c.type);
        QSettings(QSettings::IniFormat, QSettings::UserScope, "NRK").remove("Dravik");
        platform.messages.clear();
        Clean();
        MainWindow* f = Open(Source(), "lexicon.htm", c.pieceSize);
        const int entry = Ui(f).outputTypeList->findText(QString::fromUtf8(
            output.caption.data(), static_cast<qsizetype>(output.caption.size())));
        EXPECT_EQ(entry, static_cast<int>(Outputs().size()) + row);
        for (const auto& [name, on] : c.flags) SetFlag(f, name, on);
        for (const auto& [caption, answer] : c.texts) SetText(f, caption, answer);
        Mark(f, entry);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_FALSE(platform.messages.empty());
        EXPECT_EQ(platform.messages[0].title, "Словарь");
        EXPECT_TRUE(platform.messages[0].text.contains("Статей: 4\r\n"))
            << platform.messages[0].text.toStdString();
        const std::map<std::string, std::string> window = Written();
        std::vector<std::string> names;
        for (const auto& [name, bytes] : window) names.push_back(name);
        std::vector<std::string> wanted = c.files;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(names, wanted);
        app.reset();
        Settle();

        Clean();
        std::vector<std::string> args = {"build",   (dir / "lexicon.htm").string(),
                                         "--name",  "Словарь",
                                         "--start", "<p><b>",
                                         "--end",   "</b>",
                                         "--type",  c.type};
        if (output.withUnicodeFlag) args.push_back("--unicode");
        args.insert(args.end(), c.args.begin(), c.args.end());
        const fs::path runs = win / "cli";
        fs::create_directories(runs);
        const CliRun run = RunCli(args, runs);
        ASSERT_EQ(run.rc, 0) << run.err;
        EXPECT_EQ(Written(), window);
    }
    // Every row is built both ways.
    EXPECT_EQ(rowsBuilt.size(), UnicodeOutputs().size());
}

// The check's line of the CSV's cells that spreadsheets read as formulas shows in the window's
// report, as dravik-cli prints it.
TEST_F(UnicodeOutputsTest, TheCheckCountsCsvCellsThatBeginAsFormulas) {
    for (bool textCells : {false, true}) {
        SCOPED_TRACE(textCells);
        platform.messages.clear();
        Clean();
        MainWindow* f = Open(W("<body><p><b>=x</b> -y<p><b>@z</b> w</body>"));
        SetFlag(f, "CsvTextCells", textCells);
        Mark(f, kCsv);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_EQ(platform.messages.size(), 2u);
        EXPECT_EQ(platform.messages[1].text,
                  textCells ? "Ячеек CSV, что начинаются с =, +, - или @, записано с апострофом "
                              "(таблицы прочтут их как текст): 3"
                            : "Ячеек CSV, что начинаются с =, +, - или @ (таблицы прочтут их как "
                              "формулы; текстом их пишет --csv-text-cells, «CSV: ячейки с =, +, -, "
                              "@ как текст»): 3");
        EXPECT_EQ(Slurp(dir / "lexicon.csv"),
                  textCells ? "headword,definition\r\n\"'=x\",\"'-y\"\r\n\"'@z\",\"w\"\r\n"
                            : "headword,definition\r\n\"=x\",\"-y\"\r\n\"@z\",\"w\"\r\n");
        app.reset();
        Settle();
    }
}

// The check's line of a plain text's wrapped lines joined shows in the window's report; the
// options menu's "Простой текст: не соединять перенесённые строки" keeps every line.
TEST_F(UnicodeOutputsTest, TheCheckTellsTheWrappedLinesJoined) {
    std::string text;
    for (int k = 0; k < 6; ++k)
        text +=
            "*Слово " + std::to_string(k) +
            ":\r\nthe quick brown fox jumps over the lazy\r\ndog and runs off into the old dark "
            "wood\r\nwhere nobody sees it.\r\n\r\n";
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        platform.messages.clear();
        Clean();
        MainWindow* f = Open(W(text), "lexicon.txt");
        SetFlag(f, "KeepLines", keep);
        Ui(f).nameBox->SetText(W("Словарь"));
        Ui(f).startMarkerBox->SetText("*");
        Ui(f).endMarkerBox->SetText(":");
        Ui(f).outputTypeList->setCurrentIndex(kCsv);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_FALSE(platform.messages.empty());
        const std::string check =
            platform.messages.size() > 1 ? platform.messages[1].text.toStdString() : "";
        EXPECT_EQ(check.find("Строк простого текста, перенесённых по ширине 39 знаков, соединено "
                             "в абзацы: 12 (строки как есть: --keep-lines, «Простой текст: не "
                             "соединять перенесённые строки»)") != std::string::npos,
                  !keep)
            << check;
        EXPECT_NE(Slurp(dir / "lexicon.csv")
                      .find(keep ? "\"the quick brown fox jumps over the lazy\ndog and runs off "
                                   "into the old dark wood\nwhere nobody sees it.\""
                                 : "\"the quick brown fox jumps over the lazy dog and runs off "
                                   "into the old dark wood where nobody sees it.\""),
                  std::string::npos);
        app.reset();
        Settle();
    }
}

TEST_F(UnicodeOutputsTest, ReviewShowsTheOutputReadOnlyAndSaveKeepsIt) {
    MainWindow* f = Open(Source());
    Mark(f, kTable);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    const std::string table = Slurp(dir / "lexicon.txt");
    EXPECT_NE(table.find("colour, color\tодин; два & три ≈ 3"), std::string::npos) << table;

    // The table as the view holds it: Windows-1251, ≈ as a reference, the line ends of the view.
    const std::string shown = Ui(f).sourceView->Text();
    EXPECT_NE(shown.find(W("colour, color\tодин; два & три &#8776; 3")), std::string::npos)
        << shown;
    EXPECT_NE(shown.find(W("Ad\tx")), std::string::npos) << shown;
    EXPECT_TRUE(Ui(f).sourceView->isReadOnly());
    EXPECT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    EXPECT_EQ(Ui(f).titleCaption->text().toStdString(), "lexicon.txt в " + dir.Path().string());
    Type(f, "z");
    Key(f, Qt::Key_Delete);
    // Nor do the editing keys put tags into it.
    Select(f, 0, 2);
    Key(f, Qt::Key_Return, Qt::ShiftModifier);
    Key(f, Qt::Key_B, Qt::ControlModifier);
    Type(f, "(");
    EXPECT_EQ(Ui(f).sourceView->Text(), shown);

    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    Settle();
    EXPECT_EQ(app->CurrentMainWindow(), nullptr);  // the program has ended
    EXPECT_EQ(Slurp(dir / "lexicon.txt"), table);
    EXPECT_EQ(Slurp(dir / "lexicon.htm"), Source());
}

// "Назад" and Esc: the files the build made are gone (a StarDict folder too), a file it wrote
// over has its old bytes, and the window is for marking again with every entry of the list.
TEST_F(UnicodeOutputsTest, BackRemovesWhatTheBuildWrote) {
    struct Case {
        int type;
        bool esc;
    };
    for (const Case c :
         {Case{kCsv, false}, Case{kDsl, true}, Case{kStarDict, false}, Case{kMdict, false}}) {
        SCOPED_TRACE(c.type);
        Clean();
        Spit(dir / "lexicon.csv", "older CSV");  // a build before this one
        MainWindow* f = Open(Source());
        const std::string marking = Ui(f).sourceView->Text();
        Mark(f, c.type);
        QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
        ASSERT_EQ(Ui(f).buildButton->text(), kSaveCaption);
        EXPECT_GT(Written().size(), c.type == kCsv ? 0u : 1u);
        if (c.esc)
            Key(f, Qt::Key_Escape);
        else
            QTest::mouseClick(BackButton(f), Qt::LeftButton);
        EXPECT_EQ(Written(), (std::map<std::string, std::string>{{"lexicon.csv", "older CSV"}}));
        EXPECT_FALSE(fs::exists(dir / "lexicon.stardict"));
        EXPECT_FALSE(fs::exists(dir / "lexicon.mdx"));
        EXPECT_EQ(Ui(f).buildButton->text(), kBuildCaption);
        EXPECT_FALSE(Ui(f).sourceView->isReadOnly());
        EXPECT_EQ(Ui(f).sourceView->Text(), marking);
        EXPECT_EQ(Ui(f).outputTypeList->count(), 10);
        EXPECT_EQ(Ui(f).outputTypeList->currentIndex(), c.type);
        app.reset();
        Settle();
    }
}

// A table named as the source writes over it: the source is kept first, and "Назад" puts it
// back and removes the backup.
TEST_F(UnicodeOutputsTest, BackPutsBackASourceTheTableWroteOver) {
    MainWindow* f = Open(Source(), "lexicon.txt");
    Mark(f, kTable);
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    // The report, the check of the build (the fixture has findings) and the backup's message.
    ASSERT_EQ(platform.messages.size(), 3u);
    EXPECT_EQ(platform.messages[1].title, "Проверка сборки");
    EXPECT_TRUE(platform.messages[2].text.contains("lexicon.txt.bak"))
        << platform.messages[2].text.toStdString();
    EXPECT_NE(Slurp(dir / "lexicon.txt"), Source());
    EXPECT_EQ(Slurp(dir / "lexicon.txt.bak"), Source());
    QTest::mouseClick(BackButton(f), Qt::LeftButton);
    EXPECT_EQ(Slurp(dir / "lexicon.txt"), Source());
    EXPECT_FALSE(fs::exists(dir / "lexicon.txt.bak"));
    // The next build finds the source as loaded and writes the same table again.
    QTest::mouseClick(Ui(f).buildButton, Qt::LeftButton);
    EXPECT_EQ(Ui(f).buildButton->text(), kSaveCaption);
    EXPECT_EQ(Slurp(dir / "lexicon.txt.bak"), Source());
}

TEST_F(UnicodeOutputsTest, OptionsMenuKeepsItsChoicesInTheProgramsSection) {
    MainWindow* f = Open(Source());
    EXPECT_EQ(Ui(f).outputTypeList->itemText(kTable), "Таблица (UTF-8)");
    EXPECT_EQ(Ui(f).outputTypeList->itemText(kStarDict), "Словарь StarDict");
    EXPECT_EQ(Ui(f).outputTypeList->contextMenuPolicy(), Qt::CustomContextMenu);
    SetFlag(f, "DslUtf8", true);
    SetFlag(f, "StarDictDictzip", false);
    SetText(f, "StarDict: автор", "  Иван   Петров ");
    auto kept = [](const char* key) { return Settings::Read("Dravik", key, "?"); };
    EXPECT_EQ(kept("DslUtf8"), "1");
    EXPECT_EQ(kept("StarDictDictzip"), "0");
    EXPECT_EQ(kept("MergeDuplicates"), "0");
    EXPECT_EQ(kept("Author"), "Иван Петров");
    EXPECT_EQ(Settings::Read("Common", "Author", "?"), "?");
    EXPECT_EQ(Settings::Read("Vorn", "Author", "?"), "?");
    // A cancelled (empty) answer changes nothing; "-" takes the text away again.
    SetText(f, "StarDict: автор", "");
    EXPECT_EQ(kept("Author"), "Иван Петров");
    SetText(f, "StarDict: автор", " - ");
    EXPECT_EQ(kept("Author"), "");

    // The next run finds them: the menu shows them checked.
    app.reset();
    Settle();
    f = Open(Source());
    emit Options(f)->aboutToShow();
    EXPECT_TRUE(Options(f)->findChild<QAction*>("DslUtf8")->isChecked());
    EXPECT_FALSE(Options(f)->findChild<QAction*>("StarDictDictzip")->isChecked());
    EXPECT_FALSE(Options(f)->findChild<QAction*>("DslPacked")->isChecked());
}

// Every option of the table that some output takes is in the menu, in its place and group, and
// kept under its key when set there.
TEST_F(UnicodeOutputsTest, EveryOptionReachesTheMenuAndTheSettingsAsDeclared) {
    MainWindow* f = Open(Source());
    std::vector<QString> shown, declared;
    for (QAction* a : Options(f)->actions())
        shown.push_back(a->isSeparator() ? QString("|") : a->objectName() + " " + a->text());
    std::optional<int> group;
    for (const OutputOption* option : MenuOrder()) {
        if (!TakenBySome(option->outputs)) continue;
        if (group && *group != option->menuPlace / 10) declared.push_back("|");
        group = option->menuPlace / 10;
        const QString caption = QString::fromUtf8(option->caption.data(),
                                                  static_cast<qsizetype>(option->caption.size()));
        declared.push_back(
            QString::fromUtf8(option->key.data(), static_cast<qsizetype>(option->key.size())) +
            " " + caption + (option->kind == OptionKind::Flag ? "" : "..."));
        // Beside the table: the template of the last build's labels, written from the window.
        if (option->key == "Abbreviations")
            declared.push_back("SaveAbbreviationsTemplate Пометы: сохранить шаблон таблицы...");
        const std::string key(option->key);
        if (option->kind == OptionKind::Flag) {
            SetFlag(f, key.c_str(), !option->on);
            EXPECT_EQ(Settings::Read("Dravik", key.c_str(), "?"), option->on ? "0" : "1") << key;
        } else if (option->file) {  // chosen in a file dialog
            ChooseFile(f, caption, "a|b");
            EXPECT_EQ(Settings::Read("Dravik", key.c_str(), "?"), "a|b") << key;
        } else {
            SetText(f, caption, "a|b");
            EXPECT_EQ(Settings::Read("Dravik", key.c_str(), "?"), "a|b") << key;
        }
    }
    EXPECT_EQ(shown, declared);
}

}  // namespace
}  // namespace dravik::test
