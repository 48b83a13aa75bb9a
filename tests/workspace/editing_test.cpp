#include "workspace/editing.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace dravik {
namespace {
using test::W;

TEST(Fram, FramesAndUnframes) {
    struct Case {
        std::string sel, otkr, zakr, want;
    } cases[] = {
        {"word", "b", "*", "<b>word</b>"},
        {"abc", "{", "}", "{abc}"},
        {"abc", "\x93", "\x94",
         "\x93"
         "abc\x94"},
        {"", "p", "*", "<p></p>"},
        {"<i></i>", "i", "*", "<i><i></i></i>"},  // exactly as long as the frame: framed again
        {"<b>word</b>", "b", "*", "word"},        // a second Ctrl+B takes the frame away
        {"<B>word</b>", "b", "*", "word"},
        {"<b>a<b>b</b>c", "b", "*", "abc"},  // no closing text at the end: both texts go
        {"{x}", "{", "}", "x"},
        {"B", "B", "*", "<B>B</B>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Fram(c.sel, c.otkr, c.zakr), c.want) << c.sel;
}

TEST(BibleLink, Table) {
    struct Case {
        std::string sel, target;
    } cases[] = {
        {"1 Кор 13:4", "1Кор 13. 4"},
        {"Ин. 3:16", "Ин. 3. 16"},
        {"2 Цар. 5:6", "2Цар. 5. 6"},
        {"1 Тим 1:1; 2 Фес 2:2; 1 Пар 3:3", "1Тим 1. 1; 2Фес 2. 2; 1Пар 3. 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BibleLink(W(c.sel)), "<A Href=\"" + W(c.target) + "\">" + W(c.sel) + "</A>");
    EXPECT_FALSE(BibleLink("ab"));
}

TEST(InsertTag, PairedUnpairedAndCaret) {
    struct Case {
        std::string answer, sel, text;
        size_t back;
    } cases[] = {
        {"font color=red", W("слово"), W("<font color=red>слово</font>"), 4 + 3 + 5 + 1},
        {"td", "", "<td></td>", 5},
        {"hr>", "x", "<hr>x", 0},
        {"a   href=x  ", "s", "<a href=x>s</a>", 6},
        {" b", "s", "< b>s</ b>", 7},  // a blank at the first character is part of the name
    };
    for (const Case& c : cases) {
        TagInsertion t = InsertTag(c.answer, c.sel);
        EXPECT_EQ(t.text, c.text) << c.answer;
        EXPECT_EQ(t.caretBack, c.back) << c.answer;
    }
}

}  // namespace
}  // namespace dravik
