#include <gtest/gtest.h>

#include "builder/output_types.h"
#include "builder/roads.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::W;

const std::string S(kStartPlaceholder), E(kEndPlaceholder);

TEST(MarkArticles, SeparatorsByType) {
    struct Case {
        int type;
        std::string want;
    } cases[] = {
        {Table, S + W("Аарон\t брат Моисея")},
        {Csv, S + W("Аарон\",\" брат Моисея")},
        {Dsl, S + W("Аарон<br>     брат Моисея")},
    };
    for (const Case& c : cases) {
        test::RecordingProgress progress;
        std::string text = S + W("Аарон") + E + W(" брат Моисея");
        EXPECT_EQ(MarkArticles(text, c.type, 100, progress), 1);
        EXPECT_EQ(text, c.want);
        // q is the 1-based position of the separator in the text as it stands.
        EXPECT_EQ(progress.fractions, std::vector<double>{13 / 100.0});
    }
}

TEST(MarkArticles, EdgeCases) {
    struct Case {
        std::string in, out;
        long count;
    } cases[] = {
        {"no marks", "no marks", 0},
        {"x" + S + "open", "x" + S + "open", 0},  // no end placeholder after it
        {E + "pre" + S + "h" + E + "b" + E, E + "pre" + S + "h\tb" + E, 1},
        {S + "a" + S + "b" + E + "c" + S + "d" + E, S + "a" + S + "b\tc" + S + "d\t", 2},
        {S + "h1" + E + S + "h2" + E, S + "h1\t" + S + "h2\t", 2},
    };
    for (const Case& c : cases) {
        test::RecordingProgress progress;
        std::string text = c.in;
        EXPECT_EQ(MarkArticles(text, Table, text.size(), progress), c.count) << c.in;
        EXPECT_EQ(text, c.out);
    }
}

// The replacements made in place, forward (a separator no longer than the placeholder) and
// from the end (a longer one, DSL's), against one replacement after another made on a copy:
// the same text, count and fractions, with placeholders at the ends, side by side and unclosed.
TEST(MarkArticles, InPlaceOnEveryRoadAsOneByOne) {
    const std::string cases[] = {
        S + "h" + E,
        E + S + E + E,
        "lead " + S + "a" + E + " b " + S + S + "c" + E + E + " tail " + S + "open",
        S + E + S + E + S + E,
        W("Ж") + S + std::string(300, 'x') + E + std::string(5, 'y') + S + "z" + E + "end",
        "{%@%@%{%#%#%}" + S + "{%#%#" + E + "%}",
    };
    for (const int type : {Table, Csv, Dsl})
        for (const std::string& in : cases) {
            const std::string_view sep = OutputOf(type).headingSeparator;
            std::string want = in;
            std::vector<double> wantFractions;
            long wantCount = 0;
            for (size_t from = 0;;) {
                const size_t p = want.find(S, from);
                if (p == std::string::npos) break;
                const size_t q = want.find(E, p);
                if (q == std::string::npos) break;
                want.replace(q, E.size(), sep);
                wantFractions.push_back(static_cast<double>(q + 1) / 1000.0);
                from = q + sep.size();
                ++wantCount;
            }
            test::RecordingProgress progress;
            std::string text = in;
            EXPECT_EQ(MarkArticles(text, type, 1000, progress), wantCount) << in;
            EXPECT_EQ(text, want) << "type " << type;
            EXPECT_EQ(progress.fractions, wantFractions) << in;
        }
}

TEST(IndexHeadings, HeadingsAndOffsets) {
    test::RecordingProgress progress;
    std::string piece = W("<p><b>Авва.</b> отец<p><b>Ад,-</b> место<p><b>Бе\r\nтель</b>");
    IndexedPiece r = IndexHeadings(piece, "<p><b>", "</b>", 1000, progress);
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.entries, W("\r\nАвва \r\n1000\r\nАд \r\n1020\r\nБе тель \r\n1040"));
    EXPECT_EQ(progress.fractions.size(), 3u);
    EXPECT_DOUBLE_EQ(progress.fractions[0], 12.0 / piece.size());
}

TEST(IndexHeadings, CleanUpOfTheHeadingEnd) {
    struct Case {
        const char* heading;
        const char* cleaned;
    } cases[] = {
        {"Ад,-", "Ад"},
        {"Ад-,", "Ад-"},
        {"Ад, -", "Ад, "},
        {"Ад..", "Ад."},
        {"<i>Авва</i>", "<i>Авва</i>"},
        {"-", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        test::RecordingProgress progress;
        IndexedPiece r = IndexHeadings("[" + W(c.heading) + "]", "[", "]", 0, progress);
        EXPECT_EQ(r.entries, "\r\n" + W(c.cleaned) + " \r\n0") << c.heading;
    }
}

TEST(IndexHeadings, MarkersComparedWithCaseAndScanAlwaysMovesOn) {
    test::RecordingProgress progress;
    EXPECT_EQ(IndexHeadings("<p>a</b>", "<P>", "</b>", 0, progress).count, 0);
    EXPECT_EQ(IndexHeadings("<p>never closed", "<p>", "</b>", 0, progress).count, 0);
    // Equal markers: each one closes an empty heading at its own place.
    IndexedPiece same = IndexHeadings("#a#b", "#", "#", 0, progress);
    EXPECT_EQ(same.count, 2);
    EXPECT_EQ(same.entries, "\r\n \r\n0\r\n \r\n2");
    // An end marker that begins with the start marker.
    IndexedPiece prefix = IndexHeadings("<b>x<b>y", "<b>", "<b>x", 0, progress);
    EXPECT_EQ(prefix.count, 1);
}

}  // namespace
}  // namespace dravik
