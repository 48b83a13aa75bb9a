#include "builder/build_check.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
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

#include "builder/check_lines.h"

namespace dravik {

using namespace check;  // the pieces the checks share

// The check gathered piece by piece.

namespace {

constexpr size_t kNoEnd = std::string_view::npos;
constexpr std::string_view kBodyTag = "<body>";

// A heading (its blanks at the ends left out) as two independent 64-bit hashes.
struct HeadingKey {
    uint64_t a = 0, b = 0;
    bool operator==(const HeadingKey&) const = default;
};
struct HeadingKeyHash {
    size_t operator()(const HeadingKey& k) const { return static_cast<size_t>(k.a ^ (k.b << 1)); }
};

HeadingKey KeyOf(std::string_view t) {
    HeadingKey k{0x9E3779B97F4A7C15ull ^ t.size(), 0xC2B2AE3D27D4EB4Full + t.size()};
    auto mix = [&](uint64_t w) {
        k.a = (k.a ^ w) * 0xBF58476D1CE4E5B9ull;
        k.a ^= k.a >> 29;
        k.b = (k.b + w) * 0x94D049BB133111EBull;
        k.b ^= k.b >> 31;
    };
    size_t i = 0;
    for (; i + 8 <= t.size(); i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, t.data() + i, 8);
        mix(w);
    }
    uint64_t w = 0;
    std::memcpy(&w, t.data() + i, t.size() - i);
    mix(w);
    mix(t.size());
    k.b |= 1;  // never the empty slot of KeyCountsOf
    return k;
}

// How often each key came, in a table of open addressing (the keys are hashes already).
template <typename Count>
class KeyCountsOf {
  public:
    Count& operator[](const HeadingKey& k) {
        if ((used_ + 1) * 2 > keys_.size()) Grow();
        size_t i = static_cast<size_t>(k.a) & (keys_.size() - 1);
        for (;; i = (i + 1) & (keys_.size() - 1)) {
            if (keys_[i] == HeadingKey{}) {
                keys_[i] = k;
                ++used_;
                return counts_[i];
            }
            if (keys_[i] == k) return counts_[i];
        }
    }

  private:
    void Grow() {
        std::vector<HeadingKey> keys(std::max<size_t>(64, keys_.size() * 2));
        std::vector<Count> counts(keys.size());
        for (size_t j = 0; j < keys_.size(); ++j) {
            if (keys_[j] == HeadingKey{}) continue;
            size_t i = static_cast<size_t>(keys_[j].a) & (keys.size() - 1);
            while (!(keys[i] == HeadingKey{})) i = (i + 1) & (keys.size() - 1);
            keys[i] = keys_[j];
            counts[i] = counts_[j];
        }
        keys_.swap(keys);
        counts_.swap(counts);
    }
    std::vector<HeadingKey> keys_;
    std::vector<Count> counts_;
    size_t used_ = 0;
};

// The texts of the headings met twice or more, the only ones a line may name; every worker
// adds the headings it has found.
class HeadingNames {
  public:
    // The headings that are not blank (trimmed) and their keys; each shard is taken once.
    void Take(const std::vector<std::string_view>& headings, const std::vector<HeadingKey>& keys) {
        std::array<uint32_t, kShards + 1> from{};  // the headings in order of their shards
        for (const HeadingKey& k : keys) ++from[k.b % kShards + 1];
        for (size_t i = 0; i < kShards; ++i) from[i + 1] += from[i];
        std::vector<uint32_t> order(keys.size());
        std::array<uint32_t, kShards> next{};
        std::copy(from.begin(), from.end() - 1, next.begin());
        for (size_t i = 0; i < keys.size(); ++i)
            order[next[keys[i].b % kShards]++] = static_cast<uint32_t>(i);
        for (size_t sh = 0; sh < kShards; ++sh) {
            if (from[sh] == from[sh + 1]) continue;
            Shard& shard = shards_[sh];
            const std::lock_guard<std::mutex> lock(shard.mutex);
            for (uint32_t j = from[sh]; j < from[sh + 1]; ++j) {
                const HeadingKey& k = keys[order[j]];
                uint8_t& n = shard.seen[k];  // once, twice or more: all the texts need
                if (n < 2 && ++n == 2) shard.texts.try_emplace(k, headings[order[j]]);
            }
        }
    }
    const std::string& Text(const HeadingKey& k) const {
        return shards_[k.b % kShards].texts.at(k);
    }

  private:
    static constexpr size_t kShards = 64;  // the workers seldom wait for one another
    struct Shard {
        std::mutex mutex;
        KeyCountsOf<uint8_t> seen;
        std::unordered_map<HeadingKey, std::string, HeadingKeyHash> texts;
    };
    std::array<Shard, kShards> shards_;
};

// The headings met twice or more, counted as the keys of the headings come in their order; the
// line on them as SayDuplicates makes it.
class DuplicateKeys {
  public:
    void Add(const std::vector<HeadingKey>& keys) {
        for (const HeadingKey& k : keys) {
            uint8_t& n = seen_[k];
            if (n < 3) ++n;  // once, twice, or more: all the line needs
            if (n == 2) {
                ++distinct_;
                articles_ += 2;
                if (first_.size() < kDuplicatesShown) first_.push_back(k);
            } else if (n == 3) {
                ++articles_;
            }
        }
    }
    void Say(std::vector<std::string>& lines, const HeadingNames& names) const {
        if (distinct_ == 0) return;
        std::string line = "Повторяющихся заголовков: " + std::to_string(distinct_) +
                           " (статей с ними: " + std::to_string(articles_) + "), например: ";
        for (size_t i = 0; i < first_.size(); ++i)
            line += (i ? ", " : "") + Shown(Cp1251ToUtf8(names.Text(first_[i])));
        lines.push_back(std::move(line));
    }

  private:
    // Held while the build runs: a byte a key beside its 16.
    KeyCountsOf<uint8_t> seen_;
    std::vector<HeadingKey> first_;
    long distinct_ = 0, articles_ = 0;
};

// What the headings of a stretch of articles say, in counts, and the headings as keys in order.
struct Tally {
    long articles = 0, emptyHeadings = 0, longHeadings = 0, markup = 0, unclosed = 0;
    std::vector<HeadingKey> keys;  // the headings that are not blank

    void Add(const Tally& o) {
        articles += o.articles;
        emptyHeadings += o.emptyHeadings;
        longHeadings += o.longHeadings;
        markup += o.markup;
        unclosed += o.unclosed;
        keys.insert(keys.end(), o.keys.begin(), o.keys.end());
    }
};

Tally TallyOf(const ArticleCount& count, HeadingNames& names) {
    Tally t;
    t.articles = count.articles;
    t.emptyHeadings = count.emptyHeadings;
    t.longHeadings = count.longHeadings;
    t.unclosed = count.unclosedStarts;
    t.keys.reserve(count.firstHeadings.size());
    std::vector<std::string_view> kept;
    kept.reserve(count.firstHeadings.size());
    for (const std::string& h : count.firstHeadings) {
        if (HoldsMarkup(h)) ++t.markup;
        const std::string_view trimmed = Trimmed(h);
        if (trimmed.empty()) continue;
        t.keys.push_back(KeyOf(trimmed));
        kept.push_back(trimmed);
    }
    names.Take(kept, t.keys);
    return t;
}

// "&#N;" as NumericReferences counts it, for a text that comes in pieces: the state a reference
// still open at the end of a piece leaves for the next.
enum RefOpen : int { kNone, kAmp, kHash, kDec0, kDec, kHex0, kHex, kRefStates };

bool IsDigit(char c, bool hex) {
    const auto u = static_cast<unsigned char>(c);
    return hex ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
}

// Goes on with the reference open as `s` over `t`; adds a closed one to `n`. Returns the state
// still open at the end of `t` (kNone once the reference is decided).
int ContinueReference(int s, std::string_view t, long& n) {
    for (size_t i = 0; s != kNone;) {
        if (i == t.size()) return s;
        const char c = t[i];
        switch (s) {
            case kAmp:
                if (c != '#') return kNone;
                s = kHash;
                ++i;
                break;
            case kHash:
                s = c == 'x' || c == 'X' ? kHex0 : kDec0;
                if (s == kHex0) ++i;
                break;
            default: {
                const bool hex = s == kHex0 || s == kHex;
                if (IsDigit(c, hex)) {
                    s = hex ? kHex : kDec;
                    ++i;
                    break;
                }
                if ((s == kDec || s == kHex) && c == ';') ++n;
                return kNone;
            }
        }
    }
    return kNone;
}

struct PieceReferences {
    long closed = 0;             // begun and decided in the piece
    int open = kNone;            // the one still open at its end
    long more[kRefStates] = {};  // closed when the piece goes on with the state of that index
    int left[kRefStates] = {};   // ... and the state then left open at its end
};

PieceReferences ReferencesOf(std::string_view t) {
    PieceReferences r;
    for (size_t at = t.find("&#"); at != kNoEnd; at = t.find("&#", at + 2)) {
        const int open = ContinueReference(kHash, t.substr(at + 2), r.closed);
        if (open != kNone) r.open = open;
    }
    if (r.open == kNone && !t.empty() && t.back() == '&') r.open = kAmp;
    for (int s = kAmp; s < kRefStates; ++s) r.left[s] = ContinueReference(s, t, r.more[s]);
    return r;
}

// What the check keeps of one piece: the text before its middle and after it, as they are,
// and what the middle's articles say. A piece without a middle is kept whole as its head.
struct PieceFound {
    bool settled = false;  // TakePiece is done with it, taken or not (under takenMutex)
    bool taken = false;
    std::string error;
    std::string head;
    bool middle = false;
    Tally mid;
    std::string tail;
    long bodyLoss = 0;
    PieceReferences references;
};

// A text's bytes, for the choice of probes no text holds.
using Bytes = std::array<bool, 256>;
Bytes BytesOf(std::string_view t) {
    Bytes b{};
    for (const char c : t) b[static_cast<unsigned char>(c)] = true;
    return b;
}

// The control bytes of a text (below 32) other than tab, line feed and carriage return, the
// only ones Probes reads: a piece seldom holds one, so sixteen bytes at a time are passed over.
Bytes ControlBytesOf(std::string_view t) {
    Bytes b{};
    const auto* d = reinterpret_cast<const unsigned char*>(t.data());
    const size_t n = t.size();
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi8(31), tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n'),
                  cr = _mm_set1_epi8('\r');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, top), v);
        const __m128i ends = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, cr));
        if (_mm_movemask_epi8(_mm_andnot_si128(ends, low)) == 0) continue;
        for (size_t j = i; j < i + 16; ++j)
            if (d[j] < 32) b[d[j]] = true;
    }
#endif
    for (; i < n; ++i)
        if (d[i] < 32) b[d[i]] = true;
    b['\t'] = b['\n'] = b['\r'] = false;
    return b;
}

// Control bytes that neither `text` nor the markers hold: no step of the build touches them,
// so one put at an end of a stretch comes out of the steps as it went in, unless the stretch
// was cut there.
bool Probes(const Bytes& text, const Bytes& markers, size_t count, std::string& probes) {
    probes.clear();
    for (int c = 1; c < 32 && probes.size() < count; ++c) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        const auto u = static_cast<unsigned char>(c);
        if (!text[u] && !markers[u] && ToLowerByte(u) == u && ToUpperByte(u) == u)
            probes.push_back(static_cast<char>(c));
    }
    return probes.size() == count;
}

// `marker` can match over a part of `tag` (letter case aside).
bool Overlaps(std::string_view marker, std::string_view tag) {
    const auto m = static_cast<long>(marker.size()), t = static_cast<long>(tag.size());
    for (long s = 1 - m; s < t; ++s) {
        bool agree = true;
        for (long k = std::max(0L, s); k < std::min(t, s + m) && agree; ++k)
            agree = ToLowerByte(static_cast<unsigned char>(marker[static_cast<size_t>(k - s)])) ==
                    ToLowerByte(static_cast<unsigned char>(tag[static_cast<size_t>(k)]));
        if (agree) return true;
    }
    return false;
}

bool HoldsPlaceholderBytes(std::string_view marker) {
    return marker.find_first_of("{%@#}") != std::string_view::npos;
}

}  // namespace

struct PieceCheck::State {
    BuildRequest request;
    bool convertedAtLoad = false;
    std::filesystem::path scratch;
    bool bible = false;
    bool converts = false;
    bool before = false;  // the findings were made before the build
    BuildFindings found;
    Bytes markerBytes{};
    std::vector<PieceFound> pieces;
    HeadingNames names;
    std::mutex scratchMutex;
    std::vector<int> workersSeen;
    // The road's replacements, made once for every stretch the check makes ready.
    std::optional<PiecePasses> passes;
    // What a "<body" or a "</body>" can come from, and one scan that finds where any of them
    // begins.
    std::vector<std::string> bodyFinds;
    std::optional<RuleChain> bodyScan;
    // The findings gathered piece by piece in their order: on a thread of their own that follows
    // the workers while the build runs (where the check writes no scratch file, which that
    // thread would share with the first worker), the rest once the build has returned.
    struct Merging;
    std::unique_ptr<Merging> merging;
    std::mutex takenMutex;
    std::condition_variable takenChanged;
    bool closing = false;  // the follower is to stop (under takenMutex)
    size_t merged = 0;     // the pieces merged so far
    std::exception_ptr followerFailure;
    std::thread follower;

    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    void Follow();
    void StopFollower();

    // None (an empty path) for a build whose pieces are in memory: nothing is written.
    std::filesystem::path Scratch(int worker) {
        if (worker == 0 || scratch.empty()) return scratch;
        {
            std::lock_guard<std::mutex> lock(scratchMutex);
            if (std::find(workersSeen.begin(), workersSeen.end(), worker) == workersSeen.end())
                workersSeen.push_back(worker);
        }
        std::filesystem::path p = scratch;
        p += "." + std::to_string(worker);
        return p;
    }

    // The articles of `text` made ready as the road makes its whole text, one stretch of it.
    ArticleCount Count(std::string_view text) const {
        ArticleCount count;
        count.headingsKept = std::numeric_limits<size_t>::max();
        if (bible)
            CountIndexedText(count, text, request.startMarker, request.endMarker);
        else
            CountMarkedText(count, text, request.outputType);
        return count;
    }

    void TakePiece(int i, int worker, std::string_view t, std::string_view built);
    void TakeBible(PieceFound& f, std::string_view t);
    // `built`: the piece as the build made it ready (NormaliseSource), or empty.
    // `laterPiece`: not the first, whose text before its "<body" the build loses.
    void TakeText(PieceFound& f, std::string_view t, std::string_view built, int worker,
                  bool laterPiece);
    std::string Normalise(std::string text, int worker) {
        return passes->Normalise(std::move(text), Scratch(worker));
    }
    BuildFindings Merge();
};

void PieceCheck::State::TakePiece(int i, int worker, std::string_view t, std::string_view built) {
    PieceFound& f = pieces.at(static_cast<size_t>(i));
    try {
        if (convertedAtLoad && converts) f.references = ReferencesOf(t);
        if (bible)
            TakeBible(f, t);
        else
            TakeText(f, t, built, worker, i > 0);
        f.taken = true;
    } catch (const std::exception& e) {
        f.error = e.what();
    }
    {
        const std::lock_guard<std::mutex> lock(takenMutex);
        f.settled = true;
    }
    takenChanged.notify_all();
}

// A start marker at x begins a stretch that the scan of the whole text reads as it reads the
// stretch alone when no start marker begins less than a marker's length before it and an end
// marker lies wholly between the start marker before it and x: every article begun before x
// ends by that end marker, and the scan takes x next.
void PieceCheck::State::TakeBible(PieceFound& f, std::string_view t) {
    const std::string_view start = request.startMarker, end = request.endMarker;
    // The first such start marker at or after `from` (one whose start marker before lies at or
    // after `from` too), or none.
    auto next = [&](size_t from, size_t before) {
        size_t prev = kNoEnd;
        for (size_t x = Find(t, start, Compare::Exact, from); x != kNoEnd && x < before;
             x = Find(t, start, Compare::Exact, x + 1)) {
            const bool known = prev != kNoEnd || from == 0;
            const size_t after = prev == kNoEnd ? 0 : prev + 1;
            const bool apart = prev == kNoEnd || x - prev >= start.size();
            prev = x;
            if (known && apart && x >= start.size() &&
                Find(t.substr(0, x), end, Compare::Exact, after) != kNoEnd)
                return x;
        }
        return kNoEnd;
    };
    const size_t first = next(0, t.size());
    size_t last = kNoEnd;
    // The last one: looked for in a growing stretch at the end of the piece.
    for (size_t back = 4096; first != kNoEnd && last == kNoEnd; back *= 4) {
        const size_t from = t.size() > back ? t.size() - back : 0;
        for (size_t x = next(from, t.size()); x != kNoEnd; x = next(x, t.size())) last = x;
        if (from == 0) break;
    }
    if (first == kNoEnd || last == kNoEnd || last <= first) {
        f.head = std::string(t);
        return;
    }
    f.mid = TallyOf(Count(t.substr(first, last - first)), names);
    f.middle = true;
    f.head = std::string(t.substr(0, first));
    f.tail = std::string(t.substr(last));
}

// A text road's stretch begins at a start marker that no other start marker overlaps, with no
// tab near it: no replacement of the build reaches over its placeholder, whose "{" no rule
// holds. Such a stretch is read as the whole text reads it when the markup strip is outside a
// tag there, which a probe at the end of the stretch before it shows; and the first stretch of
// a piece is chosen so that the strip is outside a tag at its end whatever came before it.
// Stretches hold nothing a "<body" or "</body>" can come from: those stay in the head or the
// tail, which are read with the text around the cut.
void PieceCheck::State::TakeText(PieceFound& f, std::string_view t, std::string_view built,
                                 int worker, bool laterPiece) {
    const std::string_view start = request.startMarker;
    const size_t n = t.size(), m = start.size();
    std::vector<std::pair<size_t, size_t>> bodies;
    // Every place of each of them, as a search for each alone finds them.
    const unsigned char* low = LowerTable();
    auto holds = [&](size_t p, std::string_view what) {
        if (what.size() > n - p) return false;
        for (size_t j = 0; j < what.size(); ++j)
            if (low[static_cast<unsigned char>(t[p + j])] !=
                low[static_cast<unsigned char>(what[j])])
                return false;
        return true;
    };
    size_t firstBody = kNoEnd;  // the first "<body"
    for (size_t p = bodyScan->Find(t); p != kNoEnd; p = bodyScan->Find(t, p + 1))
        for (size_t k = 0; k < bodyFinds.size(); ++k)
            if (holds(p, bodyFinds[k])) {
                bodies.emplace_back(p, p + bodyFinds[k].size());
                if (k == 0 && firstBody == kNoEnd) firstBody = p;
            }
    // Each later piece of a text road is cut to its body alone.
    if (laterPiece && firstBody != kNoEnd && firstBody > 0)
        f.bodyLoss = static_cast<long>(firstBody);
    std::sort(bodies.begin(), bodies.end());
    size_t lo = 0, hi = 0, from = 0;  // the longest stretch of the piece free of them
    for (const auto& [a, b] : bodies) {
        if (a > from && a - from > hi - lo) {
            lo = from;
            hi = a;
        }
        from = std::max(from, b);
    }
    if (n > from && n - from > hi - lo) {
        lo = from;
        hi = n;
    }
    // The safe start markers from `from` on, at most `most` of them; a start marker is judged
    // only once the one before it has been seen.
    auto safe = [&](size_t from, size_t most) {
        std::vector<size_t> found;
        size_t prev = kNoEnd;
        for (size_t x = Find(t, start, Compare::Text, from); x != kNoEnd && found.size() < most;
             x = Find(t, start, Compare::Text, x + 1)) {
            const bool known = prev != kNoEnd || from == 0;
            const bool apart = prev == kNoEnd || x - prev >= m;
            prev = x;
            if (!known || !apart || x < m || x < lo || x + m > hi) continue;
            if (t.substr(x - m, 2 * m).find('\t') != kNoEnd) continue;
            found.push_back(x);
        }
        return found;
    };
    // The first few, for the first stretch, then the last few, looked for at the end.
    std::vector<size_t> at = safe(lo, 18);
    if (!at.empty()) {
        std::vector<size_t> last;
        for (size_t back = 4096; last.empty(); back *= 4) {
            const size_t from = hi - lo > back ? hi - back : lo;
            last = safe(from, std::numeric_limits<size_t>::max());
            if (from == lo) break;
        }
        const size_t keep = std::min<size_t>(last.size(), 3);
        for (size_t k = last.size() - keep; k < last.size(); ++k)
            if (last[k] > at.back()) at.push_back(last[k]);
    }
    std::string probes;
    auto whole = [&] { f.head = std::string(t); };
    if (at.size() < 3 || !Probes(ControlBytesOf(t), markerBytes, 2, probes)) return whole();
    const char lead = probes[0], probe = probes[1];
    auto stretch = [&](char first, size_t a, size_t b) {
        std::string s;
        s.reserve(b - a + 2);
        s += first;
        s.append(t.substr(a, b - a));
        s += probe;
        return s;
    };
    auto outsideTag = [&](const std::string& ready, char first) {
        return ready.size() >= 2 && ready.front() == first && ready.back() == probe;
    };
    // [at[k], at[k + 1]) ends outside a tag both when it begins outside one and when it begins
    // inside one (a "&" or "<" put before it): whatever came before, the stretch behind it is
    // read as it is read alone.
    auto settles = [&](size_t k) {
        if (!outsideTag(Normalise(stretch(lead, at[k], at[k + 1]), worker), lead)) return false;
        if (!converts) return true;
        for (const char opener : {'&', '<'}) {
            if (request.endMarker == std::string(1, opener)) continue;
            std::string opened = stretch(opener, at[k], at[k + 1]);
            if (Find(opened, start, Compare::Text) != 1) continue;
            const std::string ready = Normalise(std::move(opened), worker);
            return !ready.empty() && ready.back() == probe;
        }
        return false;
    };
    size_t y = 0;
    for (size_t k = 0; k + 2 < at.size() && k < 16 && y == 0; ++k)
        if (settles(k)) y = k + 1;
    if (y == 0) return whole();
    auto keep = [&](size_t z, std::string_view mid) {
        f.mid = TallyOf(Count(mid), names);
        f.middle = true;
        f.head = std::string(t.substr(0, at[y]));
        f.tail = std::string(t.substr(at[z]));
    };
    // A piece that holds nothing of a body tag is made ready by the build as its head, middle
    // and tail each alone, joined, when both ends of the middle settle: the middle is what is
    // left of the build's text without the head's and the tail's.
    if (bodies.empty() && !built.empty()) {
        for (size_t z = at.size() - 1, tries = 0; z > y && tries < 3; --z, ++tries) {
            if (!settles(z - 1)) continue;
            const std::string head = Normalise(std::string(t.substr(0, at[y])), worker);
            const std::string tail = Normalise(std::string(t.substr(at[z])), worker);
            if (head.size() + tail.size() > built.size() || !built.starts_with(head) ||
                !built.ends_with(tail))
                break;
            return keep(z, built.substr(head.size(), built.size() - head.size() - tail.size()));
        }
    }
    for (size_t z = at.size() - 1, tries = 0; z > y && tries < 3; --z, ++tries) {
        const std::string ready = Normalise(stretch(lead, at[y], at[z]), worker);
        if (!outsideTag(ready, lead)) continue;
        return keep(z, std::string_view(ready).substr(1, ready.size() - 2));
    }
    whole();
}

// What the pieces say, gathered one piece after another in their order: the text around the
// middles of the pieces read as the whole text reads it, the middles' counts added.
struct PieceCheck::State::Merging {
    explicit Merging(State& state) : s(state) {}

    // The next piece in order, taken by the check.
    void Add(PieceFound& f) {
        if (&f != &s.pieces.front()) cuts.push_back(carry.size());
        if (f.bodyLoss > 0) {
            out.bodyLoss += f.bodyLoss;
            ++out.bodyPieces;
        }
        const PieceReferences& r = f.references;
        int next = r.open;
        if (openReference != kNone) {
            references += r.more[openReference];
            if (r.left[openReference] != kNone) next = r.left[openReference];
        }
        references += r.closed;
        openReference = next;
        carry += f.head;
        std::string().swap(f.head);
        if (!f.middle) return;
        Around(std::move(carry), cuts, false);
        cuts.clear();
        if (s.bible || (!ended && (bodyFound || !endedNoBody))) Add(f.mid);
        Tally().keys.swap(f.mid.keys);
        carry = std::move(f.tail);
    }

    // Once every piece is added.
    BuildFindings Finish() {
        Around(std::move(carry), cuts, true);
        if (unsure) {
            out.error = "разметка текста не дала проверить его по кускам";
            return std::move(out);
        }
        if (s.convertedAtLoad && s.converts) out.references = references;
        out.whole.articles = acc.articles;
        std::vector<std::string>& lines = out.headingLines;
        Say(lines, "Статей с пустым заголовком: ", acc.emptyHeadings);
        duplicates.Say(lines, s.names);
        Say(lines, "Заголовков длиннее 100 знаков: ", acc.longHeadings);
        Say(lines, "Заголовков с разметкой (<…>): ", acc.markup);
        Say(lines, "Статей без признака конца заголовка: ", acc.unclosed);
        return std::move(out);
    }

  private:
    // The counts go into `acc`, the keys into the count of duplicates, in order.
    void Add(const Tally& t) {
        acc.articles += t.articles;
        acc.emptyHeadings += t.emptyHeadings;
        acc.longHeadings += t.longHeadings;
        acc.markup += t.markup;
        acc.unclosed += t.unclosed;
        duplicates.Add(t.keys);
    }
    void Take(std::string_view ready, size_t skip, size_t cut) {
        Add(TallyOf(s.Count(ready.substr(skip, ready.size() - skip - cut)), s.names));
    }
    // The text between two stretches (or before the first, or after the last), read as the
    // whole text reads it.
    void Around(std::string w, const std::vector<size_t>& cuts, bool last) {
        const BuildRequest& request = s.request;
        out.headingCuts +=
            HeadingsCut(w, cuts, request.startMarker, request.endMarker, MarkerCompare(request));
        if (s.bible) {
            Take(w, 0, 0);
            return;
        }
        if (ended || unsure) return;
        std::string probes;
        if (!bodyFound) {
            const size_t body = Find(w, "<body", Compare::Text);
            if (body != kNoEnd) {
                // Everything before the first "<body" goes.
                acc = Tally{};
                duplicates = DuplicateKeys{};
                bodyFound = true;
                endedNoBody = false;
                w.erase(0, body);
                const bool closes = Find(w, "</body>", Compare::Text) != kNoEnd;
                if (closes || last) {
                    ended = closes;
                    Take(s.Normalise(std::move(w), 0), 0, 0);
                    return;
                }
                // The tag's ">" must be in the stretch: a ">" put after a probe shows it.
                if (!Probes(ControlBytesOf(w), s.markerBytes, 2, probes)) {
                    unsure = true;
                    return;
                }
                std::string end(1, probes[0]);
                if (s.converts) end += probes[1];
                w += probes[0];
                if (s.converts) w += '>' + std::string(1, probes[1]);
                const std::string ready = s.Normalise(std::move(w), 0);
                if (!std::string_view(ready).ends_with(end)) {
                    unsure = true;
                    return;
                }
                Take(ready, 0, end.size());
                return;
            }
            if (endedNoBody) return;
        }
        const bool closes = Find(w, "</body>", Compare::Text) != kNoEnd;
        const bool open = !closes && !last;
        if (!Probes(ControlBytesOf(w), s.markerBytes, 2, probes)) {
            unsure = true;
            return;
        }
        // Behind the body's start tag a "<body" is text: a tag put first takes the cut.
        std::string expected = bodyFound && !s.converts ? std::string(kBodyTag) : "";
        expected += probes[0];
        std::string text = bodyFound ? std::string(kBodyTag) : "";
        text += probes[0];
        text += w;
        if (open) text += probes[1];
        std::string().swap(w);
        const std::string ready = s.Normalise(std::move(text), 0);
        if (!std::string_view(ready).starts_with(expected)) {
            unsure = true;
            return;
        }
        size_t cut = 0;
        if (open) {
            if (!ready.empty() && ready.back() == probes[1])
                cut = 1;
            else if (bodyFound)
                ended = true;  // a "</body>" made by the conversion
            else {
                unsure = true;
                return;
            }
        }
        if (closes) (bodyFound ? ended : endedNoBody) = true;
        Take(ready, expected.size(), cut);
    }

    State& s;
    BuildFindings out;
    Tally acc;  // its counts; the keys go into `duplicates`
    DuplicateKeys duplicates;
    bool bodyFound = false;    // the whole text begins at a "<body"
    bool endedNoBody = false;  // ... or, with none so far, ends at a "</body>"
    bool ended = false;        // behind the "</body>" that ends the body
    bool unsure = false;
    long references = 0;
    int openReference = kNone;  // a "&#" reference still open at the end of the pieces so far
    std::string carry;
    std::vector<size_t> cuts;  // where the pieces begin in it
};

PieceCheck::State::State() : merging(std::make_unique<Merging>(*this)) {}

PieceCheck::State::~State() {
    StopFollower();
}

// Merges each piece as soon as it and those before it are taken, until a piece fails or the
// follower is told to stop.
void PieceCheck::State::Follow() {
    try {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(takenMutex);
                takenChanged.wait(lock, [&] {
                    return closing || merged == pieces.size() || pieces[merged].settled;
                });
                if (merged == pieces.size() || !pieces[merged].settled) return;
            }
            PieceFound& f = pieces[merged];
            if (!f.taken) return;  // the merge stops at it, and Merge tells why
            merging->Add(f);
            ++merged;
        }
    } catch (...) {
        followerFailure = std::current_exception();
    }
}

void PieceCheck::State::StopFollower() {
    if (!follower.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(takenMutex);
        closing = true;
    }
    takenChanged.notify_all();
    follower.join();
}

BuildFindings PieceCheck::State::Merge() {
    StopFollower();
    if (followerFailure) std::rethrow_exception(followerFailure);
    BuildFindings out;
    for (const PieceFound& f : pieces)
        if (!f.taken) {
            out.error = f.error.empty() ? "кусок текста не дошёл до проверки" : f.error;
            return out;
        }
    for (; merged < pieces.size(); ++merged) merging->Add(pieces[merged]);
    return merging->Finish();
}

PieceCheck::PieceCheck(const BuildRequest& request, std::string_view viewText,
                       const PieceStore& store, bool convertedAtLoad,
                       std::filesystem::path scratchFile)
    : m_(std::make_unique<State>()) {
    State& s = *m_;
    s.request = request;
    s.request.onPiece = nullptr;
    s.convertedAtLoad = convertedAtLoad;
    s.scratch = std::move(scratchFile);
    s.bible = request.outputType == BibleDictionary;
    s.converts = OutputOf(request.outputType).convertsHtml;
    s.markerBytes = BytesOf(request.startMarker + request.endMarker);
    const std::string_view start = request.startMarker, end = request.endMarker;
    const bool byPieces =
        !start.empty() && !end.empty() &&
        (s.bible || (!HoldsPlaceholderBytes(start) && !HoldsPlaceholderBytes(end) &&
                     !Overlaps(start, kBodyTag) && !Overlaps(end, kBodyTag)));
    if (!byPieces) {
        s.before = true;
        s.found = FindBeforeBuild(request, viewText, store, convertedAtLoad, s.scratch);
    }
    s.pieces.resize(static_cast<size_t>(request.Pieces()));
    s.passes.emplace(s.request);
    s.bodyFinds = {"<body", "/body>"};  // "<body" first
    // A conversion rule that leaves a tag's "<" behind its own text (DSL's "<i " into "[i]<")
    // makes that tag before "body" ("<i body") into a "<body".
    for (const TextRule& rule : OutputOf(request.outputType).convertRules)
        if (rule.find.starts_with('<') && rule.find.ends_with(' ') && rule.with.ends_with('<'))
            s.bodyFinds.push_back(std::string(rule.find) + "body");
    std::vector<RuleChain::Rule> finds;
    for (const std::string_view what : s.bodyFinds)
        finds.push_back({std::string(what), "", Compare::Text});
    s.bodyScan.emplace(std::move(finds));
}

PieceCheck::~PieceCheck() {
    if (m_->scratch.empty()) return;
    for (const int w : m_->workersSeen) {
        std::filesystem::path p = m_->scratch;
        p += "." + std::to_string(w);
        std::error_code ec;
        std::filesystem::remove(p, ec);
    }
}

void PieceCheck::Attach(BuildRequest& request) {
    if (m_->before) return;
    State* s = m_.get();
    request.onPiece = [s](int piece, int worker, std::string_view text, std::string_view built) {
        s->TakePiece(piece, worker, text, built);
    };
    // Not with one job: the build then starts no thread.
    if (s->scratch.empty() && s->pieces.size() > 1 && BuildWorkers(request.jobs) > 1 &&
        !s->follower.joinable())
        s->follower = std::thread([s] { s->Follow(); });
}

BuildFindings PieceCheck::Findings() {
    return m_->before ? std::move(m_->found) : m_->Merge();
}

}  // namespace dravik
