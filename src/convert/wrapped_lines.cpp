#include "convert/wrapped_lines.h"

#include <algorithm>
#include <array>
#include <vector>

#include "text/compare.h"

namespace dravik {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A letter of Windows-1251 that has a small form of its own.
bool IsCapital(char c) {
    const auto b = static_cast<unsigned char>(c);
    return ToLowerByte(b) != b;
}

// The length of a "&#N;" at `i` of `s`, 0 when none stands there.
size_t ReferenceAt(std::string_view s, size_t i) {
    if (s.compare(i, 2, "&#") != 0) return 0;
    size_t k = i + 2;
    while (k < s.size() && k - i < 10 && IsDigit(s[k])) ++k;
    return k > i + 2 && k < s.size() && s[k] == ';' ? k + 1 - i : 0;
}

// Characters of `s`, a "&#N;" one.
size_t Characters(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) {
        const size_t reference = ReferenceAt(s, i);
        i += reference ? reference : 1;
    }
    return n;
}

size_t IndentOf(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && IsBlank(line[n])) ++n;
    return n;
}

std::string_view TrimEnd(std::string_view line) {
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    return line;
}

// A list item begins `text` (a line's text behind its indent): a bullet, or a number or a
// letter with "." or ")", then a blank.
bool BeginsListItem(std::string_view text) {
    auto blankAt = [&](size_t i) { return i < text.size() && IsBlank(text[i]); };
    if (text.empty()) return false;
    const auto b = static_cast<unsigned char>(text[0]);
    // - * + and the bullets of Windows-1251: • (0x95), – (0x96), — (0x97), · (0xB7)
    if ((b == '-' || b == '*' || b == '+' || b == 0x95 || b == 0x96 || b == 0x97 || b == 0xB7) &&
        blankAt(1))
        return true;
    size_t digits = 0;
    while (digits < text.size() && digits < 3 && IsDigit(text[digits])) ++digits;
    if (digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')') &&
        blankAt(digits + 1))
        return true;
    return text.size() > 1 && text[1] == ')' && blankAt(2) && ToUpperByte(b) != ToLowerByte(b);
}

// The line's last character ends a sentence: . ! ? (closing quotes and brackets behind it
// aside).
bool EndsSentence(std::string_view line) {
    while (!line.empty()) {
        const auto b = static_cast<unsigned char>(line.back());
        // " ' ) ] » ” ’
        if (b == '"' || b == '\'' || b == ')' || b == ']' || b == 0xBB || b == 0x94 || b == 0x92) {
            line.remove_suffix(1);
            continue;
        }
        return b == '.' || b == '!' || b == '?';
    }
    return false;
}

// The usual long-line length is taken only from this many non-blank lines on.
constexpr size_t kFewestLines = 20;
// Nor below this length: shorter lines are lists of words, not wrapped paragraphs.
constexpr size_t kNarrowest = 30;
// Longer lines are counted at this length: none of them is of the usual one.
constexpr size_t kWidest = 400;

}  // namespace

LineWrap FindLineWrap(std::string_view sample) {
    std::array<size_t, kWidest + 1> lengths{};
    std::vector<size_t> indentOfLine;  // the indent of each line, with its length
    std::vector<size_t> lengthOfLine;
    size_t lines = 0;
    for (size_t begin = 0; begin < sample.size();) {
        size_t end = begin;
        while (end < sample.size() && sample[end] != '\r' && sample[end] != '\n') ++end;
        const std::string_view line = TrimEnd(sample.substr(begin, end - begin));
        // A line cut by the end of the sample is not counted.
        if (!line.empty() && IndentOf(line) < line.size() && end < sample.size()) {
            const size_t n = std::min(Characters(line), kWidest);
            ++lengths[n];
            ++lines;
            indentOfLine.push_back(IndentOf(line));
            lengthOfLine.push_back(n);
        }
        begin = end + (sample.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    if (lines < kFewestLines) return {};
    // The length the longest twentieth of the lines reach, and on while the next lengths are
    // still about as common (a wrap's lengths thin out below it, not above).
    size_t width = 0;
    for (size_t shorter = 0; width < kWidest; ++width) {
        shorter += lengths[width];
        if (shorter * 20 >= lines * 19) break;
    }
    const size_t reach = width + width / 10;
    while (width < std::min(reach, kWidest - 1) && lengths[width + 1] * 8 >= lengths[width])
        ++width;
    if (width < kNarrowest || width >= kWidest) return {};
    // A wrap: many lines within a tenth below the width, next to none a tenth above it.
    size_t below = 0, above = 0;
    for (size_t n = width - width / 10; n <= width; ++n) below += lengths[n];
    for (size_t n = width + 1; n <= std::min(width + width / 10, kWidest); ++n) above += lengths[n];
    if (below * 3 < lines || above * 10 > below) return {};
    // The paragraphs' indent: the most common one of the lines near the width.
    std::array<size_t, 17> indents{};
    for (size_t k = 0; k < lengthOfLine.size(); ++k)
        if (lengthOfLine[k] + width / 8 >= width && lengthOfLine[k] <= width)
            ++indents[std::min(indentOfLine[k], indents.size() - 1)];
    const size_t indent =
        static_cast<size_t>(std::max_element(indents.begin(), indents.end() - 1) - indents.begin());
    return {width, indent};
}

bool IsWrap(const LineWrap& wrap, std::string_view line, std::string_view next,
            bool firstOfParagraph) {
    if (!wrap.On()) return false;
    line = TrimEnd(line);
    const size_t indent = IndentOf(line);
    if (indent == line.size()) return false;
    if (indent != wrap.indent &&
        !(firstOfParagraph && indent > wrap.indent && indent <= wrap.indent + 8))
        return false;
    // The next line's indent and first word, looked at no further than the width.
    const std::string_view ahead = next.substr(0, wrap.width + 1);
    size_t at = 0;
    while (at < ahead.size() && ahead[at] == ' ') ++at;
    if (at != wrap.indent || at == ahead.size()) return false;
    const char first = ahead[at];
    if (first == '\t' || first == '\r' || first == '\n') return false;
    const std::string_view text = ahead.substr(at);
    if (BeginsListItem(text)) return false;
    if (line.back() == ':') return false;
    size_t word = 0;
    while (word < text.size() && !IsBlank(text[word]) && text[word] != '\r' && text[word] != '\n')
        ++word;
    const size_t length = Characters(line);
    if (length > wrap.width + 2 || length * 2 < wrap.width) return false;
    if (length + 1 + Characters(text.substr(0, word)) > wrap.width) return true;
    return length + wrap.width / 8 >= wrap.width && (!IsCapital(first) || !EndsSentence(line));
}

std::string_view WrapJoint(std::string_view line) {
    if (line.empty() || IsBlank(line.back())) return {};
    if (line.size() >= 2 && line.back() == '-') {
        const auto b = static_cast<unsigned char>(line[line.size() - 2]);
        if (ToUpperByte(b) != ToLowerByte(b)) return {};  // a letter before the hyphen
    }
    return " ";
}

bool WrapJoiner::Join(std::string_view text, size_t lineEnd, size_t& next, char*& w) {
    const std::string_view line = text.substr(lineBegin_, lineEnd - lineBegin_);
    const size_t nextBegin = next;
    lineBegin_ = nextBegin;
    if (!IsWrap(wrap_, line, text.substr(nextBegin), firstOfParagraph_)) {
        firstOfParagraph_ = TrimEnd(line).empty();
        return false;
    }
    firstOfParagraph_ = false;
    for (char c : WrapJoint(line)) *w++ = c;
    while (next < text.size() && text[next] == ' ') ++next;
    return true;
}

}  // namespace dravik
