// The replace command over Unicode text agrees with the Windows-1251 one wherever both apply.
#include "replace/unicode_replace.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "text/encoding.h"

namespace dravik {
namespace {
using test::W;

// The default Encoding serves as Windows-1251 here. The decoded result is dereferenced unchecked,
// so the bytes passed in must be decodable.
std::u32string Wide(const std::string& cp1251) {
    return *DecodeText(cp1251, Encoding{});
}

// The wanted text comes from ExpandCodes itself, so this proves agreement between the two and not
// that either is right. Both boxes are tried because "^&" differs: "^^p^&" gives a caret and a
// line end in the find box, and an "F" after them in the replace box.
TEST(UnicodeReplace, CodesExpandAsInTheWindows1251Boxes) {
    const std::string clipboard = W("буфер");
    const std::string raws[] = {
        "a^pb^Lc^td^C", "^65\\^x", "^200\\^",    "^1000\\^",   "^0\\^",    "^65 no end",
        "^^p^&",        "^ ^",     W("Я^P^&^^"), "^ 66.5 \\^", "^&H41\\^",
    };
    for (const std::string& raw : raws) {
        for (CodeBox box : {kFindBox, kReplaceBox}) {
            const std::string want = ExpandCodes(raw, box, "F", clipboard);
            EXPECT_EQ(ExpandCodesUnicode(Wide(raw), box, U"F", Wide(clipboard)), Wide(want))
                << raw << " box " << box;
        }
    }
    // A code stands for the Windows-1251 character, not for U+00xx.
    EXPECT_EQ(ExpandCodesUnicode(U"^192\\^^185\\^", kFindBox, U"", U""), U"А№");
}

TEST(UnicodeReplace, RegionsAndCaseAsTheWindows1251Command) {
    const std::string text = W("Дом дом ДОМ\r\nдОм домик");
    const ReplaceMode modes[] = {ReplaceMode::Everywhere, ReplaceMode::Below, ReplaceMode::Above,
                                 ReplaceMode::InSelection, ReplaceMode::OutsideSelection};
    // The text has 22 characters. [5, 14) starts inside one word and ends inside another; {2, 100}
    // runs past the end and {30, 2} starts beyond it, where the Unicode side gets the raw numbers
    // and must still agree.
    const std::pair<size_t, size_t> selections[] = {{0, 0}, {4, 3}, {5, 9}, {2, 100}, {30, 2}};
    for (ReplaceMode mode : modes) {
        for (const auto& [start, length] : selections) {
            for (bool matchCase : {false, true}) {
                MemoryView view(text);
                view.SetSelStart(start);
                view.SetSelLength(length);
                const Replacement r{W("дом"), W("кот!"),
                                    matchCase ? Compare::Exact : Compare::Text};
                const int64_t count = ReplaceInView(view, mode, r);
                // ReplaceUnicode changes its text in place, so each round needs a fresh copy.
                std::u32string wide = Wide(text);
                EXPECT_EQ(ReplaceUnicode(wide, U"дом", U"кот!", matchCase, mode, start, length),
                          count);
                EXPECT_EQ(wide, Wide(view.Str()))
                    << ModeText(mode) << " " << start << ":" << length << " case " << matchCase;
            }
        }
    }
    // Beyond the code page: Greek capitals and the final sigma fold to the same letters.
    std::u32string greek = U"ΣΊΣΥΦΟΣ σίσυφος σίσυφοσ";
    // The one-byte command cannot hold these letters, so the wanted values are written out.
    EXPECT_EQ(ReplaceUnicode(greek, U"σίσυφοσ", U"x", false, ReplaceMode::Everywhere, 0, 0), 3);
    EXPECT_EQ(greek, U"x x x");
}

}  // namespace
}  // namespace dravik
