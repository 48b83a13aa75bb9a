// dravik-cli build of a plain text wrapped at a fixed width: its paragraphs one line each on
// every Unicode output, every line as it stands with --keep-lines, and the exact roads' bytes as
// ever.
#include <gtest/gtest.h>

#include "test_support.h"

namespace dravik {
namespace {
namespace fs = std::filesystem;

// Four articles of a paragraph wrapped at 40 columns (its longest lines 39) and a list.
std::string Wrapped() {
    std::string text;
    for (int k = 0; k < 4; ++k)
        text += "*Слово " + std::to_string(k) +
                ":\r\n"
                "the quick brown fox jumps over the lazy\r\n"
                "dog and runs off into the old dark wood\r\n"
                "where nobody sees it.\r\n\r\n"
                "съешь же ещё этих мягких французских\r\n"
                "булок да выпей чаю.\r\n"
                "- один\r\n- два\r\n";
    return test::W(text);
}

TEST(KeepLinesCli, WrappedLinesJoinOnTheUnicodeRoadsOnly) {
    test::TempDir dir;
    const fs::path source = dir / "s.txt";
    auto build = [&](std::vector<std::string> more) {
        test::Spit(source, Wrapped());
        std::vector<std::string> args{"build", source.string(), "--name", "Проба",  "--start",
                                      "*",     "--end",         ":",      "--type", "csv"};
        args.insert(args.end(), more.begin(), more.end());
        const test::CliRun r = test::RunCli(args, dir.Path());
        EXPECT_EQ(r.rc, 0) << r.err;
        return std::pair(r.out, test::Slurp(dir / "s.csv"));
    };
    const std::string joined =
        "\"the quick brown fox jumps over the lazy dog and runs off into the old dark wood where "
        "nobody sees it.\n\nсъешь же ещё этих мягких французских булок да выпей чаю.\n- один\n- "
        "два\"";
    const std::string kept =
        "\"the quick brown fox jumps over the lazy\ndog and runs off into the old dark wood\nwhere "
        "nobody sees it.\n\nсъешь же ещё этих мягких французских\nбулок да выпей чаю.\n- один\n- "
        "два\"";
    const auto [said, csv] = build({"--unicode"});
    EXPECT_NE(csv.find("\"Слово 0\"," + joined + "\r\n"), std::string::npos) << csv;
    EXPECT_NE(said.find("Строк простого текста, перенесённых по ширине 39 знаков, соединено в "
                        "абзацы: 12 (строки как есть: --keep-lines, «Простой текст: не соединять "
                        "перенесённые строки»)"),
              std::string::npos)
        << said;
    const auto [keptSaid, keptCsv] = build({"--unicode", "--keep-lines"});
    EXPECT_NE(keptCsv.find("\"Слово 3\"," + kept + "\r\n"), std::string::npos) << keptCsv;
    EXPECT_EQ(keptSaid.find("соединено в абзацы"), std::string::npos) << keptSaid;
    // The exact CSV joins nothing, with the flag or without.
    const auto [exactSaid, exact] = build({});
    EXPECT_EQ(build({"--keep-lines"}).second, exact);
    EXPECT_EQ(exactSaid.find("соединено в абзацы"), std::string::npos);
}

}  // namespace
}  // namespace dravik
