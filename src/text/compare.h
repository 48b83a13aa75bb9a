// Case tables, the two comparisons, and the find and replace-all primitives every part of the
// program uses on Windows-1251 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dravik {

// Exact: bytes equal. Text: equal after folding letter case (Latin and every Cyrillic letter of
// the code page).
enum class Compare { Exact, Text };

unsigned char ToUpperByte(unsigned char c);
unsigned char ToLowerByte(unsigned char c);
// The 256 bytes of ToLowerByte, for loops that fold every byte.
const unsigned char* LowerTable();

std::string UpperCase(std::string text);
std::string LowerCase(std::string text);
// The first character of the text and every character after a separator (blank, tab, LF, CR,
// VT, FF, NUL) upper case, every other letter lower case.
std::string WordCapitals(std::string text);

// Position of the first occurrence of `what` at or after `from`, or npos. An empty `what` is
// never found.
size_t Find(std::string_view text, std::string_view what, Compare cmp, size_t from = 0);

// Every occurrence of `find`, left to right, without overlap; inserted text is not searched
// again; an empty `find` changes nothing. Returns the number of replacements.
size_t ReplaceAllInPlace(std::string& text, std::string_view find, std::string_view with,
                         Compare cmp = Compare::Exact);
std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with,
                       Compare cmp = Compare::Exact, size_t* count = nullptr);
// One replacement of every occurrence, as ReplaceAllInPlace makes it, for tables of them.
struct TextRule {
    std::string_view find;
    std::string_view with;
    Compare cmp = Compare::Exact;
};

// Occurrences that ReplaceAll would replace.
size_t CountAll(std::string_view text, std::string_view find, Compare cmp);

inline bool StartsWith(std::string_view text, std::string_view prefix, Compare cmp) {
    return text.size() >= prefix.size() && Find(text.substr(0, prefix.size()), prefix, cmp) == 0;
}

}  // namespace dravik
