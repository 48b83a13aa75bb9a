// dravik-cli suggest end to end: the lines it prints, and a line given back to the build.
#include <gtest/gtest.h>

#include <sstream>

#include "test_support.h"

namespace dravik {
namespace {
using test::Slurp;
using test::Spit;
using test::W;

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    return fields;
}

std::string FirstLine(const std::string& out) {
    return out.substr(0, out.find('\n'));
}

const std::filesystem::path kSample =
    std::filesystem::path(DRAVIK_TEST_DATA) / ".." / ".." / "samples" / "glossary.htm";

TEST(SuggestCli, ProposesTheSamplesMarkersFromOneArticle) {
    test::TempDir dir;
    const std::string text = Slurp(kSample);
    const size_t from = text.find("<p><b>", text.find("<p><b>") + 1);
    const size_t to = text.find("<p><b>", from + 1);
    const auto run = test::RunCli({"suggest", kSample.string(), "--from",
                                   std::to_string(from) + ":" + std::to_string(to - from)},
                                  dir.Path());
    ASSERT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(FirstLine(run.out), "<p><b>\t</b>\t10\tАарон\tАвва\tАвель");
    // Every line holds the two markers, the count and at most three headings.
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t n = Fields(line).size();
        EXPECT_TRUE(n >= 3 && n <= 6) << line;
    }
}

// A source in UTF-8: the selection counts its characters, as the text is loaded.
TEST(SuggestCli, CountsTheCharactersOfASourceInUtf8) {
    test::TempDir dir;
    std::string text;
    for (const char* h : {"Авва", "Агарь", "Ад", "Адам", "Азот"})
        text += std::string("<p><b>") + h + "</b> слово о нём.</p>\r\n";
    const std::filesystem::path source = dir / "utf8.htm";
    Spit(source, text);  // the fixture's own UTF-8
    const std::string cp1251 = W(text);
    const size_t from = cp1251.find(W("<p><b>Ад<"));
    const size_t to = cp1251.find("<p><b>", from + 1);
    const auto run = test::RunCli({"suggest", source.string(), "--from",
                                   std::to_string(from) + ":" + std::to_string(to - from)},
                                  dir.Path());
    ASSERT_EQ(run.rc, 0) << run.err;
    EXPECT_EQ(FirstLine(run.out), "<p><b>\t</b>\t5\tАвва\tАгарь\tАд");
}

// Markers with a line end, a tab and a backslash come out escaped, and a line's two markers
// given to the build find as many articles as the line says (the first output type, whose
// articles the count of a line is).
TEST(SuggestCli, ALineGoesBackToTheBuild) {
    test::TempDir dir;
    std::string text;
    for (const char* h : {"again", "against", "age", "agent", "ago", "agree"})
        text += std::string("\r\n\r\n") + h + "\t\\/pron/\r\n" + W("перевод, слово");
    const std::filesystem::path source = dir / "words.htm";
    Spit(source, text);
    const size_t from = text.find("agent");
    const size_t to = text.find("\r\n\r\n", from);
    const auto run = test::RunCli({"suggest", source.string(), "--from",
                                   std::to_string(from) + ":" + std::to_string(to - from)},
                                  dir.Path());
    ASSERT_EQ(run.rc, 0) << run.err;
    const std::vector<std::string> f = Fields(FirstLine(run.out));
    ASSERT_GE(f.size(), 4u) << run.out;
    EXPECT_EQ(f[0], "\\r\\n\\r\\n");
    EXPECT_EQ(f[1], "\\t\\\\/");
    EXPECT_EQ(f[2], "6");
    EXPECT_EQ(std::vector<std::string>(f.begin() + 3, f.end()),
              (std::vector<std::string>{"again", "against", "age"}));

    const auto build = test::RunCli({"build", source.string(), "--name", "W", "--start", f[0],
                                     "--end", f[1], "--type", "bible"},
                                    dir.Path());
    ASSERT_EQ(build.rc, 0) << build.err;
    EXPECT_NE(build.out.find("Статей: 6"), std::string::npos) << build.out;
}

// A preface before the first article makes its heading a paragraph: the line shows a hundred
// characters of it.
TEST(SuggestCli, ALongHeadingIsCutInTheLine) {
    test::TempDir dir;
    std::string text = "\r\n\r\n" + std::string(150, 'x');
    for (const char* h : {"again", "against", "age", "agent", "ago", "agree"})
        text += std::string("\r\n\r\n") + h + " /pron/\r\n" + W("перевод, слово");
    const std::filesystem::path source = dir / "words.htm";
    Spit(source, text);
    const size_t from = text.find("agent");
    const auto run = test::RunCli(
        {"suggest", source.string(), "--from",
         std::to_string(from) + ":" + std::to_string(text.find("\r\n\r\n", from) - from)},
        dir.Path());
    ASSERT_EQ(run.rc, 0) << run.err;
    const std::vector<std::string> f = Fields(FirstLine(run.out));
    ASSERT_GE(f.size(), 4u) << run.out;
    EXPECT_EQ(f[0], "\\r\\n\\r\\n");
    EXPECT_EQ(f[1], " /");
    EXPECT_EQ(f[3], std::string(100, 'x') + "…");
}

TEST(SuggestCli, RefusesASelectionItCannotUse) {
    test::TempDir dir;
    const std::filesystem::path source = dir / "s.htm";
    Spit(source, "<p><b>A</b> x</p>\r\n<p><b>B</b> y</p>\r\n");
    struct Case {
        const char* what;
        std::string from;
        int rc;
        std::string err;
    } cases[] = {
        {"no length", "3", 2, "--from: ожидается НАЧАЛО:ДЛИНА"},
        {"an empty selection", "0:0", 2, "--from: ожидается НАЧАЛО:ДЛИНА"},
        {"past the end", "30:20", 2, "выходит за пределы текста (38 символов)"},
        {"no article found again", "0:2", 2, "не нашлось признаков"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto run = test::RunCli({"suggest", source.string(), "--from", c.from}, dir.Path());
        EXPECT_EQ(run.rc, c.rc);
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace dravik
