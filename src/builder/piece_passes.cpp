#include "builder/piece_passes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define DRAVIK_CLASS_SCAN 1
#endif

#include "builder/output_types.h"
#include "builder/roads.h"
#include "convert/html_to_text.h"
#include "convert/strip_markup.h"

namespace dravik {

// The clusters a chain keeps, per thread: the short ones, each in the place its bytes' hash
// gives it (a later one with the same place takes it over). Each entry names the chain that made
// it, so that a table taken over by another chain is not emptied first: the entries of the one
// before are simply not its own. An entry holds the cluster and its result in bytes of its own,
// so that a table, once made, takes no memory for what it keeps: a result that does not fit
// beside its cluster is made again each time.
struct KeptClusters {
    static constexpr size_t kBytes = 62;  // the cluster's and its result's: entries of 72 bytes
    struct Entry {
        uint64_t chain = 0;  // none
        uint8_t clusterLength = 0, madeLength = 0;
        char bytes[kBytes];  // the cluster, then its result
        std::string_view Cluster() const { return {bytes, clusterLength}; }
        std::string_view Made() const { return {bytes + clusterLength, madeLength}; }
    };
    uint64_t owner = 0;
    uint64_t used = 0;  // when it was last taken
    std::unique_ptr<Entry[]> entries;
    std::string made;  // a cluster's result as it is made, kept or not
};

namespace {

// A chain is made as the plain sequence when its finds hold more different bytes than this:
// then most of a text would be clusters.
constexpr int kMostFindBytes = 96;
// Nor when a find is longer than this: the scan compares each find where it may begin, which for
// a long find that nearly matches everywhere (a marker of thousands of "a") would take the
// length of the find at every byte; the plain search is linear there.
constexpr size_t kLongestFind = 64;
// The scan for the places where a find may begin compares sixteen bytes at a time with each of
// the bytes a find can begin with, when there are no more of them than this (and all their
// patterns fit).
constexpr size_t kMostScanBytes = RuleChain::kMostScanBytes;
constexpr size_t kPatterns = RuleChain::kPatterns;
// A first byte is taken with its second when it can have no more different seconds than this.
constexpr size_t kMostSeconds = 3;

constexpr size_t kKeptClusterLength = 64;
constexpr int kKeptBits = 12;
constexpr int kKeptSlots = 8;
constexpr size_t kKeptEntries = size_t{1} << kKeptBits;
static_assert(KeptClusters::kBytes < 256);  // the lengths fit a byte
static_assert(sizeof(KeptClusters::Entry) == 72);

// A few slots, so that the chains of one build, used in turn on a thread, each keep their own;
// a chain that finds none of its own takes the one used longest ago.
KeptClusters& KeptFor(uint64_t id) {
    thread_local KeptClusters slots[kKeptSlots];
    thread_local uint64_t clock = 0;
    KeptClusters* oldest = &slots[0];
    for (KeptClusters& k : slots) {
        if (k.owner == id) {
            k.used = ++clock;
            return k;
        }
        if (k.used < oldest->used) oldest = &k;
    }
    oldest->owner = id;
    oldest->used = ++clock;
    if (!oldest->entries) oldest->entries = std::make_unique<KeptClusters::Entry[]>(kKeptEntries);
    return *oldest;
}

// Eight bytes at a time: a cluster is mostly one or two words.
size_t PlaceOf(std::string_view s) {
    uint64_t h = 14695981039346656037ull ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    // The last bytes: as the eight that end the cluster where it has them (a load of a fixed
    // size), else one by one.
    uint64_t w = 0;
    if (s.size() >= 8) {
        std::memcpy(&w, s.data() + s.size() - 8, 8);
    } else {
        for (size_t j = 0; j < s.size(); ++j)
            w |= static_cast<uint64_t>(static_cast<unsigned char>(s[j])) << (8 * j);
    }
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 32;
    return static_cast<size_t>((h * 0xBF58476D1CE4E5B9ull) >> (64 - kKeptBits));
}

// Two short texts hold the same bytes (a loop of our own: most clusters are a few bytes, for which
// a call costs more than the compare).
bool SameBytes(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.size() > 16) return std::memcmp(a.data(), b.data(), a.size()) == 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// A rule written out, to name a chain by: the lengths keep the parts apart. Appended in place,
// with no text made for a part.
void AppendRuleName(std::string& names, const RuleChain::Rule& r) {
    names.append(std::to_string(r.find.size())).append(":").append(r.find);
    names.append(std::to_string(r.with.size())).append(":").append(r.with);
    names.append(r.cmp == Compare::Text ? "t" : "e");
}

// The same number for the same rules, so that the chains made for each piece (and each build)
// of the same output and markers keep their clusters for each other.
// Only the last names are remembered (a window whose markers are typed letter by letter makes a
// new chain for each): the oldest is forgotten for each new one, and a chain made afterwards gets
// a new number, never an old one. Forgetting one name for each new one keeps the memory the same
// from one build to the next.
uint64_t ChainId(const std::string& names) {
    constexpr size_t kRemembered = 256;
    static std::mutex mutex;
    static std::map<std::string, uint64_t> ids;
    static std::array<std::map<std::string, uint64_t>::iterator, kRemembered> order;  // made
    static uint64_t next = 1;
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto it = ids.find(names); it != ids.end()) return it->second;
    // The slot of the name made kRemembered names ago, which goes now.
    auto& slot = order[(next - 1) % kRemembered];
    if (next > kRemembered) ids.erase(slot);
    slot = ids.emplace(names, next).first;
    return next++;
}

#if defined(DRAVIK_CLASS_SCAN)
bool ClassScan() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The first block of 32 places at or after `p` (while the three bytes of each lie before `end`)
// that holds a place of the classes, with its places as bits in `mask`; or the first place left
// for the byte-by-byte scan, with `mask` 0.
// The class bits of 32 bytes by the tables of their low and high half.
__attribute__((target("avx2"))) inline __m256i ClassesOf(__m256i v, __m256i lo, __m256i hi) {
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i low = _mm256_and_si256(v, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    return _mm256_and_si256(_mm256_shuffle_epi8(lo, low), _mm256_shuffle_epi8(hi, high));
}

__attribute__((target("avx2"))) inline __m256i Table(const unsigned char (&table)[16]) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table)));
}

// The first block of 32 places at or after `p` (while the three bytes of each lie before `end`)
// that holds a place of the classes, with its places as bits in `mask`; or the first place left
// for the byte-by-byte scan, with `mask` 0.
__attribute__((target("avx2"))) size_t NextOfClasses(const unsigned char* d, size_t p, size_t end,
                                                     const unsigned char (&classes)[3][2][16],
                                                     unsigned& mask) {
    const __m256i lo0 = Table(classes[0][0]), hi0 = Table(classes[0][1]);
    const __m256i lo1 = Table(classes[1][0]), hi1 = Table(classes[1][1]);
    const __m256i lo2 = Table(classes[2][0]), hi2 = Table(classes[2][1]);
    const __m256i zero = _mm256_setzero_si256();
    for (; p + 34 <= end; p += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + p + 1));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + p + 2));
        const __m256i hit =
            _mm256_and_si256(_mm256_and_si256(ClassesOf(a, lo0, hi0), ClassesOf(b, lo1, hi1)),
                             ClassesOf(c, lo2, hi2));
        mask = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hit, zero)));
        if (mask != 0) return p;
    }
    mask = 0;
    return p;
}
#endif

}  // namespace

RuleChain::RuleChain(std::vector<Rule> rules) {
    const unsigned char* low = LowerTable();
    // The bytes that compare equal to each byte as text: itself and its other case.
    static const std::vector<std::vector<unsigned char>> sameAs = [low] {
        std::vector<std::vector<unsigned char>> same(256);
        for (int b = 0; b < 256; ++b) same[low[b]].push_back(static_cast<unsigned char>(b));
        return same;
    }();
    static const std::array<unsigned char, 256> bytes = [] {
        std::array<unsigned char, 256> all{};
        for (int b = 0; b < 256; ++b) all[static_cast<size_t>(b)] = static_cast<unsigned char>(b);
        return all;
    }();
    auto variants = [&](const Rule& r, char f) {
        const auto c = static_cast<unsigned char>(f);
        return r.cmp == Compare::Text ? std::span<const unsigned char>(sameAs[low[c]])
                                      : std::span<const unsigned char>(&bytes[c], 1);
    };
    std::string names;  // the rules written out, to name the kept clusters by
    for (Rule& r : rules) {
        if (r.find.empty()) continue;  // an empty find changes nothing
        AppendRuleName(names, r);
        rules_.push_back(std::move(r));
    }
    for (size_t k = 0; k < rules_.size(); ++k) {
        const Rule& r = rules_[k];
        std::string folded = r.find;
        if (r.cmp == Compare::Text)
            for (char& c : folded) c = static_cast<char>(low[static_cast<unsigned char>(c)]);
        folded_.push_back(std::move(folded));
        for (char f : r.find)
            for (unsigned char c : variants(r, f)) inFind_[c] = true;
        const bool single = r.find.size() == 1;
        for (unsigned char c : variants(r, r.find[0])) {
            first_[c] = true;
            if (single) {
                single_[c] = true;
                continue;
            }
            for (unsigned char c2 : variants(r, r.find[1])) pairs_[(size_t{c} << 8) | c2] = true;
        }
    }
    int findBytes = 0;
    for (bool in : inFind_) findBytes += in ? 1 : 0;
    size_t longest = 0;
    for (const Rule& r : rules_) longest = std::max(longest, r.find.size());
    fused_ = findBytes <= kMostFindBytes && longest <= kLongestFind && rules_.size() < 65536;
    // A byte that begins finds of two bytes or more only, and few different second bytes, is
    // taken with its second byte; any other byte a find can begin with by itself.
    size_t patterns = 0;
    wide_ = true;
    for (int b = 0; b < 256 && wide_; ++b) {
        if (!first_[b]) continue;
        std::string seconds;
        for (int c = 0; c < 256 && !single_[b] && seconds.size() <= kMostSeconds; ++c)
            if (pairs_[(static_cast<size_t>(b) << 8) | static_cast<size_t>(c)])
                seconds.push_back(static_cast<char>(c));
        if (single_[b] || seconds.size() > kMostSeconds) seconds.clear();
        if (starts_.size() == kMostScanBytes || patterns + 1 + seconds.size() > kPatterns) {
            wide_ = false;
            break;
        }
        starts_.push_back({patterns, seconds.size()});
        std::memset(patterns_[patterns++], b, 16);
        for (char c : seconds) std::memset(patterns_[patterns++], c, 16);
    }
    // The rows of the first two bytes (row 0 is empty, for the bytes that begin no such find).
    {
        // Each rule at its row and second byte, in the order of the rules; then sorted by the
        // place, each place's rules in their order.
        std::vector<std::pair<uint32_t, uint16_t>> placed;
        uint16_t rows = 1;
        for (size_t k = 0; k < rules_.size(); ++k) {
            const Rule& r = rules_[k];
            if (r.find.size() < 2) continue;
            for (unsigned char c : variants(r, r.find[0])) {
                if (firstRow_[c] == 0) firstRow_[c] = rows++;
                for (unsigned char c2 : variants(r, r.find[1]))
                    placed.emplace_back(uint32_t{firstRow_[c]} * 256 + c2,
                                        static_cast<uint16_t>(k));
            }
        }
        pairFrom_.assign(size_t{rows} * 256 + 1, 0);
        for (const auto& [at, k] : placed) ++pairFrom_[at + 1];
        for (size_t i = 1; i < pairFrom_.size(); ++i) pairFrom_[i] += pairFrom_[i - 1];
        std::vector<uint32_t> next(pairFrom_.begin(), pairFrom_.end() - 1);
        pairRules_.resize(placed.size());
        for (const auto& [at, k] : placed) pairRules_[next[at]++] = k;
    }
    low_ = low;
    // The classes: the bytes a find can begin with, in turn, one class each while there are
    // eight or fewer, shared beyond that (a place the scan takes that begins no find costs a
    // look, no more).
    {
        std::bitset<256> seconds[8], thirds[8];
        bool anySecond[8] = {}, anyThird[8] = {};
        int next = 0;
        int classOf[256];
        for (int b = 0; b < 256; ++b) {
            classOf[b] = -1;
            if (!first_[b]) continue;
            classOf[b] = next;
            next = (next + 1) % 8;
        }
        for (size_t k = 0; k < rules_.size(); ++k) {
            const Rule& r = rules_[k];
            for (unsigned char c : variants(r, r.find[0])) {
                const int cl = classOf[c];
                const unsigned bit = 1u << cl;
                classes_[0][0][c & 15] |= static_cast<unsigned char>(bit);
                classes_[0][1][c >> 4] |= static_cast<unsigned char>(bit);
                if (r.find.size() < 2)
                    anySecond[cl] = true;
                else
                    for (unsigned char c2 : variants(r, r.find[1])) seconds[cl][c2] = true;
                if (r.find.size() < 3)
                    anyThird[cl] = true;
                else
                    for (unsigned char c3 : variants(r, r.find[2])) thirds[cl][c3] = true;
            }
        }
        auto fill = [this](int k, int cl, bool any, const std::bitset<256>& bytes) {
            const auto bit = static_cast<unsigned char>(1u << cl);
            for (int x = 0; x < 256; ++x) {
                if (!any && !bytes[static_cast<size_t>(x)]) continue;
                classes_[k][0][x & 15] |= bit;
                classes_[k][1][x >> 4] |= bit;
            }
        };
        for (int cl = 0; cl < 8; ++cl) {
            fill(1, cl, anySecond[cl], seconds[cl]);
            fill(2, cl, anyThird[cl], thirds[cl]);
        }
    }
    id_ = ChainId(names);
}

void RuleChain::ApplyPlain(std::string& text) const {
    for (const Rule& r : rules_) ReplaceAllInPlace(text, r.find, r.with, r.cmp);
}

bool RuleChain::MatchesAt(std::string_view text, size_t p, const Rule& r) const {
    const size_t n = r.find.size();
    if (n > text.size() - p) return false;
    const auto* t = reinterpret_cast<const unsigned char*>(text.data()) + p;
    const auto* f = reinterpret_cast<const unsigned char*>(r.find.data());
    // The finds are short: a loop of our own costs less than a call.
    if (r.cmp == Compare::Exact) {
        for (size_t j = 0; j < n; ++j)
            if (t[j] != f[j]) return false;
        return true;
    }
    const auto* folded = reinterpret_cast<const unsigned char*>(
        folded_[static_cast<size_t>(&r - rules_.data())].data());
    const unsigned char* low = low_;
    for (size_t j = 0; j < n; ++j)
        if (low[t[j]] != folded[j]) return false;
    return true;
}

size_t RuleChain::NextMatch(std::string_view text, size_t from, ScanBlock* block) const {
    const auto* d = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    // A find of one byte matches wherever its byte is; the longer ones are looked up by the
    // two bytes at the place.
    auto matchAt = [&](size_t p) {
        const unsigned char c = d[p];
        if (single_[c]) return true;
        if (p + 1 == n) return false;
        const size_t at = size_t{firstRow_[c]} * 256 + d[p + 1];
        for (uint32_t k = pairFrom_[at], end = pairFrom_[at + 1]; k < end; ++k)
            if (MatchesAt(text, p, rules_[pairRules_[k]])) return true;
        return false;
    };
    size_t p = from;
#if defined(DRAVIK_CLASS_SCAN)
    if (ClassScan()) {
        unsigned mask = 0;
        if (block && block->at != std::string_view::npos && block->at <= from &&
            from < block->at + 32) {
            mask = block->places & (~0u << (from - block->at));
            p = mask == 0 ? block->at + 32 : block->at;
        }
        for (;;) {
            if (mask == 0) {
                p = NextOfClasses(d, p, n, classes_, mask);
                if (mask == 0) break;
            }
            while (mask != 0) {
                const size_t at = p + static_cast<size_t>(__builtin_ctz(mask));
                mask &= mask - 1;
                if (matchAt(at)) {
                    if (block) *block = {p, mask};
                    return at;
                }
            }
            p += 32;
        }
        for (; p < n; ++p)
            if (first_[d[p]] && matchAt(p)) return p;
        return std::string_view::npos;
    }
#endif
#if defined(__SSE2__)
    // Sixteen places at a time: those that hold a byte a find can begin with (and a second
    // byte that can follow it, where the scan takes the two).
    if (wide_) {
        auto pattern = [this](size_t k) {
            return _mm_load_si128(reinterpret_cast<const __m128i*>(patterns_[k]));
        };
        for (; p + 17 <= n; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p + 1));
            __m128i hit = _mm_setzero_si128();
            for (const ScanStart& s : starts_) {
                __m128i here = _mm_cmpeq_epi8(v, pattern(s.pattern));
                if (s.seconds > 0) {
                    __m128i follows = _mm_cmpeq_epi8(next, pattern(s.pattern + 1));
                    for (size_t j = 2; j <= s.seconds; ++j)
                        follows =
                            _mm_or_si128(follows, _mm_cmpeq_epi8(next, pattern(s.pattern + j)));
                    here = _mm_and_si128(here, follows);
                }
                hit = _mm_or_si128(hit, here);
            }
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
            while (mask != 0) {
                const size_t at = p + static_cast<size_t>(__builtin_ctz(mask));
                if (matchAt(at)) return at;
                mask &= mask - 1;
            }
        }
    }
#endif
    for (; p < n; ++p)
        if (first_[d[p]] && matchAt(p)) return p;
    return std::string_view::npos;
}

std::string_view RuleChain::Cluster(std::string_view cluster, KeptClusters& kept) const {
    KeptClusters::Entry* e = nullptr;
    if (cluster.size() <= kKeptClusterLength) {
        e = &kept.entries[PlaceOf(cluster)];
        if (e->chain == kept.owner && SameBytes(e->Cluster(), cluster)) return e->Made();
    }
    // Made in a buffer kept by the table, which grows to the longest result and no further.
    std::string& made = kept.made;
    made.assign(cluster);
    ApplyPlain(made);
    if (!e || cluster.size() + made.size() > KeptClusters::kBytes) return made;
    std::memcpy(e->bytes, cluster.data(), cluster.size());
    std::memcpy(e->bytes + cluster.size(), made.data(), made.size());
    e->clusterLength = static_cast<uint8_t>(cluster.size());
    e->madeLength = static_cast<uint8_t>(made.size());
    e->chain = kept.owner;
    return e->Made();
}

bool RuleChain::Run(std::string_view text, std::string& out) const {
    const auto* d = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t copied = 0;
    bool changed = false;
    KeptClusters& kept = KeptFor(id_);
    ScanBlock block;
    // The result is written over what `out` held (its bytes are never read, so a buffer kept
    // between calls is not cleared first) and cut to its length at the end.
    size_t w = 0;
    auto put = [&](std::string_view bytes) {
        if (bytes.size() > out.size() - w) out.resize(std::max(out.size() * 2, w + bytes.size()));
        std::memcpy(out.data() + w, bytes.data(), bytes.size());
        w += bytes.size();
    };
    for (size_t p = NextMatch(text, 0, &block); p != std::string_view::npos;
         p = NextMatch(text, copied, &block)) {
        // The cluster around p: the byte before it (or the text's start) and the byte after it
        // (or the end) occur in no find.
        size_t a = p;
        while (a > copied && inFind_[d[a - 1]]) --a;
        size_t b = p + 1;
        while (b < n && inFind_[d[b]]) ++b;
        if (!changed) {
            // A buffer too small is let go of first, so that growing it copies nothing.
            if (out.capacity() < n + n / 8) {
                out.clear();
                out.reserve(n + n / 8);
            }
            if (out.size() < n + n / 8) out.resize(n + n / 8);
            changed = true;
        }
        put(text.substr(copied, a - copied));
        put(Cluster(text.substr(a, b - a), kept));
        copied = b;
    }
    if (!changed) return false;
    put(text.substr(copied));
    out.resize(w);
    return true;
}

void RuleChain::Apply(std::string& text) const {
    if (!fused_) {
        ApplyPlain(text);
        return;
    }
    thread_local std::string out;
    if (Run(text, out)) text.swap(out);
    if (out.capacity() > (8u << 20)) std::string().swap(out);  // keep no large text alive
}

void RuleChain::Apply(std::string_view text, std::string& out) const {
    if (fused_ && Run(text, out)) return;
    out.assign(text);
    if (!fused_) ApplyPlain(out);
}

namespace {

std::vector<RuleChain::Rule> Owned(std::span<const TextRule> rules) {
    std::vector<RuleChain::Rule> owned;
    for (const TextRule& r : rules)
        owned.push_back({std::string(r.find), std::string(r.with), r.cmp});
    return owned;
}

// The chain of `rules`, made once for the builds that ask for the same rules one after another
// (the count, the build and its check of one request make the same two): the last few are kept.
std::shared_ptr<const RuleChain> SharedChain(std::vector<RuleChain::Rule> rules) {
    constexpr size_t kKept = 8;
    std::string key;
    for (const RuleChain::Rule& r : rules) AppendRuleName(key, r);
    static std::mutex mutex;
    static std::vector<std::pair<std::string, std::shared_ptr<const RuleChain>>> kept;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (size_t i = 0; i < kept.size(); ++i)
            if (kept[i].first == key) {
                std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i),
                            kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
                return kept.front().second;
            }
    }
    auto chain = std::make_shared<const RuleChain>(std::move(rules));
    const std::lock_guard<std::mutex> lock(mutex);
    if (kept.size() == kKept) kept.pop_back();
    kept.emplace(kept.begin(), std::move(key), chain);
    return chain;
}

std::vector<RuleChain::Rule> SourceRules(const BuildRequest& request) {
    std::vector<RuleChain::Rule> rules = {
        {"\t", "   ", Compare::Exact},
        {request.startMarker, std::string(kStartPlaceholder), Compare::Text},
        {request.endMarker, std::string(kEndPlaceholder), Compare::Text},
    };
    const OutputForm& output = OutputOf(request.outputType);
    if (output.convertsHtml)
        for (RuleChain::Rule& r : Owned(output.convertRules)) rules.push_back(std::move(r));
    return rules;
}

std::vector<RuleChain::Rule> FinishRules(const BuildRequest& request) {
    const OutputForm& output = OutputOf(request.outputType);
    // An end placeholder that closed no heading gives the marker back, unless the marker is
    // markup.
    std::string leftover = " ";
    if (request.endMarker.find('<') == std::string::npos)
        leftover = ReplaceAll(request.endMarker, "\"", " ");
    std::vector<RuleChain::Rule> rules = {
        {"\r\n", " ", Compare::Exact},
        {"\r", " ", Compare::Exact},
        {"\n", " ", Compare::Exact},
        {std::string(kStartPlaceholder), std::string(output.rowBreak), Compare::Exact},
        {" \r\n", "\r\n", Compare::Exact},
        {std::string(kEndPlaceholder), leftover, Compare::Exact},
    };
    if (output.laysOut)
        for (RuleChain::Rule& r : Owned(output.layOutRules)) rules.push_back(std::move(r));
    rules.push_back({"  ", " ", Compare::Exact});
    return rules;
}

}  // namespace

// The chains that are the same for every build, made once for all of them.
struct PiecePasses::FixedChains {
    RuleChain tags{Owned(HtmlToTextRules().tags)};
    RuleChain entities{Owned(HtmlToTextRules().entities)};
    RuleChain entitiesAfterStrip{Owned(HtmlToTextRules().entitiesAfterStrip)};
    RuleChain bodyStart{{{"<body", "", Compare::Text}}};
    RuleChain bodyEnd{{{"</body>", "", Compare::Text}}};
    RuleChain bodyTags{{{"<body", "", Compare::Text}, {"</body>", "", Compare::Text}}};
};

const PiecePasses::FixedChains& PiecePasses::Fixed() {
    static const FixedChains chains;
    return chains;
}

PiecePasses::PiecePasses(const BuildRequest& request)
    : request_(request),
      html_(OutputOf(request.outputType).convertsHtml),
      source_(SharedChain(SourceRules(request))),
      tags_(Fixed().tags),
      entities_(Fixed().entities),
      entitiesAfterStrip_(Fixed().entitiesAfterStrip),
      finish_(SharedChain(FinishRules(request))),
      bodyStart_(Fixed().bodyStart),
      bodyEnd_(Fixed().bodyEnd),
      bodyTags_(Fixed().bodyTags) {}

bool PiecePasses::Fused() const {
    return source_->Fused() && tags_.Fused() && entitiesAfterStrip_.Fused() && finish_->Fused();
}

PiecePasses::BodyTags PiecePasses::FindBodyTags(std::string_view text) const {
    // Most pieces hold neither tag: one scan for both says so.
    BodyTags tags;
    const size_t first = bodyTags_.Find(text);
    if (first == std::string_view::npos) return tags;
    tags.start = bodyStart_.Find(text, first);
    tags.end = bodyEnd_.Find(text, tags.start == std::string_view::npos ? first : tags.start);
    return tags;
}

std::string PiecePasses::Normalise(std::string_view text,
                                   const std::filesystem::path& scratchFile) const {
    return Normalise(text, nullptr, scratchFile);
}

std::string PiecePasses::Normalise(std::string&& text,
                                   const std::filesystem::path& scratchFile) const {
    return Normalise(text, &text, scratchFile);
}

std::string PiecePasses::Normalise(std::string_view text, std::string* owner,
                                   const std::filesystem::path& scratchFile) const {
    // The cut first: the tabs' blanks make and take no "<body" and no "</body>".
    const BodyTags tags = FindBodyTags(text);
    const size_t start = tags.start == std::string::npos ? 0 : tags.start;
    const size_t end = tags.end == std::string::npos ? text.size() : tags.end;
    text = text.substr(start, end - start);

    // Each step writes a new text and lets go of the one before, so that at most two are held.
    if (!html_) {
        std::string out;
        source_->Apply(text, out);
        if (owner) std::string().swap(*owner);
        return out;
    }
    // The text between the steps is made in a buffer kept between calls: a fresh one for each
    // piece would be memory the system must clear first.
    thread_local std::string between;
    std::string& out = between;
    source_->Apply(text, out);
    if (owner) std::string().swap(*owner);

    // BodyOf, as HtmlToText begins.
    std::string_view inBody = out;
    if (const size_t start = bodyStart_.Find(inBody); start != std::string_view::npos) {
        size_t close = inBody.find('>', start);
        inBody.remove_prefix(close == std::string_view::npos ? start : close + 1);
        if (size_t end = bodyEnd_.Find(inBody); end != std::string_view::npos)
            inBody = inBody.substr(0, end);
    }
    std::string html;
    tags_.Apply(inBody, html);
    if (out.capacity() > (8u << 20)) std::string().swap(out);  // keep no large text alive
    const bool stripped = StripMarkupInPlace(html, scratchFile);
    (stripped ? entitiesAfterStrip_ : entities_).Apply(html);
    return html;
}

std::string PiecePasses::Finish(std::string text, int piecePosition, bool lastPiece) const {
    const OutputForm& output = OutputOf(request_.outputType);
    finish_->Apply(text);
    // The edges add no blank, so the double blanks are the same before and after them.
    if (output.laysOut && output.layOutEdges) output.layOutEdges(text, piecePosition, lastPiece);
    if (piecePosition == 0 && output.header) text.insert(0, output.header(text, request_));
    return text;
}

}  // namespace dravik
