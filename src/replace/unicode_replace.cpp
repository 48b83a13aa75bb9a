/*
 * Expands the special codes of a find or replace box and replaces text by region, over UTF-32
 * strings. Both jobs run through ReplaceIn, a left-to-right scan that is handed its case folding
 * as a function: ASCII only for the codes, FoldCase for the text. ExpandCodesUnicode is a chain of
 * passes, each over the output of the one before, so their order is part of the result.
 */
#include "replace/unicode_replace.h"

#include <algorithm>
#include <cmath>

#include "text/codepage.h"
#include "text/encoding.h"
#include "text/number.h"

namespace dravik {
namespace {

char32_t AsciiLower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// `at` must not be past the end of `text`, or the subtraction wraps and the length check lets
// everything through.
bool MatchesAt(std::u32string_view text, size_t at, std::u32string_view what, bool fold,
               char32_t (*f)(char32_t)) {
    if (what.size() > text.size() - at) return false;
    for (size_t k = 0; k < what.size(); ++k) {
        if (fold ? f(text[at + k]) != f(what[k]) : text[at + k] != what[k]) return false;
    }
    return true;
}

// Replace-all over a region; inserted text is not searched again.
std::u32string ReplaceIn(std::u32string_view text, std::u32string_view find,
                         std::u32string_view with, bool fold, char32_t (*f)(char32_t),
                         int64_t& count) {
    std::u32string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // An empty `find` would match everywhere and advance nothing, so the loop would not end;
        // the text is copied unchanged instead.
        if (!find.empty() && MatchesAt(text, i, find, fold, f)) {
            out += with;
            i += find.size();
            ++count;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::u32string ReplaceCode(std::u32string_view text, std::u32string_view code,
                           std::u32string_view with, bool fold) {
    int64_t count = 0;
    return ReplaceIn(text, code, with, fold, AsciiLower, count);
}

// "^" and a number from 1 to 255, as the replace dialog reads it, up to the next "\^".
std::u32string ExpandCharacterCodes(std::u32string_view text) {
    std::u32string r;
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == U'^') {
            // The number is read from the ASCII characters that follow; any other stops it.
            std::string tail;
            // A character past ASCII becomes 7F rather than being cut to its low byte, which could
            // pass for a digit: U+0431 would turn into 31, the digit 1.
            for (size_t k = pos + 1; k < text.size() && tail.size() < 256; ++k)
                tail.push_back(text[k] < 0x80 ? static_cast<char>(text[k]) : '\x7F');
            const double code = std::nearbyint(ReadNumber(tail));
            // The range is checked after rounding, so 255.4 still counts as 255. Outside it the
            // caret is copied as an ordinary character.
            if (code >= 1 && code <= 255) {
                r.push_back(Cp1251ToUnicode(static_cast<unsigned char>(code)));
                // "^65\^B" gives "AB": the scan goes on after the closing "\^". With no closing
                // mark the expansion ends here and the rest of the text is not copied.
                const size_t end = text.find(U"\\^", pos + 1);
                if (end == std::u32string_view::npos) break;
                pos = end + 2;
                continue;
            }
        }
        r.push_back(text[pos]);
        ++pos;
    }
    return r;
}

}  // namespace

std::u32string ExpandCodesUnicode(std::u32string_view raw, CodeBox box, std::u32string_view find,
                                  std::u32string_view clipboard) {
    std::u32string t(raw);
    t = ReplaceCode(t, U"^p", U"\r\n", true);
    t = ReplaceCode(t, U"^l", U"\n", true);
    t = ReplaceCode(t, U"^t", U"\t", true);
    t = ReplaceCode(t, U"^c", clipboard, true);
    t = ExpandCharacterCodes(t);
    // In the find box there is no find text to refer to, so the code is removed there.
    t = ReplaceCode(t, U"^&", box == kFindBox ? std::u32string_view() : find, false);
    // Last, so that a caret made here is not taken for the start of another code.
    return ReplaceCode(t, U"^^", U"^", false);
}

int64_t ReplaceUnicode(std::u32string& text, std::u32string_view find, std::u32string_view with,
                       bool matchCase, ReplaceMode mode, size_t start, size_t length) {
    const size_t n = text.size();
    const size_t s = std::min(start, n);
    // Clamping the length to what is left, not the sum, avoids overflow for a huge length. In a
    // text of 4 characters, start 10 gives s = e = 4.
    const size_t e = s + std::min(length, n - s);
    int64_t count = 0;
    // The scan sees only the cut-out region, so a match cannot reach over its edge. The result is
    // a separate string, finished before `text` changes under the view.
    auto region = [&](size_t from, size_t to) {
        const std::u32string replaced = ReplaceIn(std::u32string_view(text).substr(from, to - from),
                                                  find, with, !matchCase, FoldCase, count);
        text.replace(from, to - from, replaced);
    };
    switch (mode) {
        // Below runs from the selection's start and Above to its end, so both include the
        // selection itself.
        case ReplaceMode::Below:
            region(s, n);
            break;
        case ReplaceMode::Above:
            region(0, e);
            break;
        case ReplaceMode::InSelection:
            region(s, e);
            break;
        case ReplaceMode::OutsideSelection:
            region(e, n);  // after the selection first, so that the offsets before it hold
            region(0, s);
            break;
        case ReplaceMode::Everywhere:
        case ReplaceMode::AllPieces:
            region(0, n);
            break;
    }
    return count;
}

}  // namespace dravik
