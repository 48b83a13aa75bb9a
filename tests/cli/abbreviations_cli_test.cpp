// dravik-cli build with --abbreviations-template and --abbreviations: the list of labels, the table
// made from it, and a table that cannot be read refused with nothing written.
#include <gtest/gtest.h>

#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;

// Two articles with three different labels: "разг." stands in both, "м." and "v." in one each. The
// list in the report puts the most frequent first.
const std::string kSource = test::W(
    "<body><p><b>кот</b> <i>м.</i> cat; <i>разг.</i> котяра<p><b>go</b> <i>v.</i> идти; "
    "<i>разг.</i> пойти</body>");

// Goes the user's way in two runs: the first lists the labels and writes a template, the test
// fills in one explanation, and the second run reads that file as its table.
TEST(AbbreviationsCli, TheTemplateFilledInExplainsTheLabels) {
    test::TempDir dir;
    test::Spit(dir / "s.htm", kSource);
    const test::CliRun listed = test::RunCli(
        test::BuildArgs(dir / "s.htm", "dsl",
                        {"--unicode", "--abbreviations-template", (dir / "t.txt").string()}),
        dir.Path());
    ASSERT_EQ(listed.rc, 0) << listed.err;
    EXPECT_NE(listed.out.find("\nПомет: 3, например: разг. (2), v. (1), м. (1)\n"),
              std::string::npos)
        << listed.out;
    const std::string tmpl = test::Slurp(dir / "t.txt");
    // The tab is part of the text replaced, so the explanation lands in the second column. The
    // other two labels stay without one, which shows what the build does with a table filled in
    // only partly.
    test::Spit(dir / "t.txt", ReplaceAll(tmpl, "разг.\t", "разг.\tразговорное"));
    // The output is asked for in UTF-8 so that its bytes can be compared with the literals of this
    // file.
    const test::CliRun built = test::RunCli(
        test::BuildArgs(
            dir / "s.htm", "dsl",
            {"--unicode", "--encoding", "utf-8", "--abbreviations", (dir / "t.txt").string()}),
        dir.Path());
    ASSERT_EQ(built.rc, 0) << built.err;
    // Both places of "разг." are counted, one in each article; "м." and "v." have no explanation
    // and are not, or the number would be 4.
    EXPECT_NE(built.out.find("\nПомет отмечено по таблице сокращений: 2\n"), std::string::npos);
    EXPECT_NE(test::Slurp(dir / "s.dsl").find("[i][p]разг.[/p][/i]"), std::string::npos);
    // The file of abbreviations ends with the one explained label, right after a blank line, so
    // neither of the unexplained ones stands next to it or after it.
    EXPECT_TRUE(test::Slurp(dir / "s_abrv.dsl").ends_with("\r\n\r\nразг.\r\n\tразговорное\r\n"));
}

TEST(AbbreviationsCli, ATableThatCannotBeReadIsRefusedAndNothingIsWritten) {
    test::TempDir dir, run;  // the tool runs in a folder of its own
    test::Spit(dir / "s.htm", kSource);
    test::Spit(dir / "bad.txt", "разг. разговорное\n");
    // One table is missing and the other is malformed; each is tried with a different output type,
    // and the whole error text is compared, path included.
    struct Case {
        std::string type, table, message;
    } cases[] = {
        {"dsl", (dir / "none.txt").string(),
         "dravik-cli: Таблица сокращений не прочитана: Не удалось прочитать файл " +
             (dir / "none.txt").string() + ": нет такого файла или папки\n"},
        {"stardict", (dir / "bad.txt").string(),
         "dravik-cli: Таблица сокращений " + (dir / "bad.txt").string() +
             " не прочитана: строка 1: нет табуляции между пометой и расшифровкой (нужны строки "
             "«помета<TAB>расшифровка» в UTF-8)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> more{"--abbreviations", c.table};
        // Only the DSL case takes the flag. It goes in front, so "--abbreviations" and its value
        // stay side by side.
        if (c.type == "dsl") more.insert(more.begin(), "--unicode");
        const test::CliRun r =
            test::RunCli(test::BuildArgs(dir / "s.htm", c.type, more), run.Path());
        EXPECT_EQ(r.rc, 2) << c.type;
        EXPECT_EQ(r.err, c.message);
        // Outputs are written beside the source, so this exact list shows that neither an output
        // nor a part of one was left there. The folder serves both cases, and a leftover of the
        // first would fail the second too.
        EXPECT_EQ(test::Names(dir.Path()), (std::vector<std::string>{"bad.txt", "s.htm"}));
    }
}

}  // namespace
}  // namespace dravik
