/*
 * Maps the anchors of a source to the articles holding them and turns unresolved links into links
 * to headings. Articles must be added in the source's order, after the preface: an anchor with no
 * text behind it waits in waiting_ and goes to the next article added. Finish drops those still
 * waiting once the last article is in. Resolve only reads the finished map, so it belongs after
 * all the adding.
 */
#include "builder/link_targets.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "text/plain_text.h"

namespace dravik {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
bool IsAlpha(char c) {
    // Setting bit 0x20 folds A-Z onto a-z; bytes of 0x80 and up fall outside the range whether
    // char is signed or not.
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
// Only `s` is folded, so `lowered` must be given in lower case.
bool SameLowered(std::string_view s, std::string_view lowered) {
    if (s.size() != lowered.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if ((s[i] >= 'A' && s[i] <= 'Z' ? s[i] + 0x20 : s[i]) != lowered[i]) return false;
    return true;
}

}  // namespace

void LinkCount::Add(const LinkCount& other) {
    // Must come before the sum: the other's example is taken only while this count is still 0.
    // Adding the counts in the source's order therefore keeps the earliest example.
    if (nowhere == 0 && other.nowhere > 0) {
        example = other.example;
        exampleHeading = other.exampleHeading;
    }
    nowhere += other.nowhere;
}

void LinkTargets::AddPreface(std::string_view raw) {
    std::vector<Anchor> anchors;
    ReadAnchors(raw, anchors);
    AddPreface(anchors);
}

void LinkTargets::AddArticle(std::string_view heading, std::string_view raw) {
    std::vector<Anchor> anchors;
    ReadAnchors(raw, anchors);
    AddArticle(heading, anchors);
}

void LinkTargets::AddPreface(std::vector<Anchor>& anchors) {
    Place(anchors, kNone);
}

void LinkTargets::AddArticle(std::string_view heading, std::vector<Anchor>& anchors) {
    // The number is the index the heading gets by the push_back on the next line.
    const auto article = static_cast<uint32_t>(headings_.size());
    headings_.push_back(heading);
    for (const std::string& id : waiting_) Put(id, article);
    // Cleared before Place, which fills waiting_ again with the anchors at this article's own end;
    // clearing afterwards would lose them.
    waiting_.clear();
    Place(anchors, article);
}

bool LinkTargets::Waiting(const std::string& id) const {
    return std::find(waiting_.begin(), waiting_.end(), id) != waiting_.end();
}

void LinkTargets::Finish() {
    waiting_.clear();
}

void LinkTargets::Put(const std::string& id, uint32_t article) {
    // Anchors of the preface that text follows come with kNone and are dropped here, as are empty
    // ids.
    if (article == kNone || id.empty()) return;
    std::vector<uint32_t>& at = anchors_[id];
    // Article numbers only grow, so a look at the last entry is enough to skip an id repeated
    // within one article, and the list stays sorted for the binary search in Find.
    if (at.empty() || at.back() != article) at.push_back(article);
}

namespace {

struct Found {
    std::string id;  // UTF-8
    size_t at;       // the "<" of its tag
};

// The anchors of `raw` (an element's id, an a's name) in their order, and where its last
// character of text outside the tags ends (0 and `anyText` false when it holds none).
void FindAnchors(std::string_view raw, std::vector<Found>& found, size_t& lastText, bool& anyText) {
    const char* s = raw.data();
    const size_t n = raw.size();
    lastText = 0;
    anyText = false;
    size_t i = 0;
    while (i < n) {
        const void* lt = std::memchr(s + i, '<', n - i);
        const size_t t = lt ? static_cast<size_t>(static_cast<const char*>(lt) - s) : n;
        // Walks back from the "<" to the last character that is no blank; blanks alone between
        // tags do not count as text. `k` is one past that character.
        for (size_t k = t; k > i; --k) {
            if (!IsBlank(s[k - 1])) {
                lastText = k;
                anyText = true;
                break;
            }
        }
        if (!lt) break;
        i = t + 1;
        // Tested before the other "<!" forms, because a comment may hold ">" and ends only at
        // "-->". One left open takes the rest of the text.
        if (raw.substr(t, 4) == "<!--") {
            const size_t end = raw.find("-->", t + 4);
            i = end == std::string_view::npos ? n : end + 3;
            continue;
        }
        if (i < n && (s[i] == '/' || s[i] == '!' || s[i] == '?')) {
            // An end tag, a doctype or a bogus comment: no text up to its ">".
            const size_t close = raw.find('>', i);
            i = close == std::string_view::npos ? n : close + 1;
            continue;
        }
        // A "<" before anything but a letter begins no tag; the scan goes on right behind it.
        if (i >= n || !IsAlpha(s[i])) continue;
        const size_t nameBegin = i;
        while (i < n && !IsBlank(s[i]) && s[i] != '/' && s[i] != '>') ++i;
        const bool isA = SameLowered(raw.substr(nameBegin, i - nameBegin), "a");
        // The attributes, read as the conversion reads them.
        while (i < n && s[i] != '>') {
            if (IsBlank(s[i]) || s[i] == '/') {
                ++i;
                continue;
            }
            // The first character is taken whatever it is, so even a stray "=" moves the scan
            // forward and the loop ends.
            const size_t attr = i++;
            while (i < n && !IsBlank(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=') ++i;
            const std::string_view name = raw.substr(attr, i - attr);
            while (i < n && IsBlank(s[i])) ++i;
            // An attribute without a value is no anchor; the scan stands at the next attribute or
            // at the tag's end.
            if (i >= n || s[i] != '=') continue;
            ++i;
            while (i < n && IsBlank(s[i])) ++i;
            if (i >= n) break;
            size_t value = i, valueEnd;
            if (s[i] == '"' || s[i] == '\'') {
                // Inside quotes a ">" belongs to the value. A quote never closed takes the value
                // to the end of the text.
                const size_t close = raw.find(s[i], i + 1);
                value = i + 1;
                valueEnd = close == std::string_view::npos ? n : close;
                i = close == std::string_view::npos ? n : close + 1;
            } else {
                while (i < n && !IsBlank(s[i]) && s[i] != '>') ++i;
                valueEnd = i;
            }
            // A `name` counts only on an <a>, an `id` on any element.
            if (SameLowered(name, "id") || (isA && SameLowered(name, "name"))) {
                Found f{{}, t};
                AppendAttributeUtf8(raw.substr(value, valueEnd - value), f.id);
                found.push_back(std::move(f));
            }
        }
        if (i < n) ++i;
    }
}

}  // namespace

std::vector<std::string> LinkTargets::AnchorsIn(std::string_view raw) {
    std::vector<Found> found;
    size_t lastText = 0;
    bool anyText = false;
    FindAnchors(raw, found, lastText, anyText);
    std::vector<std::string> ids;
    ids.reserve(found.size());
    for (Found& f : found) ids.push_back(std::move(f.id));
    return ids;
}

void LinkTargets::ReadAnchors(std::string_view raw, std::vector<Anchor>& out) {
    std::vector<Found> found;
    size_t lastText = 0;  // just behind the last character of text outside the tags
    bool anyText = false;
    FindAnchors(raw, found, lastText, anyText);
    // In `<a name="x"></a> Word <b id="y">` the "d" of "Word" ends at 21: "x" with its tag at 0 is
    // followed, "y" with its tag at 22 is not and will wait for the next article.
    for (Found& f : found) out.push_back({std::move(f.id), anyText && f.at < lastText});
}

void LinkTargets::Place(std::vector<Anchor>& anchors, uint32_t article) {
    for (Anchor& a : anchors) {
        if (a.followed)
            Put(a.id, article);
        else
            waiting_.push_back(std::move(a.id));
    }
}

// With the articles {3, 8} for an id, `from` 5 gives 8, while `from` 9 finds none behind and falls
// back to 3. The list is never empty, as Put adds an article whenever it creates an entry.
std::optional<std::string_view> LinkTargets::Find(const std::string& id, uint32_t from) const {
    const auto it = anchors_.find(id);
    if (it == anchors_.end()) return std::nullopt;
    const std::vector<uint32_t>& at = it->second;
    const auto k = std::lower_bound(at.begin(), at.end(), from);
    return headings_[k == at.end() ? at.front() : *k];
}

std::string LinkTargets::FragmentOf(std::string_view href) {
    while (!href.empty() && IsBlank(href.front())) href.remove_prefix(1);
    const size_t hash = href.find('#');
    if (hash == std::string_view::npos) return std::string();
    std::string_view fragment = href.substr(hash + 1);
    while (!fragment.empty() && IsBlank(fragment.back())) fragment.remove_suffix(1);
    return PercentDecoded(fragment);
}

// Changes only links that are still kUnresolved, so links settled earlier keep their kind.
void LinkTargets::Resolve(std::string_view heading, RichText& article, LinkCount& count) const {
    for (RichText::Link& link : article.links) {
        if (link.kind != LinkKind::kUnresolved) continue;
        std::string_view href = article.HrefOf(link);
        while (!href.empty() && IsBlank(href.front())) href.remove_prefix(1);
        while (!href.empty() && IsBlank(href.back())) href.remove_suffix(1);
        const size_t hash = href.find('#');
        const std::string fragment =
            hash == std::string_view::npos ? std::string() : PercentDecoded(href.substr(hash + 1));
        // npos is the largest size_t, so min takes whichever of "#" and "?" comes first, or the
        // whole href when it has neither.
        const std::string_view path = href.substr(0, std::min(hash, href.find('?')));
        // Without a "/" find_last_of gives npos, and npos + 1 is 0: the whole path. From
        // "dir/ch.one.htm?x#id" the path is "dir/ch.one.htm" and the name "ch".
        std::string_view file = path.substr(path.find_last_of('/') + 1);
        file = file.substr(0, file.find('.'));  // the merge's anchor: the name before its first dot
        const std::string stem = PercentDecoded(file);
        std::optional<std::string_view> target;
        if (!fragment.empty()) {
            // Files of a merged source may use the same id, so the search starts at the article of
            // the file's own anchor. If that anchor is unknown, `from` stays 0 and the first
            // holder wins.
            uint32_t from = 0;
            if (!stem.empty()) {
                if (const auto it = anchors_.find(stem); it != anchors_.end())
                    from = it->second.front();
            }
            target = Find(fragment, from);
        } else if (!stem.empty()) {
            target = Find(stem, 0);
        } else {
            link.kind = LinkKind::kText;  // "#": the top of the page, no place of it
            continue;
        }
        if (!target) {
            link.kind = LinkKind::kNowhere;
            // Only the first miss leaves its href and heading as the example; later ones just
            // count.
            if (count.nowhere++ == 0) {
                count.example = std::string(href);
                count.exampleHeading = std::string(heading);
            }
        } else if (*target == heading) {
            // The heading texts are compared, not the article numbers, so a link to another
            // article with the same heading becomes kSelf as well.
            link.kind = LinkKind::kSelf;
        } else {
            article.SetTarget(link, *target);
        }
    }
}

}  // namespace dravik
