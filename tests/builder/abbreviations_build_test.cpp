// Abbreviations explained on the Unicode road: the labels counted for the check, the DSL's [p]
// labels and NAME_abrv.dsl, StarDict's titles, the template, and the refusals of a table.
#include <gtest/gtest.h>

#include "builder/build_check.h"
#include "builder/cards.h"
#include "builder/output_types.h"
#include "builder/unicode_road.h"
#include "test_support.h"
#include "text/encoding.h"

namespace dravik {
namespace {
using test::Slurp;
using test::Spit;
using test::W;
namespace fs = std::filesystem;

// Two articles with three different labels: "разг." twice, "м." and "v." once. The italic phrase
// at the end also closes with a full stop but must not be counted as a label.
const std::string kSource =
    W("<html><body>\r\n<p><b>кот</b> <i>м.</i> cat; <i>разг.</i> котяра <i>разг.</i>\r\n"
      "<p><b>go</b> <i>v.</i> идти; <i>see the example phrase.</i>\r\n</body></html>");
// The table and the source overlap only in part: "уст." is not in the source, and "м." of the
// source is not here. The square brackets in the meaning of "v." are there because DSL has to
// escape them.
const std::string kTable = "разг.\tразговорное\nv.\tverb [глагол]\nуст.\tустаревшее\n";

// Gives a test its own folder with the source s.htm in it, and builds into that same folder.
// Request must come before a snapshot by Files, since it writes the source itself.
class AbbreviationsBuildTest : public ::testing::Test {
  protected:
    // The source goes both to disk and into viewText, so the two agree. StarDict options are
    // filled in just for a form that is StarDict; dictzip is off there so that a test can read the
    // .dict file as plain text.
    UnicodeBuildRequest Request(std::string_view type) {
        const UnicodeOutputForm& form = UnicodeOutputAt(UnicodeOutputRow(type));
        UnicodeBuildRequest r;
        r.writerOutput = &form;
        if (form.stardict) {
            r.stardict.emplace();
            r.stardict->dictzip = false;
            r.stardict->time = 86400;
        }
        r.name = "Пометы";
        r.startMarker = W("<p><b>");
        r.endMarker = W("</b>");
        r.srcName = "s.htm";
        r.srcFolder = dir.Path();
        r.viewText = kSource;
        Spit(dir / "s.htm", kSource);
        return r;
    }
    fs::path Table(const std::string& text = kTable, const std::string& name = "table.txt") {
        Spit(dir / name, text);
        return dir / name;
    }
    // The folder's files with their bytes, and its folders.
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        // A folder has no bytes to compare, so a fixed word stands for it. The map as a whole
        // shows a file added, removed or changed.
        for (const std::string& name : test::Names(dir.Path()))
            files[name] = fs::is_directory(dir / name) ? "(folder)" : Slurp(dir / name);
        return files;
    }
    test::TempDir dir;
    test::RecordingProgress progress;
};

TEST_F(AbbreviationsBuildTest, TheDslMarksTheLabelsOfTheTableAndWritesTheirCards) {
    // "м." has no row in the table and stays plain italic with its space inside the tag. For a
    // marked label the space moves out into an italic run of its own, so that [p] holds the label
    // alone.
    const std::string body =
        "кот\r\n\t[m1][i]м. [/i]cat; [i][p]разг.[/p][/i][i] [/i]котяра "
        "[i][p]разг.[/p][/i][/m]\r\ngo\r\n\t[m1][i][p]v.[/p][/i][i] [/i]идти; [i]see the "
        "example phrase.[/i][/m]\r\n";
    // The cards follow the table's order and include "уст.", which the source never uses; "м."
    // gets none.
    const std::string abrv =
        "#NAME \"Пометы\"\r\n#INDEX_LANGUAGE \"Russian\"\r\n#CONTENTS_LANGUAGE \"English\"\r\n"
        "\r\nразг.\r\n\tразговорное\r\nv.\r\n\tverb \\[глагол\\]\r\nуст.\r\n\tустаревшее\r\n";
    for (DslEncoding encoding : {DslEncoding::Utf8, DslEncoding::Utf16LE})
        for (int jobs : {1, 4}) {
            // Four builds go over the same two files, and the expected bytes do not depend on the
            // number of jobs.
            UnicodeBuildRequest r = Request("dsl");
            r.dsl.encoding = encoding;
            r.jobs = jobs;
            r.abbreviationsFile = Table();
            const UnicodeBuildResult result = BuildUnicode(r, progress);
            EXPECT_EQ(result.written, (std::vector<fs::path>{dir / "s.dsl", dir / "s_abrv.dsl"}));
            auto encoded = [&](const std::string& utf8) {
                return encoding == DslEncoding::Utf8 ? "\xEF\xBB\xBF" + utf8
                                                     : "\xFF\xFE" + Utf8ToUtf16LE(utf8);
            };
            const std::string dsl = Slurp(dir / "s.dsl");
            // In s.dsl the body stands after a header, so the byte order mark that `encoded` puts
            // in front is cut off before comparing ends: 3 bytes in UTF-8, 2 in UTF-16LE.
            const std::string wantBody =
                encoded(body).substr(encoding == DslEncoding::Utf8 ? 3 : 2);
            EXPECT_TRUE(dsl.ends_with(wantBody)) << jobs;
            EXPECT_TRUE(test::SameBytes(Slurp(dir / "s_abrv.dsl"), encoded(abrv))) << jobs;
            const std::vector<std::string> check = CheckUnicodeBuild(r, result);
            // This counts different labels, the most frequent first. Equal counts do not follow
            // the source: "м." occurs there before "v.".
            EXPECT_NE(std::ranges::find(check, "Помет: 3, например: разг. (2), v. (1), м. (1)"),
                      check.end());
            // The same number from another count: places marked, which are "разг." twice and "v."
            // once.
            EXPECT_NE(std::ranges::find(check, "Помет отмечено по таблице сокращений: 3"),
                      check.end());
        }
}

// Without a table nothing of the output changes; the labels are counted for every output.
TEST_F(AbbreviationsBuildTest, WithoutATableTheOutputsAreAsBeforeAndTheCheckListsTheLabels) {
    for (std::string_view type : {"table", "csv", "dsl", "stardict", "mdict", "dictd"}) {
        UnicodeBuildRequest r = Request(type);
        const UnicodeBuildResult result = BuildUnicode(r, progress);
        EXPECT_EQ(result.labels, (LabelCounts{{"разг.", 2}, {"v.", 1}, {"м.", 1}})) << type;
        const std::vector<std::string> check = CheckUnicodeBuild(r, result);
        EXPECT_NE(std::ranges::find(check, "Помет: 3, например: разг. (2), v. (1), м. (1)"),
                  check.end())
            << type;
        EXPECT_EQ(std::ranges::count_if(
                      check, [](const std::string& l) { return l.starts_with("Помет отмечено"); }),
                  0);
        for (const fs::path& file : result.written)
            EXPECT_EQ(Slurp(file).find("[p]"), std::string::npos) << file;
    }
    // The loop has built a DSL in this folder, so the absence of the file is that build's doing.
    EXPECT_FALSE(fs::exists(dir / "s_abrv.dsl"));
}

TEST_F(AbbreviationsBuildTest, StarDictTitlesEachLabelWithItsMeaning) {
    UnicodeBuildRequest r = Request("stardict");
    r.abbreviationsFile = Table();
    const UnicodeBuildResult result = BuildUnicode(r, progress);
    // The articles follow each other in the .dict file with no separator, so the title of "v."
    // comes right after the last label of the first article. The brackets of its meaning are not
    // escaped here, unlike in the DSL.
    EXPECT_EQ(Slurp(dir / "s.stardict" / "s.dict"),
              "<i>м. </i>cat; <i title=\"разговорное\">разг.</i><i> </i>котяра <i "
              "title=\"разговорное\">разг.</i><i title=\"verb [глагол]\">v.</i><i> </i>идти; "
              "<i>see the example phrase.</i>");
    EXPECT_EQ(result.labelsMarked, 3);
    EXPECT_FALSE(fs::exists(dir / "s_abrv.dsl"));
}

// The template lists what the check lists, all of it; filled in, it is the table.
TEST_F(AbbreviationsBuildTest, TheTemplateOfTheLabelsReadsBackAsTheTable) {
    UnicodeBuildRequest r = Request("dsl");
    r.abbreviationsTemplate = dir / "template.txt";
    const UnicodeBuildResult result = BuildUnicode(r, progress);
    EXPECT_EQ(result.abbreviationsTemplate, dir / "template.txt");
    const std::string tmpl = Slurp(dir / "template.txt");
    EXPECT_EQ(tmpl, AbbreviationsTemplate(result.labels));
    EXPECT_TRUE(tmpl.ends_with("\r\nразг.\t\r\nv.\t\r\nм.\t\r\n"));
    // Only "v." gets a meaning; the rows of "разг." and "м." stay empty after their tab. The
    // second build takes such rows without complaint and writes a card for "v." alone.
    Spit(dir / "template.txt", ReplaceAll(tmpl, "v.\t", "v.\tverb"));
    UnicodeBuildRequest again = Request("dsl");
    // UTF-8 is set so that the files can be compared and searched as plain strings.
    again.dsl.encoding = DslEncoding::Utf8;
    again.abbreviationsFile = dir / "template.txt";
    BuildUnicode(again, progress);
    EXPECT_EQ(Slurp(dir / "s_abrv.dsl"),
              "\xEF\xBB\xBF#NAME \"Пометы\"\r\n#INDEX_LANGUAGE \"Russian\"\r\n#CONTENTS_LANGUAGE "
              "\"English\"\r\n\r\nv.\r\n\tverb\r\n");
    EXPECT_NE(Slurp(dir / "s.dsl").find("[i][p]v.[/p][/i]"), std::string::npos);

    // A build that finds no article writes no template.
    fs::remove(dir / "template.txt");
    UnicodeBuildRequest none = Request("dsl");
    // A start marker that the source does not contain leaves the build with no article.
    none.startMarker = W("<nothing>");
    none.abbreviationsTemplate = dir / "template.txt";
    EXPECT_TRUE(BuildUnicode(none, progress).noArticles);
    EXPECT_FALSE(fs::exists(dir / "template.txt"));
}

// A table that cannot be read, or a template that would go over the source or the table, is
// refused before anything is written.
TEST_F(AbbreviationsBuildTest, ARefusedTableOrTemplateWritesNothing) {
    fs::create_directory(dir / "folder");
    // An empty path means that the request names no table or no template. The table in bad.txt has
    // a space where the tab should be, so it holds no row. Messages are compared by their
    // beginning, as the rest varies with the case.
    struct Case {
        const char* label;
        std::string type;
        fs::path table, tmpl;
        std::string message;
    } cases[] = {
        {"no such table", "dsl", dir / "none.txt", {}, "Таблица сокращений не прочитана: "},
        {"a folder", "stardict", dir / "folder", {}, "Таблица сокращений "},
        {"no table", "dsl", Table("уст. устаревшее\n", "bad.txt"), {}, "Таблица сокращений "},
        {"the template over the source", "dsl", {}, dir / "s.htm", "Список помет не будет"},
        {"the template over the table", "stardict", Table(), dir / "table.txt",
         "Список помет не будет"},
        {"the template into no folder", "dsl", {}, dir / "no" / "t.txt", "Список помет не будет"},
    };
    for (const Case& c : cases) {
        UnicodeBuildRequest r = Request(c.type);
        // Taken after Request and after the case list has made its tables, so that any difference
        // later comes from the build.
        const std::map<std::string, std::string> before = Files();
        r.abbreviationsFile = c.table;
        r.abbreviationsTemplate = c.tmpl;
        try {
            BuildUnicode(r, progress);
            // Reached only if the build did not throw.
            ADD_FAILURE() << c.label;
        } catch (const FileError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message))
                << c.label << ": " << e.what();
        }
        EXPECT_EQ(Files(), before) << c.label;
    }
}

// NAME_abrv.dsl that is the source through a link: refused before the DSL is written.
TEST_F(AbbreviationsBuildTest, AnAbbreviationsDslThatIsTheSourceIsRefused) {
    UnicodeBuildRequest r = Request("dsl");
    r.abbreviationsFile = Table();
    // The link's target is relative to the folder that holds it, so writing to s_abrv.dsl would
    // write into s.htm.
    fs::create_symlink("s.htm", dir / "s_abrv.dsl");
    const std::map<std::string, std::string> before = Files();
    try {
        BuildUnicode(r, progress);
        ADD_FAILURE();
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Словарь не создан: его файл " +
                                             (dir / "s_abrv.dsl").string() +
                                             " — это исходный файл");
    }
    // An s.dsl in the folder would show here, so this also proves that the refusal came before the
    // dictionary was written.
    EXPECT_EQ(Files(), before);
}

// The review's cards read a marked label as the readers show it: italic text, nothing more.
TEST_F(AbbreviationsBuildTest, TheCardsShowALabelAsItsText) {
    // Both formats must give the same two runs: the label in italics, then plain text. The meaning
    // in the HTML title does not reach the card.
    const std::vector<CardRun> want{{"разг.", kRunItalic, {}, {}}, {" x", 0, {}, {}}};
    for (const Card& card : {DslCard("кот", "\t[m1][i][p]разг.[/p][/i] x[/m]\r\n"),
                             HtmlCard("кот", "<i title=\"разговорное\">разг.</i> x")}) {
        // Stops the test before blocks[0] is read from an empty list.
        ASSERT_EQ(card.blocks.size(), 1u);
        EXPECT_EQ(card.blocks[0].runs, want);
    }
}

// A template named as a file the build has just written is not written over it.
TEST_F(AbbreviationsBuildTest, TheTemplateNeverGoesOverTheDictionary) {
    UnicodeBuildRequest r = Request("dsl");
    r.dsl.encoding = DslEncoding::Utf8;
    // s.dsl does not exist yet when the build starts, so the clash is with the build's own output,
    // and the error comes after the dictionary is written.
    r.abbreviationsTemplate = dir / "s.dsl";
    try {
        BuildUnicode(r, progress);
        ADD_FAILURE();
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Список помет не записан в " + (dir / "s.dsl").string() +
                                             ": это файл словаря, только что записанный");
    }
    // The dictionary outlives the refusal: the file still begins with its own header and not with
    // the list of labels.
    EXPECT_TRUE(Slurp(dir / "s.dsl").starts_with("\xEF\xBB\xBF#NAME"));
}

}  // namespace
}  // namespace dravik
