#include <gtest/gtest.h>

#include "builder/roads.h"
#include "references.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::W;

const std::string S(kStartPlaceholder), E(kEndPlaceholder);

BuildRequest Request(int type, const std::string& end = "</b>") {
    BuildRequest r;
    r.name = W("Словарь");
    r.startMarker = "<p><b>";
    r.endMarker = end;
    r.outputType = type;
    return r;
}

TEST(FinishOutput, TableLayout) {
    std::string marked = "<body>" + S + W("Аарон\t брат\r\nМоисея") + S + W("Авва\t отец");
    EXPECT_EQ(FinishOutput(marked, Request(Table), 0),
              W("Словарь\r\n<body>\r\nАарон\t брат Моисея\r\nАвва\t отец"));
    // Later pieces get no name line; an article cut by the piece boundary is the preamble.
    EXPECT_EQ(FinishOutput(W("ец.") + S + W("Ад\tм"), Request(Table), 1), W("ец.\r\nАд\tм"));
}

TEST(FinishOutput, CsvLayout) {
    std::string marked = S + W("Аарон\",\" брат Моисея<br>ещё") + S + W("Авва\",\" отец");
    EXPECT_EQ(FinishOutput(marked, Request(Csv), 0),
              W("Словарь\r\n\"\"\r\n\"Аарон\",\" брат Моисея|ещё\"\r\n\"Авва\",\" отец\""));
    EXPECT_EQ(FinishOutput("tail" + S + "h\",\"b", Request(Csv), 2), "tail\"\r\n\"h\",\"b\"");
    // Before the last piece the last row stays open: the next piece goes on with its text.
    EXPECT_EQ(FinishOutput("a" + S + "h\",\"b", Request(Csv), 1, false), "a\"\r\n\"h\",\"b");
    // A blank before a row's closing quote goes.
    EXPECT_EQ(FinishOutput("a " + S + "h\",\"b", Request(Csv), 1), "a\"\r\n\"h\",\"b\"");
}

TEST(FinishOutput, DslLayout) {
    std::string marked = S + W("Аарон<br>     брат Моисея") + S + W("Авва<br>     отец");
    EXPECT_EQ(FinishOutput(marked, Request(Dsl), 0),
              W("#NAME \"Словарь\"\r\n#INDEX_LANGUAGE \"Russian\"\r\n"
                "#CONTENTS_LANGUAGE \"Russian\"\r\n#SOURCE_CODE_PAGE \"Cyrillic\"\r\n"
                "\r\nАарон\r\n     брат Моисея\r\nАвва\r\n     отец"));
    BuildRequest r = Request(Dsl);
    r.name = "a\r\nb";
    r.indexLanguage = "English";
    EXPECT_EQ(FinishOutput("x", r, 0).substr(0, 39),
              "#NAME \"a  b\"\r\n#INDEX_LANGUAGE \"English\"");
    EXPECT_EQ(FinishOutput("x", r, 1), "x");
}

TEST(FinishOutput, NameLineOnlyWhenTheNameIsMissing) {
    EXPECT_EQ(FinishOutput(W("<title>Словарь</title>"), Request(Table), 0),
              W("<title>Словарь</title>"));
    EXPECT_EQ(FinishOutput("", Request(Table), 0), W("Словарь\r\n"));
}

TEST(FinishOutput, LeftoverEndPlaceholders) {
    struct Case {
        std::string end, want;
    } cases[] = {
        {" - ", "a - b"},    // comes back as itself (its blanks then halved)
        {"</b>", "a b"},     // markup: one blank
        {"\"x\"", "a x b"},  // quotes become blanks
    };
    for (const Case& c : cases)
        EXPECT_EQ(FinishOutput("a" + E + "b", Request(Table, c.end), 1), c.want) << c.end;
}

TEST(FinishOutput, LineEndsAndBlankRuns) {
    EXPECT_EQ(FinishOutput("a\r\nb\rc\nd", Request(Table), 1), "a b c d");
    // n blanks become n/2 rounded up.
    EXPECT_EQ(FinishOutput("1 2  3   4    5         9", Request(Table), 1), "1 2 3  4  5     9");
    EXPECT_EQ(FinishOutput("a \r\n" + S + "b", Request(Table), 1), "a \r\nb");
}

}  // namespace
}  // namespace dravik
