#include "builder/suggest_markers.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "text/compare.h"

namespace dravik {
namespace {

constexpr size_t kLeadIn = 64;      // the most characters of the selection before the heading
constexpr size_t kBeforeReach = 8;  // the most line ends and blanks taken from before it
constexpr size_t kHeadingReach = kLongHeading;  // an end marker further on ends no heading
constexpr size_t kTagReach = 48;                // a longer tag is no end marker
constexpr size_t kRunReach = 6;                 // the longest run of signs taken as an end marker
constexpr size_t kShortHeading = 64;            // the most characters a heading shows
constexpr int kMostWords = 8;
constexpr size_t kMostStarts = 48;
constexpr size_t kMostEnds = 48;
constexpr size_t kSampleStarts = 512;  // articles of the selection's piece a pair is tried on
constexpr size_t kFinalists = 8;       // pairs counted over every piece
constexpr size_t kOtherSamples = 4;    // pieces tried when the selection's own is too short

bool WordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || ToLowerByte(c) != ToUpperByte(c);
}

bool Blank(char c) {
    return c == ' ' || c == '\t';
}

bool LineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The length of a character reference ("&amp;", "&#601;") at `at`, or 0.
size_t EntityAt(std::string_view text, size_t at) {
    if (at >= text.size() || text[at] != '&') return 0;
    for (size_t i = at + 1; i < text.size() && i < at + 12; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ';') return i > at + 1 ? i - at + 1 : 0;
        if (!(c == '#' || (c < 0x80 && WordByte(c)))) return 0;
    }
    return 0;
}

// A character of a heading's word: a letter, a digit, a character reference.
size_t WordAt(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    if (WordByte(static_cast<unsigned char>(text[at]))) return 1;
    return EntityAt(text, at);
}

// Kinds of characters, for the places where a marker may be cut: words, blanks, line ends, and
// each sign a kind of its own (a run of the same sign stays whole).
int Kind(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (WordByte(u)) return 0;
    if (Blank(c)) return 1;
    if (LineEnd(c)) return 2;
    return 3 + u;
}

std::string_view TagName(std::string_view tag) {  // tag: "<...>" without the brackets
    size_t from = tag.starts_with('/') ? 1 : 0;
    size_t to = from;
    while (to < tag.size() && (WordByte(static_cast<unsigned char>(tag[to])) || tag[to] == ':'))
        ++to;
    return tag.substr(from, to - from);
}

bool VoidTag(std::string_view name) {
    const std::string lower = LowerCase(std::string(name));
    for (const char* v : {"br", "img", "hr", "wbr", "meta", "link", "input", "col", "area"})
        if (lower == v) return true;
    return false;
}

// HeadingKey, and whether markup is left inside the heading.
std::string HeadingKey(std::string_view heading, bool& marked) {
    marked = false;
    std::string shown;
    std::vector<std::string> open;
    bool word = false;
    int lineEnds = 0;  // in a row, blanks between them aside
    for (size_t i = 0; i < heading.size();) {
        const char c = heading[i];
        if (c == '<') {
            const size_t close = heading.find('>', i);
            if (close == std::string_view::npos) return {};
            const std::string_view tag = heading.substr(i + 1, close - i - 1);
            const std::string name = LowerCase(std::string(TagName(tag)));
            if (tag.starts_with('!')) {
                // a comment or a declaration: nothing shown
            } else if (name == "br") {
                return {};  // a heading is one line
            } else if (!name.empty() && !VoidTag(name) && !tag.ends_with('/')) {
                marked = true;
                if (tag.starts_with('/')) {
                    if (open.empty() || open.back() != name) return {};
                    open.pop_back();
                } else {
                    open.push_back(name);
                }
            }
            i = close + 1;
            continue;
        }
        if (c == '>') return {};  // the end of a tag whose start is not in the heading
        if (LineEnd(c)) {
            if (c == '\n' || i + 1 >= heading.size() || heading[i + 1] != '\n') ++lineEnds;
            if (lineEnds > 1) return {};  // a blank line
            shown += ' ';
            ++i;
            continue;
        }
        if (!Blank(c)) lineEnds = 0;
        if (const size_t w = WordAt(heading, i)) {
            word = true;
            shown.append(heading.substr(i, w));
            i += w;
            continue;
        }
        shown += Blank(c) ? ' ' : c;
        ++i;
    }
    if (!open.empty() || !word) return {};
    // Blanks joined and trimmed; the heading's last dash, comma and full stop dropped as the
    // index drops them.
    std::string key;
    for (char c : shown)
        if (c != ' ' || (!key.empty() && key.back() != ' ')) key += c;
    while (!key.empty() && key.back() == ' ') key.pop_back();
    for (char c : {'-', ',', '.'})
        if (!key.empty() && key.back() == c) key.pop_back();
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (key.empty() || key.size() > kShortHeading) return {};
    int words = 1;
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] != ' ') continue;
        if (++words > kMostWords) return {};
        // A sentence ends inside: ". ", "! ", "? ", "; " before more of the heading.
        if (i > 0 &&
            (key[i - 1] == '.' || key[i - 1] == '!' || key[i - 1] == '?' || key[i - 1] == ';'))
            return {};
    }
    return LowerCase(std::move(key));
}

}  // namespace

std::string HeadingKey(std::string_view heading) {
    bool marked = false;
    return HeadingKey(heading, marked);
}

namespace {

struct Start {
    std::string marker;
    size_t leadLength = 0;  // of what stands before the selection in it
};

// What a pair finds.
struct Tally {
    long good = 0;    // distinct good headings
    long marked = 0;  // of them, those with markup left inside
    long bad = 0;
    long articles = 0;
    size_t headingChars = 0;  // of the distinct good headings
    std::unordered_set<std::string> seen;

    void Take(std::string_view heading) {
        ++articles;
        bool withMarkup = false;
        std::string key = HeadingKey(heading, withMarkup);
        if (key.empty()) {
            ++bad;
            return;
        }
        const size_t n = key.size();
        if (seen.insert(std::move(key)).second) {
            ++good;
            if (withMarkup) ++marked;
            headingChars += n;
        }
    }
    // A heading that keeps markup is written with it: it counts half, as the markers were
    // better put outside it.
    long Score() const { return 2 * (good - bad) - marked; }
};

struct Pair {
    const Start* start = nullptr;
    std::string end;
    Tally tally;
    ArticleCount count;  // over every piece, for the finalists
};

// The heading of the article whose start marker stands at `p`, as the index finds it: up to the
// first end marker at or after p (only within a heading's reach here), or nothing.
bool HeadingAt(std::string_view text, size_t p, std::string_view start, std::string_view end,
               std::string_view& heading, size_t& q) {
    const size_t reach = std::min(text.size(), p + start.size() + kHeadingReach + end.size());
    q = Find(text.substr(0, reach), end, Compare::Exact, p);
    if (q == std::string_view::npos || q < p + start.size()) return false;
    heading = text.substr(p + start.size(), q - p - start.size());
    return true;
}

// The articles of `text` as the index walks them: each start marker from where the last
// heading ended.
void TallyText(Tally& tally, std::string_view text, std::string_view start, std::string_view end,
               const std::atomic<bool>& cancel) {
    size_t from = 0;
    for (long step = 1;; ++step) {
        const size_t p = Find(text, start, Compare::Exact, from);
        if (p == std::string_view::npos) return;
        std::string_view heading;
        size_t q = 0;
        if (HeadingAt(text, p, start, end, heading, q)) {
            tally.Take(heading);
            from = q;
        } else {
            ++tally.articles;
            ++tally.bad;
            from = std::max(q == std::string_view::npos ? p + 1 : q, p + 1);
        }
        if (step % 4096 == 0 && cancel.load(std::memory_order_relaxed)) return;
    }
}

// The same on some of the articles of a piece, spread over it: `starts` are where the start
// marker stands there.
void TallySample(Tally& tally, std::string_view text, const std::vector<size_t>& starts,
                 std::string_view start, std::string_view end) {
    const size_t stride = std::max<size_t>(1, starts.size() / kSampleStarts);
    for (size_t j = 0; j < starts.size(); j += stride) {
        std::string_view heading;
        size_t q = 0;
        if (HeadingAt(text, starts[j], start, end, heading, q)) {
            tally.Take(heading);
        } else {
            ++tally.articles;
            ++tally.bad;
        }
    }
}

// Better first: more good headings less bad articles, fewer bad ones, shorter headings (the
// heading is not padded with what follows it), a start marker that does not begin with a line end
// (the markup of an article's start is enough where it finds as much), then the longer markers
// (more particular to an article's start) and, last, their text.
bool Better(const Pair& a, const Pair& b) {
    const auto key = [](const Pair& p) {
        return std::make_tuple(
            -p.tally.Score(), p.tally.bad, p.tally.headingChars, LineEnd(p.start->marker.front()),
            -static_cast<long>(p.start->marker.size()), -static_cast<long>(p.end.size()));
    };
    if (key(a) != key(b)) return key(a) < key(b);
    return std::tie(a.start->marker, a.end) < std::tie(b.start->marker, b.end);
}

bool SameFinds(const Tally& a, const Tally& b) {
    return a.good == b.good && a.marked == b.marked && a.bad == b.bad && a.articles == b.articles &&
           a.headingChars == b.headingChars;
}

// The best of `pairs`, at most `most`, one of each set that finds the same.
std::vector<Pair> Best(std::vector<Pair> pairs, size_t most) {
    std::sort(pairs.begin(), pairs.end(), Better);
    std::vector<Pair> kept;
    for (Pair& p : pairs) {
        if (kept.size() == most) break;
        if (p.tally.Score() <= 0 || p.tally.good < 2) continue;
        // A pair that finds less than half of what the best one finds is no choice to offer.
        if (!kept.empty() && 2 * p.tally.Score() < kept.front().tally.Score()) break;
        const bool same = std::any_of(kept.begin(), kept.end(),
                                      [&](const Pair& k) { return SameFinds(k.tally, p.tally); });
        if (!same) kept.push_back(std::move(p));
    }
    return kept;
}

// The line ends, blanks and whole tags just before the selection, at most kLeadBefore of them: the
// start of an article the selection begins after. Tags are taken on the selection's own line
// only: those of the line before end the article before.
std::string_view LeadBefore(std::string_view before) {
    size_t n = 0;
    for (bool lineEnd = false; n < before.size() && n < kLeadBefore;) {
        const size_t last = before.size() - 1 - n;
        const char c = before[last];
        if (Blank(c) || LineEnd(c)) {
            lineEnd = lineEnd || LineEnd(c);
            ++n;
            continue;
        }
        if (c != '>' || lineEnd) break;
        const size_t open = before.rfind('<', last);
        if (open == std::string_view::npos || before.size() - open > kLeadBefore ||
            before.substr(open, last - open).find('>') != std::string_view::npos)
            break;  // no one whole tag
        n = before.size() - open;
    }
    return before.substr(before.size() - n);
}

std::vector<Start> StartCandidates(std::string_view before, std::string_view selected) {
    // The heading's first word: outside a tag, after the blanks and signs that open the article.
    size_t first = 0;
    for (bool inTag = false; first < selected.size() && first < kLeadIn; ++first) {
        const char c = selected[first];
        if (inTag) {
            inTag = c != '>';
        } else if (c == '<') {
            inTag = true;
        } else if (WordAt(selected, first)) {
            break;
        }
    }
    std::vector<size_t> cuts{0};
    for (size_t k = 1; k <= first && k < selected.size(); ++k)
        // Never just after a "<": the heading would begin inside a tag.
        if (selected[k - 1] != '<' &&
            (k == first || selected[k - 1] == '>' || Kind(selected[k - 1]) != Kind(selected[k])))
            cuts.push_back(k);

    // What may stand before the selection: from each line start, run of blanks and tag among the
    // line ends, blanks and tags just before it.
    const std::string_view lead = LeadBefore(before);
    std::vector<std::string_view> leads{std::string_view()};
    for (size_t j = 0; j < lead.size(); ++j) {
        const bool lineStart =
            lead[j] == '\r' || (lead[j] == '\n' && (j == 0 || lead[j - 1] != '\r'));
        const bool blanksStart = Blank(lead[j]) && (j == 0 || !Blank(lead[j - 1]));
        if (lineStart || blanksStart || lead[j] == '<') leads.push_back(lead.substr(j));
    }

    std::vector<Start> starts;
    for (std::string_view l : leads)
        for (size_t k : cuts) {
            if (l.empty() && k == 0) continue;
            if (starts.size() == kMostStarts) return starts;
            Start s;
            s.marker = std::string(l) + std::string(selected.substr(0, k));
            s.leadLength = l.size();
            starts.push_back(std::move(s));
        }
    return starts;
}

// The end markers that may close the heading that begins at `from` in `article`: a tag after a
// word of the heading (whole, or cut where the kind of character changes), and the runs of signs
// and blanks after a word, from its end or from a change of their kind.
std::vector<std::string> EndCandidates(std::string_view article, size_t from) {
    std::vector<std::string> ends;
    const auto add = [&](std::string_view e) {
        if (!e.empty() && ends.size() < kMostEnds &&
            std::find(ends.begin(), ends.end(), e) == ends.end())
            ends.emplace_back(e);
    };
    const size_t to = std::min(article.size(), from + kHeadingReach);
    bool word = false;
    bool afterWord = false;  // the character before is the end of a word
    for (size_t i = from; i < to;) {
        if (const size_t w = WordAt(article, i)) {
            word = afterWord = true;
            i += w;
            continue;
        }
        if (word && article[i] == '<') {
            const size_t close = article.find('>', i);
            if (close != std::string_view::npos && close - i < kTagReach) {
                for (size_t k = i + 2; k <= close; ++k)
                    if (Kind(article[k - 1]) != Kind(article[k])) add(article.substr(i, k - i));
                add(article.substr(i, close + 1 - i));
                i = close + 1;
                afterWord = true;  // a tag closes what it follows as a word does
                continue;
            }
        }
        // A run begins after a word or where the kind of sign changes (". " then a line end).
        const bool runStart = afterWord || (i > from && Kind(article[i - 1]) != Kind(article[i]));
        // Nor a run from a ">": the heading would end inside a tag.
        if (word && runStart && article[i] != '>')
            for (size_t n = 1; n <= kRunReach && i + n <= article.size(); ++n) {
                const char c = article[i + n - 1];
                if (WordAt(article, i + n - 1) || c == '<') break;
                add(article.substr(i, n));
            }
        afterWord = false;
        ++i;
    }
    return ends;
}

std::vector<size_t> Positions(std::string_view text, std::string_view what) {
    std::vector<size_t> at;
    for (size_t p = Find(text, what, Compare::Exact); p != std::string_view::npos;
         p = Find(text, what, Compare::Exact, p + 1))
        at.push_back(p);
    return at;
}

}  // namespace

MarkerFinds JudgeMarkers(const std::vector<std::string_view>& pieces, std::string_view start,
                         std::string_view end) {
    const std::atomic<bool> never{false};
    Tally tally;
    if (!start.empty() && !end.empty())
        for (std::string_view piece : pieces) TallyText(tally, piece, start, end, never);
    return {tally.articles, tally.good, tally.bad};
}

std::vector<MarkerProposal> SuggestMarkers(const SuggestSource& source,
                                           const std::atomic<bool>& cancel, size_t most) {
    if (source.selected.empty() || source.piece >= source.pieces.size()) return {};
    const std::vector<Start> starts = StartCandidates(source.before, source.selected);
    const std::string_view lead = LeadBefore(source.before);
    const std::string joined = std::string(lead) + std::string(source.selected);

    // 1. Every pair on the selected article itself, then on a sample of its piece's articles.
    std::vector<Pair> tried;
    // The article of each start candidate: from its marker on, as `joined` holds it.
    for (const Start& s : starts) {
        if (cancel.load(std::memory_order_relaxed)) return {};
        const std::string_view article =
            std::string_view(joined).substr(lead.size() - s.leadLength);
        if (!article.starts_with(s.marker)) continue;
        // The selection is one whole article: its start marker stands nowhere else in it (but
        // at its very end, when the selection runs on to the next article's start).
        std::string_view whole = article;
        if (whole.size() > 2 * s.marker.size() && whole.ends_with(s.marker))
            whole.remove_suffix(s.marker.size());
        if (Find(whole, s.marker, Compare::Exact, 1) != std::string_view::npos) continue;
        // The sample: the selection's own piece, or when it holds the marker but once (a short
        // last piece) the next of a few others that holds it more often.
        std::string_view sample = source.pieces[source.piece];
        std::vector<size_t> at = Positions(sample, s.marker);
        for (size_t k = 0; at.size() < 2 && k < source.pieces.size() && k < kOtherSamples; ++k) {
            if (k == source.piece) continue;
            sample = source.pieces[k];
            at = Positions(sample, s.marker);
        }
        if (at.size() < 2) continue;
        for (std::string& end : EndCandidates(article, s.marker.size())) {
            std::string_view heading;
            size_t q = 0;
            if (!HeadingAt(article, 0, s.marker, end, heading, q) || HeadingKey(heading).empty())
                continue;
            Pair pair{&s, std::move(end), {}, {}};
            TallySample(pair.tally, sample, at, s.marker, pair.end);
            tried.push_back(std::move(pair));
        }
    }

    // 2. The best of them over every piece, each pair on a thread of its own.
    std::vector<Pair> finalists = Best(std::move(tried), kFinalists);
    {
        std::vector<std::jthread> workers;
        workers.reserve(finalists.size());
        for (Pair& f : finalists) {
            auto count = [&source, &cancel, &f] {
                f.tally = Tally{};
                for (std::string_view piece : source.pieces) {
                    if (cancel.load(std::memory_order_relaxed)) return;
                    TallyText(f.tally, piece, f.start->marker, f.end, cancel);
                    CountIndexedText(f.count, piece, f.start->marker, f.end);
                }
            };
            try {
                workers.emplace_back(count);
            } catch (const std::system_error&) {
                count();  // no thread to be had: counted here
            }
        }
    }
    if (cancel.load(std::memory_order_relaxed)) return {};
    std::vector<MarkerProposal> proposals;
    for (Pair& f : Best(std::move(finalists), most)) {
        MarkerProposal m;
        m.startMarker = f.start->marker;
        m.endMarker = f.end;
        m.goodHeadings = f.tally.good;
        m.badArticles = f.tally.bad;
        m.count = std::move(f.count);
        proposals.push_back(std::move(m));
    }
    return proposals;
}

}  // namespace dravik
