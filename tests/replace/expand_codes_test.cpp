#include <gtest/gtest.h>

#include "replace/replace_engine.h"
#include "test_support.h"

namespace dravik {
namespace {
using test::W;

TEST(ExpandCodes, Table) {
    struct Case {
        std::string raw;
        CodeBox box;
        std::string find, clipboard, want;
    } cases[] = {
        // Paragraph, line break, tab and clipboard, either case.
        {"a^pb^Pc", kFindBox, "", "", "a\r\nb\r\nc"},
        {"^l^L^t^T", kFindBox, "", "", "\n\n\t\t"},
        {"<^c|^C>", kFindBox, "", "xy", "<xy|xy>"},
        {"<^c>", kFindBox, "", "", "<>"},
        // The clipboard comes in after the tabs are expanded and before the character codes.
        {"^c", kFindBox, "", "^t^65", "^tA"},
        {"^p^p", kFindBox, "", "", "\r\n\r\n"},
        // Character codes: the number after the caret, up to "\^"; without it the rest goes.
        {"^169", kReplaceBox, "", "", "\xA9"},
        {"^169\\^ 2004", kReplaceBox, "", "", "\xA9 2004"},
        {"^169abc", kReplaceBox, "", "", "\xA9"},
        {"a^65\\^b^66\\^z", kReplaceBox, "", "", "aAbBz"},
        // The "^c" of "\\^c" is the clipboard's, expanded first: no "\\^" is left.
        {"^66\\^c", kReplaceBox, "", "", "B"},
        {"^65x^66\\^y", kReplaceBox, "", "", "Ay"},  // all before the next "\^" goes
        // Blanks, tabs and line feeds are skipped also between digits; a CR is not.
        {"^169 2004", kReplaceBox, "", "", "^169 2004"},
        {"^ 7", kReplaceBox, "", "", "\x07"},
        {"^6\t5\\^", kReplaceBox, "", "", "A"},
        {"^6^l5\\^", kReplaceBox, "", "", "A"},
        {"^6^p5", kReplaceBox, "", "", "\x06"},
        // Only 1 to 255, rounded halves to even; otherwise the caret is an ordinary character.
        {"^0", kReplaceBox, "", "", "^0"},
        {"^300", kReplaceBox, "", "", "^300"},
        {"^99999", kReplaceBox, "", "", "^99999"},
        {"^-65", kReplaceBox, "", "", "^-65"},
        {"^0.5", kReplaceBox, "", "", "^0.5"},
        {"^0.6\\^", kReplaceBox, "", "", "\x01"},
        {"^65.5\\^", kReplaceBox, "", "", "B"},
        {"^66.5\\^", kReplaceBox, "", "", "B"},
        {"^254.5\\^", kReplaceBox, "", "", "\xFE"},
        {"^255.5", kReplaceBox, "", "", "^255.5"},
        {"^1e2\\^", kReplaceBox, "", "", "d"},
        // &H and &O in either case; "^&He" is the hexadecimal number 14.
        {"^&h41\\^x", kReplaceBox, "", "", "Ax"},
        {"^&O101\\^", kReplaceBox, "", "", "A"},
        {"^&o101\\^", kReplaceBox, "", "", "A"},
        {"^&Hello", kReplaceBox, "ab", "", "\x0E"},
        {"^&ello", kReplaceBox, "ab", "", "abello"},
        // The found text: nothing in the find box, the expanded find text in the replace box.
        {"x^&y", kFindBox, "", "", "xy"},
        {"^&", kFindBox, "", "", ""},
        {"[^&]", kReplaceBox, "ab", "", "[ab]"},
        {"^&^&", kReplaceBox, "\r\n", "", "\r\n\r\n"},
        {"^^&", kReplaceBox, "ab", "", "^ab"},  // "^&" before "^^"
        // Carets.
        {"^^", kFindBox, "", "", "^"},
        {"^^p", kFindBox, "", "", "^\r\n"},  // "^p" before "^^"
        {"^^^^", kFindBox, "", "", "^^"},
        {"^", kFindBox, "", "", "^"},
        {"", kReplaceBox, "ab", "", ""},
        {W("Дом^tдом"), kFindBox, "", "", W("Дом\tдом")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandCodes(c.raw, c.box, c.find, c.clipboard), c.want)
            << ::testing::PrintToString(c.raw) << " box " << c.box;
}

}  // namespace
}  // namespace dravik
