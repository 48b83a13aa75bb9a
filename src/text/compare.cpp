#include "text/compare.h"

#include <array>
#include <cstring>
#include <vector>

namespace dravik {
namespace {

struct CaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
    CaseTables() {
        for (int i = 0; i < 256; ++i) upper[i] = lower[i] = static_cast<unsigned char>(i);
        auto pair = [this](int up, int low) {
            upper[low] = static_cast<unsigned char>(up);
            lower[up] = static_cast<unsigned char>(low);
        };
        for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
        for (int c = 0xC0; c <= 0xDF; ++c) pair(c, c + 32);  // А-Я / а-я
        // Ё and the letters of the other Cyrillic alphabets that the code page holds.
        static constexpr int kPairs[][2] = {{0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C},
                                            {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2},
                                            {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA},
                                            {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
        for (auto& p : kPairs) pair(p[0], p[1]);
    }
};

const CaseTables& Tables() {
    static const CaseTables tables;
    return tables;
}

inline unsigned char Fold(const CaseTables& t, char c) {
    return t.lower[static_cast<unsigned char>(c)];
}

// Knuth-Morris-Pratt, over folded bytes when `fold`: linear in the text whatever the pattern, for
// the searches whose quick scans below have compared too much.
size_t FindLinear(std::string_view text, std::string_view what, size_t from, bool fold) {
    const CaseTables& t = Tables();
    auto f = [&](char c) { return fold ? static_cast<char>(Fold(t, c)) : c; };
    const size_t n = what.size();
    std::string p(n, '\0');
    for (size_t k = 0; k < n; ++k) p[k] = f(what[k]);
    // border[k]: the length of the longest proper border of p[0..k].
    std::vector<size_t> border(n, 0);
    for (size_t k = 1, b = 0; k < n; ++k) {
        while (b > 0 && p[k] != p[b]) b = border[b - 1];
        if (p[k] == p[b]) ++b;
        border[k] = b;
    }
    for (size_t i = from, j = 0; i < text.size(); ++i) {
        const char c = f(text[i]);
        while (j > 0 && c != p[j]) j = border[j - 1];
        if (c == p[j] && ++j == n) return i + 1 - n;
    }
    return std::string_view::npos;
}

// The bytes a quick scan may compare, beyond what it has passed over, before the search goes
// over to a linear one: enough that ordinary patterns never do.
size_t CompareBudget(size_t passed, size_t n) {
    return 2 * passed + 4 * n + 256;
}

size_t FindText(std::string_view text, std::string_view what, size_t from) {
    const CaseTables& t = Tables();
    const size_t n = what.size();
    if (n > text.size() || from > text.size() - n) return std::string_view::npos;
    // Anchor the scan on a byte that has no other case, so memchr can do the walking.
    size_t anchor = n;
    for (size_t j = 0; j < n; ++j) {
        unsigned char c = what[j];
        if (t.upper[c] == c && t.lower[c] == c) {
            anchor = j;
            break;
        }
    }
    size_t compared = 0;  // bytes compared by the failed tries
    auto matchesAt = [&](size_t pos) {
        for (size_t k = 0; k < n; ++k) {
            if (Fold(t, text[pos + k]) != Fold(t, what[k])) {
                compared += k + 1;
                return false;
            }
        }
        return true;
    };
    const size_t last = text.size() - n;
    if (anchor < n) {
        const char* base = text.data();
        const char a = what[anchor];
        size_t pos = from;
        while (pos <= last) {
            const void* hit = std::memchr(base + pos + anchor, a, last - pos + 1);
            if (!hit) break;
            size_t start = static_cast<const char*>(hit) - base - anchor;
            if (matchesAt(start)) return start;
            pos = start + 1;
            if (compared > CompareBudget(pos - from, n)) return FindLinear(text, what, pos, true);
        }
        return std::string_view::npos;
    }
    const unsigned char first = Fold(t, what[0]);
    for (size_t pos = from; pos <= last; ++pos) {
        if (Fold(t, text[pos]) == first && matchesAt(pos)) return pos;
        if (compared > CompareBudget(pos + 1 - from, n))
            return FindLinear(text, what, pos + 1, true);
    }
    return std::string_view::npos;
}

// memchr on the pattern's least common byte, then a compare. A library memmem prepares tables
// on every call, which costs more than the search when matches are close together, as the
// builder's patterns are.
size_t FindExact(std::string_view text, std::string_view what, size_t from) {
    const size_t n = what.size();
    const char* base = text.data();
    if (n == 1) {
        const void* hit = std::memchr(base + from, what[0], text.size() - from);
        return hit ? static_cast<const char*>(hit) - base : std::string_view::npos;
    }
    size_t anchor = n;
    for (size_t j = 0; j < n; ++j) {
        unsigned char c = what[j];
        const bool common = c == ' ' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c >= 0xC0;
        if (!common) {
            anchor = j;
            break;
        }
    }
    if (anchor == n) {
        // Only common bytes (two blanks, a word): hopping from one to the next would stop at
        // every few characters, where the library's search compares several at once.
        const void* hit = memmem(base + from, text.size() - from, what.data(), n);
        return hit ? static_cast<const char*>(hit) - base : std::string_view::npos;
    }
    const size_t last = text.size() - n;
    const char a = what[anchor];
    size_t pos = from;
    size_t compared = 0;
    while (pos <= last) {
        const void* hit = std::memchr(base + pos + anchor, a, last - pos + 1);
        if (!hit) break;
        size_t start = static_cast<const char*>(hit) - base - anchor;
        if (std::memcmp(base + start, what.data(), n) == 0) return start;
        pos = start + 1;
        // Each compare may have read the whole pattern, which only matters for a long one.
        if (n > 32 && (compared += n) > CompareBudget(pos - from, n))
            return FindLinear(text, what, pos, false);
    }
    return std::string_view::npos;
}

}  // namespace

unsigned char ToUpperByte(unsigned char c) {
    return Tables().upper[c];
}
unsigned char ToLowerByte(unsigned char c) {
    return Tables().lower[c];
}
const unsigned char* LowerTable() {
    return Tables().lower.data();
}

std::string UpperCase(std::string text) {
    const auto& up = Tables().upper;
    for (char& c : text) c = static_cast<char>(up[static_cast<unsigned char>(c)]);
    return text;
}

std::string LowerCase(std::string text) {
    const auto& low = Tables().lower;
    for (char& c : text) c = static_cast<char>(low[static_cast<unsigned char>(c)]);
    return text;
}

std::string WordCapitals(std::string text) {
    const CaseTables& t = Tables();
    bool wordStart = true;
    for (char& ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        ch = static_cast<char>(wordStart ? t.upper[c] : t.lower[c]);
        wordStart =
            c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\0';
    }
    return text;
}

size_t Find(std::string_view text, std::string_view what, Compare cmp, size_t from) {
    if (what.empty() || from > text.size() || what.size() > text.size() - from)
        return std::string_view::npos;
    if (cmp == Compare::Text) return FindText(text, what, from);
    return FindExact(text, what, from);
}

size_t CountAll(std::string_view text, std::string_view find, Compare cmp) {
    size_t count = 0;
    for (size_t pos = Find(text, find, cmp); pos != std::string_view::npos;
         pos = Find(text, find, cmp, pos + find.size()))
        ++count;
    return count;
}

size_t ReplaceAllInPlace(std::string& text, std::string_view find, std::string_view with,
                         Compare cmp) {
    size_t pos = Find(text, find, cmp);
    if (pos == std::string_view::npos) return 0;
    size_t count = 0;
    if (with.size() <= find.size()) {
        // The output never overtakes the input, so the text is rewritten where it stands.
        // `with` may point into `text` only in callers that never do that; copy it to be safe.
        const std::string repl(with);
        char* data = text.data();
        size_t write = pos;
        size_t read = pos;
        while (pos != std::string_view::npos) {
            if (pos > read) {
                std::memmove(data + write, data + read, pos - read);
                write += pos - read;
            }
            // Bytes into the middle of a std::string, which keeps its own terminator.
            // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
            std::memcpy(data + write, repl.data(), repl.size());
            write += repl.size();
            read = pos + find.size();
            ++count;
            pos = Find(text, find, cmp, read);
        }
        std::memmove(data + write, data + read, text.size() - read);
        write += text.size() - read;
        text.resize(write);
        return count;
    }
    // A growing replacement is built in a buffer kept from call to call (the old text's
    // buffer is kept in its place), so that the passes over pieces do not map fresh memory
    // each time.
    thread_local std::string scratch;
    std::string& out = scratch;
    out.clear();
    out.reserve(text.size() + (with.size() - find.size()) * 16);
    size_t read = 0;
    while (pos != std::string_view::npos) {
        out.append(text, read, pos - read);
        out.append(with);
        read = pos + find.size();
        ++count;
        pos = Find(text, find, cmp, read);
    }
    out.append(text, read, std::string::npos);
    text.swap(out);
    if (out.capacity() > (8u << 20)) std::string().swap(out);  // keep no large text alive
    return count;
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view with,
                       Compare cmp, size_t* count) {
    std::string out(text);
    size_t n = ReplaceAllInPlace(out, find, with, cmp);
    if (count) *count = n;
    return out;
}

}  // namespace dravik
