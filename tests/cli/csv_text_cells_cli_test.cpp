// dravik-cli build --csv-text-cells: taken by the Unicode CSV alone; the exact CSV, whose bytes
// stay as they are, refuses it.
#include <gtest/gtest.h>

#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;

TEST(CsvTextCellsCli, OnlyTheUnicodeCsvTakesIt) {
    test::TempDir dir;
    const fs::path source = dir / "s.htm";
    test::Spit(source, test::W("<body><p><b>=x</b> -y<p><b>a</b> b</body>"));
    // Adds the case's own options after the common ones. Since the lists start with --type,
    // args[1] is the type and serves as the label of a failure.
    auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> args{"build", source.string(), "--name",
                                      "Проба", "--start",       "<p><b>",
                                      "--end", "</b>",          "--csv-text-cells"};
        args.insert(args.end(), more.begin(), more.end());
        return test::RunCli(args, dir.Path());
    };
    // The message depends on what is missing: an exact CSV is told that --unicode is needed, while
    // the other types are told that the option belongs to CSV, with or without --unicode.
    struct Refused {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"--type", "csv"},
         "dravik-cli: --csv-text-cells применим только к --type csv с --unicode\n"},
        {{"--type", "dsl", "--unicode"},
         "dravik-cli: --csv-text-cells применим только к --type csv\n"},
        {{"--type", "stardict"}, "dravik-cli: --csv-text-cells применим только к --type csv\n"},
    };
    for (const Refused& c : refused) {
        const test::CliRun r = run(c.args);
        EXPECT_NE(r.rc, 0) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
    }
    // Looked up by name, because the captured output of the runs goes into this same folder.
    EXPECT_FALSE(fs::exists(dir / "s.csv"));
    EXPECT_FALSE(fs::exists(dir / "s.dsl"));

    const test::CliRun r = run({"--type", "csv", "--unicode"});
    ASSERT_EQ(r.rc, 0) << r.err;
    // The apostrophe goes inside the quotes, and the blank before -y is dropped first, so the cell
    // does begin with a minus. "a" and "b" stay as they are.
    EXPECT_EQ(test::Slurp(dir / "s.csv"),
              "headword,definition\r\n\"'=x\",\"'-y\"\r\n\"a\",\"b\"\r\n");
    // Counts cells, not rows: =x and -y stand in one row and make 2.
    EXPECT_NE(r.out.find("Ячеек CSV, что начинаются с =, +, - или @, записано с апострофом "
                         "(таблицы прочтут их как текст): 2"),
              std::string::npos)
        << r.out;
}

}  // namespace
}  // namespace dravik
