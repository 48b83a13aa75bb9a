#include "builder/check_lines.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "builder/output_types.h"
#include "builder/piece_passes.h"
#include "builder/piece_pool.h"
#include "builder/roads.h"
#include "text/codepage.h"
#include "text/compare.h"

#include "builder/build_check.h"

namespace dravik::check {

std::string_view Trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A heading named in a line (UTF-8), cut at a character boundary when long.
std::string Shown(std::string_view utf8) {
    if (utf8.size() <= kShownBytes) return "«" + std::string(utf8) + "»";
    size_t cut = kShownBytes;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
    return "«" + std::string(utf8.substr(0, cut)) + "…»";
}

// A tag: "<" and a letter, "/" or "!", and a ">" behind it.
bool HoldsMarkup(std::string_view heading) {
    for (size_t lt = heading.find('<'); lt != std::string_view::npos;
         lt = heading.find('<', lt + 1)) {
        if (lt + 1 >= heading.size()) break;
        const auto c = static_cast<unsigned char>(heading[lt + 1]);
        if ((std::isalpha(c) || c == '/' || c == '!') && heading.find('>', lt) != heading.npos)
            return true;
    }
    return false;
}

void Say(std::vector<std::string>& lines, const char* what, long n) {
    if (n > 0) lines.push_back(what + std::to_string(n));
}

// Counts the headings whose hash `share` of `shares` takes, in a table of open addressing: a
// slot holds a heading's hash, the place of its first time in `headings` (plus one; 0 for an
// empty slot) and its count, so that nothing is allocated per heading. `hashes` are those of the
// headings with their blanks at the ends left out, 0 for a blank one.
DuplicateShare CountDuplicates(const std::vector<std::string>& headings,
                               const std::vector<uint64_t>& hashes, size_t share, size_t shares) {
    struct Seen {
        uint64_t hash = 0;
        uint32_t at = 0;
        uint32_t count = 0;
    };
    size_t size = 64;
    while (size < 2 * headings.size() / shares) size *= 2;
    std::vector<Seen> seen(size);
    size_t used = 0;
    auto grow = [&] {
        std::vector<Seen> more(2 * size);
        for (const Seen& s : seen) {
            if (s.at == 0) continue;
            size_t i = static_cast<size_t>(s.hash) & (2 * size - 1);
            while (more[i].at != 0) i = (i + 1) & (2 * size - 1);
            more[i] = s;
        }
        seen.swap(more);
        size *= 2;
    };
    DuplicateShare d;
    for (size_t at = 0; at < headings.size(); ++at) {
        const uint64_t hash = hashes[at];
        if (hash == 0 || (hash >> 48) % shares != share) continue;
        if (2 * (used + 1) > size) grow();
        const std::string_view t = Trimmed(headings[at]);
        size_t i = static_cast<size_t>(hash) & (size - 1);
        for (;; i = (i + 1) & (size - 1)) {
            if (seen[i].at == 0) {
                seen[i] = {hash, static_cast<uint32_t>(at + 1), 0};
                ++used;
                break;
            }
            if (seen[i].hash == hash && Trimmed(headings[seen[i].at - 1]) == t) break;
        }
        const size_t n = ++seen[i].count;
        if (n == 2) {
            ++d.distinct;
            d.articles += 2;
            if (d.first.size() < kDuplicatesShown) d.first.push_back(at);
        } else if (n > 2) {
            ++d.articles;
        }
    }
    return d;
}

// The duplicate headings of `headings` (blanks at their ends left out, empty ones skipped):
// one line naming how many and the first few. `utf8` turns a heading into UTF-8. Many headings
// are hashed and counted on up to `threads` threads, each counting a share of the hashes.
void SayDuplicates(std::vector<std::string>& lines, const std::vector<std::string>& headings,
                   const std::function<std::string(std::string_view)>& utf8, int threads) {
    const size_t n = headings.size();
    const size_t shares = n < kHeadingsForThreads ? 1
                                                  : std::clamp<size_t>(static_cast<size_t>(threads),
                                                                       1, kDuplicateThreads);
    std::vector<uint64_t> hashes(n);
    std::vector<DuplicateShare> counted(shares);
    auto run = [&](size_t share) {
        for (size_t at = n * share / shares; at < n * (share + 1) / shares; ++at) {
            const std::string_view t = Trimmed(headings[at]);
            hashes[at] = t.empty() ? 0 : std::hash<std::string_view>{}(t) | 1;
        }
    };
    auto count = [&](size_t share) {
        counted[share] = CountDuplicates(headings, hashes, share, shares);
    };
    auto onThreads = [&](const auto& work) {
        std::vector<std::exception_ptr> errors(shares);
        auto guarded = [&](size_t share) {
            try {
                work(share);
            } catch (...) {
                errors[share] = std::current_exception();
            }
        };
        std::vector<std::thread> threads;
        for (size_t share = 1; share < shares; ++share) threads.emplace_back(guarded, share);
        guarded(0);
        for (std::thread& t : threads) t.join();
        for (const std::exception_ptr& e : errors)
            if (e) std::rethrow_exception(e);
    };
    onThreads(run);
    onThreads(count);
    long distinct = 0, articles = 0;
    std::vector<size_t> first;
    for (const DuplicateShare& d : counted) {
        distinct += d.distinct;
        articles += d.articles;
        first.insert(first.end(), d.first.begin(), d.first.end());
    }
    if (distinct == 0) return;
    std::sort(first.begin(), first.end());
    first.resize(std::min(first.size(), kDuplicatesShown));
    std::string line = "Повторяющихся заголовков: " + std::to_string(distinct) +
                       " (статей с ними: " + std::to_string(articles) + "), например: ";
    for (size_t i = 0; i < first.size(); ++i)
        line += (i ? ", " : "") + Shown(utf8(Trimmed(headings[first[i]])));
    lines.push_back(std::move(line));
}

// Numeric character references "&#N;" and "&#xH;" in `text`.
long NumericReferences(std::string_view text) {
    long n = 0;
    for (size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
        size_t p = at + 2;
        const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
        if (hex) ++p;
        const size_t digits = p;
        while (p < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[p])) != 0
                                       : std::isdigit(static_cast<unsigned char>(text[p])) != 0))
            ++p;
        if (p > digits && p < text.size() && text[p] == ';') ++n;
    }
    return n;
}

// The piece cuts of `text` (the offsets where a piece begins) that fall inside a heading: no
// marker is cut, the last start marker of the piece before has no end marker behind it, and the
// piece after holds an end marker before its first start marker. The build loses such an article
// as it loses one whose marker a cut splits.
long HeadingsCut(std::string_view text, const std::vector<size_t>& cuts, std::string_view start,
                 std::string_view end, Compare cmp) {
    constexpr size_t none = std::string_view::npos;
    long n = 0;
    for (size_t k = 0; k < cuts.size(); ++k) {
        const size_t c = cuts[k];
        const size_t from = k > 0 ? cuts[k - 1] : 0;
        const size_t to = k + 1 < cuts.size() ? cuts[k + 1] : text.size();
        auto cutThrough = [&](std::string_view marker) {
            if (marker.size() < 2) return false;
            const size_t a = c >= marker.size() - 1 ? c - (marker.size() - 1) : 0;
            const size_t b = std::min(text.size(), c + marker.size() - 1);
            return Find(text.substr(a, b - a), marker, cmp) != none;
        };
        if (start.empty() || end.empty() || cutThrough(start) || cutThrough(end)) continue;
        const std::string_view before = text.substr(from, c - from);
        const std::string_view after = text.substr(c, to - c);
        size_t last = none;
        for (size_t s = Find(before, start, cmp); s != none; s = Find(before, start, cmp, s + 1))
            last = s;
        if (last == none || Find(before, end, cmp, last) != none) continue;
        const size_t closes = Find(after, end, cmp);
        const size_t opens = Find(after, start, cmp);
        if (closes != none && (opens == none || closes < opens)) ++n;
    }
    return n;
}

Compare MarkerCompare(const BuildRequest& request) {
    return request.outputType == BibleDictionary ? Compare::Exact : Compare::Text;
}

}  // namespace dravik::check
