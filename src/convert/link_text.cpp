/*
 * Writes the links of a converted article for text outputs and removes lines that hold nothing but
 * a permalink. Both writers gather the neighbouring runs of one link on a line, set aside the
 * blanks around that text, and name the target separately only when the text differs from it by
 * more than letter case. They read each link's kind and target, so links must be resolved
 * beforehand. The line removal edits the article in place and keeps runs, lines and media points
 * consistent with one another.
 */
#include "convert/link_text.h"

#include <algorithm>
#include <span>

#include "text/plain_text.h"

namespace dravik {
namespace {

// The next character of UTF-8 `s` at `i` (moved on), letter case folded for Latin and Cyrillic.
char32_t NextFolded(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t c = b;
    size_t n = 1;
    if (b >= 0xF0) {
        n = 4;
        c = b & 0x07;
    } else if (b >= 0xE0) {
        n = 3;
        c = b & 0x0F;
    } else if (b >= 0xC0) {
        n = 2;
        c = b & 0x1F;
    }
    if (n > 1) {
        // A sequence cut off by the end of the text counts as one byte with its own value, so the
        // loop below never reads past the end.
        if (i + n > s.size()) n = 1;
        // Each following byte adds six bits: D0 96 starts as 0x10 and becomes 0x416, which the
        // folding below turns into 0x436.
        for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (n == 1) c = b;
    }
    i += n;
    if ((c >= 'A' && c <= 'Z') || (c >= 0x410 && c <= 0x42F)) return c + 0x20;
    // This block lies 0x50 below its small letters, not 0x20: U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

bool SameFolded(std::string_view a, std::string_view b) {
    size_t i = 0, k = 0;
    while (i < a.size() && k < b.size())
        if (NextFolded(a, i) != NextFolded(b, k)) return false;
    // Both must be used up, or "cat" would equal "cats".
    return i == a.size() && k == b.size();
}

bool IsBlankByte(char c) {
    return c == ' ' || c == '\t';
}

// The result is a view into `s`, even when nothing is left: for a text of blanks it is empty and
// stands at the end. The callers rely on this when they subtract data pointers to get the length
// of the leading blanks.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlankByte(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlankByte(s.back())) s.remove_suffix(1);
    return s;
}

// The text of the link of runs[k] from there to its last run on the line; `end` its end.
std::string LinkTextFrom(const RichText& rich, std::span<const RichText::Run> runs, size_t k,
                         size_t& end) {
    std::string text;
    for (end = k; end < runs.size() && runs[end].link == runs[k].link; ++end)
        text += rich.TextOf(runs[end]);
    return text;
}

}  // namespace

// True means the run is dealt with and the caller writes nothing for it; false leaves its text to
// the caller. `run` must be an element of the article's own runs on `line`, not a copy, because
// its index comes from its address.
bool AppendDslLink(const RichText& rich, const RichText::Line& line, const RichText::Run& run,
                   const AppendLinkText& escape, std::string& out) {
    const RichText::Link* link = rich.LinkOf(run);
    if (!link) return false;
    if (link->kind == LinkKind::kSelf) return true;
    if (link->kind != LinkKind::kArticle && link->kind != LinkKind::kExternal) return false;
    const auto runs = rich.RunsOf(line);
    const auto k = static_cast<size_t>(&run - runs.data());
    // The check looks at this line only, so a link that runs over two lines is written once on
    // each.
    if (k > 0 && runs[k - 1].link == run.link) return true;  // written with the link's first run
    size_t end = 0;
    const std::string text = LinkTextFrom(rich, runs, k, end);
    const std::string_view shown = Trimmed(text);
    const bool article = link->kind == LinkKind::kArticle;
    const std::string_view target = article ? rich.TargetOf(*link) : Trimmed(rich.HrefOf(*link));
    std::string form = article ? "[ref]" : "[url]";
    escape(target, form);
    form += article ? "[/ref]" : "[/url]";
    const size_t lead = static_cast<size_t>(shown.data() - text.data());
    escape(std::string_view(text).substr(0, lead), out);
    // With target "cat", the text " Cat " gives " [ref]cat[/ref] ", while "see" gives "see
    // ([ref]cat[/ref])". A link whose text is only blanks keeps them, followed by the bare form.
    if (shown.empty() || SameFolded(shown, target)) {
        out += form;
    } else {
        escape(shown, out);
        out += " (" + form + ")";
    }
    escape(std::string_view(text).substr(lead + shown.size()), out);
    return true;
}

std::string RichTextToPlainWithLinks(const RichText& rich) {
    if (rich.links.empty()) return RichTextToPlain(rich);
    std::string out;
    out.reserve(rich.text.size() + rich.lines.size());
    for (size_t i = 0; i < rich.lines.size(); ++i) {
        if (i > 0) out.push_back('\n');
        const auto runs = rich.RunsOf(rich.lines[i]);
        for (size_t k = 0; k < runs.size();) {
            const RichText::Link* link = rich.LinkOf(runs[k]);
            // Links of the other kinds, external ones included, come out as their text alone.
            if (!link || (link->kind != LinkKind::kArticle && link->kind != LinkKind::kSelf)) {
                out += rich.TextOf(runs[k++]);
                continue;
            }
            size_t end = 0;
            const std::string text = LinkTextFrom(rich, runs, k, end);
            k = end;
            if (link->kind == LinkKind::kSelf) continue;
            const std::string_view shown = Trimmed(text);
            const size_t lead = static_cast<size_t>(shown.data() - text.data());
            out.append(text, 0, lead);
            const std::string_view target = rich.TargetOf(*link);
            // With target "cat", "Cat" becomes "{cat}" and "the pet" becomes "the pet {cat}".
            if (!shown.empty() && !SameFolded(shown, target)) out.append(shown).push_back(' ');
            out.append("{").append(target).append("}");
            out.append(text, lead + shown.size());
        }
    }
    return out;
}

// The text and the links stay untouched, so the byte offsets in runs and media points and the link
// numbers in runs remain valid; only runs, lines and the line numbers of media points change.
void DropSelfLinkLines(RichText& rich) {
    // Only a line with a permalink goes: an article without one is left as it is, at no cost.
    if (std::none_of(rich.links.begin(), rich.links.end(),
                     [](const RichText::Link& link) { return link.kind == LinkKind::kSelf; }))
        return;
    const auto self = [&](const RichText::Run& run) {
        const RichText::Link* link = rich.LinkOf(run);
        return link && link->kind == LinkKind::kSelf;
    };
    const size_t count = rich.lines.size();
    std::vector<char> pictured(count, 0);
    for (const RichText::Media& m : rich.media)
        if (m.line < count) pictured[m.line] = 1;
    // A line goes when it held a permalink and nothing else shows; an empty line (a break of the
    // source) stays unless it would begin or end the article.
    std::vector<char> gone(count, 0);
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        const auto runs = rich.RunsOf(rich.lines[i]);
        // A line with a media point is never dropped, even if its only text is a permalink, so
        // every point keeps its line.
        if (runs.empty() || pictured[i]) continue;
        bool link = false, shown = false;
        for (const RichText::Run& run : runs) {
            if (self(run))
                link = true;
            else if (rich.TextOf(run).find_first_not_of(" \t") != std::string_view::npos)
                shown = true;
        }
        if (link && !shown) gone[i] = 1, any = true;
    }
    if (!any) return;
    const auto empty = [&](size_t i) {
        return gone[i] || (rich.RunsOf(rich.lines[i]).empty() && !pictured[i]);
    };
    // Dropping a line can leave an empty one at either edge, where RichText allows none; empty
    // lines between kept ones stay.
    size_t first = 0, end = count;
    while (first < end && empty(first)) gone[first++] = 1;
    while (end > first && empty(end - 1)) gone[--end] = 1;
    std::vector<size_t> newIndex(count, 0);
    std::vector<RichText::Run> runs;
    runs.reserve(rich.runs.size());
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        // Holds the number of kept lines before this one: if the middle of three lines goes, the
        // indexes are 0, 1, 1.
        newIndex[i] = kept;
        if (gone[i]) continue;
        RichText::Line line = rich.lines[i];
        const size_t from = runs.size();
        for (size_t k = line.firstRun; k < line.endRun; ++k) runs.push_back(rich.runs[k]);
        line.firstRun = from;
        line.endRun = runs.size();
        // Writing in place is harmless since `kept` never passes `i`: the slot overwritten has
        // already been read.
        rich.lines[kept++] = line;
    }
    rich.lines.resize(kept);
    rich.runs = std::move(runs);
    for (RichText::Media& m : rich.media) m.line = newIndex[m.line];
}

}  // namespace dravik
