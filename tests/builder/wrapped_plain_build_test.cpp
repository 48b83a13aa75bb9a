// A plain-text source wrapped at a fixed width on the Unicode road: its articles' paragraphs are
// one line each, whatever the pieces and the parts it is read in, and keepLines reads every line
// as it stands.
#include <gtest/gtest.h>

#include <algorithm>

#include "builder/build_check.h"
#include "builder/unicode_road.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::Slurp;
using test::W;

// Eight articles "*heading:" with two paragraphs wrapped at 50 columns behind two blanks, a list
// and an indented block.
std::string Source() {
    // Each article holds three breaks made by the wrap: two in the English paragraph and one in
    // the Russian. The full lines are 50 columns with their two blanks; the Russian one stops at
    // 48, since "выпей" would take it to 54. The list items and the indented block are lines of
    // their own: after "enough", at column 42, "and" would still have fitted.
    std::string text;
    for (int k = 0; k < 8; ++k) {
        text += "*слово " + std::to_string(k) + ":\r\n";
        text +=
            "  the quick brown fox jumps over the lazy dog then\r\n"
            "  a slow grey cat watches it from the warm sill of\r\n"
            "  an old window.\r\n\r\n"
            "  съешь же ещё этих мягких французских булок, да\r\n"
            "  выпей чаю; и ещё раз съешь этих мягких булок.\r\n"
            "  - one item\r\n"
            "  - another\r\n"
            "      an indented line that is long enough\r\n"
            "      and its next line\r\n";
    }
    // In Windows-1251 a Cyrillic letter is one byte, so a line's length in bytes is its width in
    // columns, and a cut at any byte leaves letters whole.
    return W(text);
}

// The text of one article as the table writes it: "\\n" is a backslash and an "n", standing for a
// line break that stays. A joined line loses its break and its two leading blanks and gets one
// blank instead; the first line of a paragraph keeps its indent, and the blank line between
// paragraphs stays as two breaks.
const std::string kArticle =
    "  the quick brown fox jumps over the lazy dog then a slow grey cat watches it from the "
    "warm sill of an old window.\\n\\n  съешь же ещё этих мягких французских булок, да выпей "
    "чаю; и ещё раз съешь этих мягких булок.\\n  - one item\\n  - another\\n      an indented "
    "line that is long enough\\n      and its next line";

class WrappedPlainBuild : public ::testing::Test {
  protected:
    // The parts of the request the tests share. The caller must still set viewText, and the source
    // is given only in memory: "s.txt" on the disk is the table that the build writes.
    UnicodeBuildRequest Request() {
        UnicodeBuildRequest r;
        r.writerOutput = &UnicodeOutputAt(UnicodeOutputRow("table"));
        r.name = "Словарь";
        r.startMarker = "*";
        r.endMarker = ":";
        r.srcName = "s.txt";
        r.srcFolder = dir.Path();
        return r;
    }
    // The output goes to the first folder and the pieces to the second, so that the two do not
    // mix.
    test::TempDir dir, win;
    test::RecordingProgress progress;
};

TEST_F(WrappedPlainBuild, ParagraphsAreOneLineAcrossThePieces) {
    const std::string source = Source();
    std::string want;
    for (int k = 0; k < 8; ++k) want += "слово " + std::to_string(k) + "\t" + kArticle + "\n";
    // The whole size makes one piece. Pieces of 7 bytes cut each wrapped line several times, 50 is
    // the width without the line's "\r\n", so the cuts drift along the lines, and 333 holds
    // several lines. The same table is wanted each time.
    for (size_t size : {source.size(), size_t{7}, size_t{50}, size_t{333}}) {
        PieceStore store(win.Path(), size);
        const int pieces = store.Split(source);
        UnicodeBuildRequest r = Request();
        const std::string view = pieces > 1 ? store.LoadPiece(1) : source;
        r.viewText = view;
        // A source of one piece goes in as viewText alone. With more, the request points to the
        // store, which has to live until the check below is done with the request.
        if (pieces > 1) {
            r.store = &store;
            r.pieceCount = pieces;
        }
        const UnicodeBuildResult result = BuildUnicode(r, progress);
        ASSERT_TRUE(test::SameBytes(Slurp(dir / "s.txt"), want)) << "pieces of " << size;
        // Two joins in the first paragraph and one in the second, in eight articles: 24, the
        // number that the check's line gives below.
        EXPECT_EQ(result.scan.joinedLines, 8u * 3);
        EXPECT_EQ(result.wrap.width, 50u);
        const std::vector<std::string> lines = CheckUnicodeBuild(r, result);
        // The search is for a whole line equal to this one, so a change in the width, the count or
        // the wording fails here.
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "Строк простого текста, перенесённых по ширине 50 знаков, соединено в "
                            "абзацы: 24 (строки как есть: --keep-lines, «Простой текст: не "
                            "соединять перенесённые строки»)"),
                  lines.end());
    }
}

TEST_F(WrappedPlainBuild, KeepLinesReadsEveryLineAsItStands) {
    const std::string source = Source();
    UnicodeBuildRequest r = Request();
    r.viewText = source;
    r.keepLines = true;
    const UnicodeBuildResult result = BuildUnicode(r, progress);
    EXPECT_EQ(result.scan.joinedLines, 0u);
    // With the lines kept, no wrap is in force in the result, and the check below has no joined
    // lines to tell of.
    EXPECT_FALSE(result.wrap.On());
    const std::string table = Slurp(dir / "s.txt");
    // The breaks that the joined reading drops, after "then" and after "sill of", are in the table
    // here with the two blanks that follow them.
    EXPECT_NE(table.find("слово 0\t  the quick brown fox jumps over the lazy dog then\\n  a slow "
                         "grey cat watches it from the warm sill of\\n  an old window.\\n\\n"),
              std::string::npos)
        << table;
    for (const std::string& line : CheckUnicodeBuild(r, result))
        EXPECT_EQ(line.find("соединено в абзацы"), std::string::npos) << line;
}

// An HTML source is read as a browser shows it: no wrap is looked for.
TEST_F(WrappedPlainBuild, AnHtmlSourceIsNotJoined) {
    UnicodeBuildRequest r = Request();
    r.srcName = "s.htm";
    r.startMarker = W("<p><b>");
    r.endMarker = W("</b>");
    // The <pre> begins on a new line and keeps its own line break, which gives the two "\\n" in
    // the table's one row.
    const std::string html = W("<body><p><b>a</b> x<pre>one\r\ntwo</pre></body>");
    r.viewText = html;
    const UnicodeBuildResult result = BuildUnicode(r, progress);
    EXPECT_FALSE(result.wrap.On());
    EXPECT_EQ(Slurp(dir / "s.txt"), "a\tx\\none\\ntwo\n");
}

}  // namespace
}  // namespace dravik
