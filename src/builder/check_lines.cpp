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

namespace {

// Runs work(share) for each of `shares` shares, share 0 on the calling thread; the first error
// comes out once all have ended.
template <typename Work>
void OnThreads(size_t shares, const Work& work) {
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
}

uint64_t HashOf(std::string_view trimmed) {
    return trimmed.empty() ? 0 : std::hash<std::string_view>{}(trimmed) | 1;
}

}  // namespace

// The duplicate headings of `headings` (blanks at their ends left out, empty ones skipped):
// one line naming how many and the first few. `utf8` turns a heading into UTF-8. Many headings
// are hashed on up to `threads` threads.
//
// What is kept costs 8 bytes a heading, whatever the headings: their hashes are sorted (each
// share of them on a thread, the shares then read together in order) to find the hashes met
// more than once; only the headings of those are then compared as text, which tells a repeated
// heading from two of the same hash.
void SayDuplicates(std::vector<std::string>& lines, size_t n, const HeadingAt& heading,
                   const std::function<std::string(std::string_view)>& utf8, int threads) {
    const size_t shares = n < kHeadingsForThreads ? 1
                                                  : std::clamp<size_t>(static_cast<size_t>(threads),
                                                                       1, kDuplicateThreads);
    const auto from = [&](size_t share) { return n * share / shares; };
    // 1. The hashes met twice or more.
    std::vector<uint64_t> repeated;
    {
        std::vector<uint64_t> hashes(n);
        OnThreads(shares, [&](size_t share) {
            for (size_t at = from(share); at < from(share + 1); ++at)
                hashes[at] = HashOf(Trimmed(heading(at)));
            std::sort(hashes.begin() + static_cast<std::ptrdiff_t>(from(share)),
                      hashes.begin() + static_cast<std::ptrdiff_t>(from(share + 1)));
        });
        // The hashes met more than once, of each share of their values on a thread of its own:
        // the sorted shares' stretches of those values read together, the least first.
        std::vector<std::vector<uint64_t>> found(shares);
        OnThreads(shares, [&](size_t part) {
            const auto bound = [&](size_t p) {
                return static_cast<uint64_t>(p) * (std::numeric_limits<uint64_t>::max() / shares);
            };
            const uint64_t lo = bound(part), hi = bound(part + 1);
            const bool last = part + 1 == shares;
            using Cursor = std::pair<uint64_t, size_t>;  // a hash and the share it is read from
            std::vector<size_t> next(shares), end(shares);
            std::vector<Cursor> heap;
            for (size_t share = 0; share < shares; ++share) {
                const auto b = hashes.begin() + static_cast<std::ptrdiff_t>(from(share));
                const auto e = hashes.begin() + static_cast<std::ptrdiff_t>(from(share + 1));
                next[share] = static_cast<size_t>(std::lower_bound(b, e, lo) - hashes.begin());
                end[share] =
                    static_cast<size_t>((last ? e : std::lower_bound(b, e, hi)) - hashes.begin());
                if (next[share] < end[share]) heap.emplace_back(hashes[next[share]], share);
            }
            const auto later = [](const Cursor& x, const Cursor& y) { return x > y; };
            std::make_heap(heap.begin(), heap.end(), later);
            uint64_t at = 0;
            size_t times = 0;
            while (!heap.empty()) {
                std::pop_heap(heap.begin(), heap.end(), later);
                const auto [h, share] = heap.back();
                heap.pop_back();
                if (++next[share] < end[share]) {
                    heap.emplace_back(hashes[next[share]], share);
                    std::push_heap(heap.begin(), heap.end(), later);
                }
                if (times == 0 || h != at) {
                    at = h;
                    times = 0;
                }
                if (h != 0 && ++times == 2) found[part].push_back(h);
            }
        });
        for (std::vector<uint64_t>& f : found) {
            repeated.insert(repeated.end(), f.begin(), f.end());
            std::vector<uint64_t>().swap(f);
        }
    }
    if (repeated.empty()) return;
    // 2. The headings of those hashes, compared as text.
    std::vector<std::vector<std::pair<uint64_t, size_t>>> met(shares);
    OnThreads(shares, [&](size_t share) {
        for (size_t at = from(share); at < from(share + 1); ++at) {
            const uint64_t h = HashOf(Trimmed(heading(at)));
            if (h != 0 && std::binary_search(repeated.begin(), repeated.end(), h))
                met[share].emplace_back(h, at);
        }
    });
    std::vector<uint64_t>().swap(repeated);
    std::vector<std::pair<uint64_t, size_t>> all;
    for (auto& m : met) {
        all.insert(all.end(), m.begin(), m.end());
        std::vector<std::pair<uint64_t, size_t>>().swap(m);
    }
    std::sort(all.begin(), all.end());  // by hash, then in the headings' order
    long distinct = 0, articles = 0;
    std::vector<size_t> first;  // where the first few met twice were met the second time
    auto note = [&](size_t second, size_t count) {
        ++distinct;
        articles += static_cast<long>(count);
        first.push_back(second);
        std::sort(first.begin(), first.end());
        if (first.size() > kDuplicatesShown) first.pop_back();
    };
    for (size_t i = 0; i < all.size();) {
        size_t end = i + 1;
        while (end < all.size() && all[end].first == all[i].first) ++end;
        // Headings of one hash, in their order: split by text, each group in its order.
        const auto textOf = [&](size_t k) { return Trimmed(heading(all[k].second)); };
        bool same = true;
        for (size_t k = i + 1; k < end && same; ++k) same = textOf(k) == textOf(i);
        if (!same)
            std::stable_sort(all.begin() + static_cast<std::ptrdiff_t>(i),
                             all.begin() + static_cast<std::ptrdiff_t>(end),
                             [&](const auto& x, const auto& y) {
                                 return Trimmed(heading(x.second)) < Trimmed(heading(y.second));
                             });
        for (size_t g = i; g < end;) {
            size_t to = g + 1;
            while (to < end && textOf(to) == textOf(g)) ++to;
            if (to - g >= 2) note(all[g + 1].second, to - g);
            g = to;
        }
        i = end;
    }
    if (distinct == 0) return;
    std::string line = "Повторяющихся заголовков: " + std::to_string(distinct) +
                       " (статей с ними: " + std::to_string(articles) + "), например: ";
    for (size_t i = 0; i < first.size(); ++i)
        line += (i ? ", " : "") + Shown(utf8(Trimmed(heading(first[i]))));
    lines.push_back(std::move(line));
}

void SayDuplicates(std::vector<std::string>& lines, const std::vector<std::string>& headings,
                   const std::function<std::string(std::string_view)>& utf8, int threads) {
    SayDuplicates(
        lines, headings.size(), [&](size_t i) { return std::string_view(headings[i]); }, utf8,
        threads);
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
