#include "convert/html_to_text.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <string_view>
#include <vector>

#include "convert/strip_markup.h"
#include "text/compare.h"

namespace dravik {
namespace {

struct Rule {
    std::string_view find;
    std::string_view with;
};

// Block tags become the paragraph marker; inline tags go. Matched regardless of case, in this
// order: a later rule may match what an earlier one made ("<a b>" becomes "<b>", then goes).
constexpr Rule kTagRules[] = {
    {"<a>", ""},       {"<a ", "<"},       {"</a>", ""},        {"<b>", ""},
    {"</b>", ""},      {"<i>", ""},        {"</i>", ""},        {"<p>", "[p]"},
    {"<p ", "[p]<"},   {"<br>", "[p]"},    {"<div>", "[p]"},    {"<div ", "[p]<"},
    {"</div>", "[p]"}, {"<table>", "[p]"}, {"<table ", "[p]<"}, {"</tr>", "[p]"},
    {"</td>", " | "},  {"</pre>", "[p]"},  {"<li>", "[p]\x95"}, {"<li ", "[p]\x95<"},
};

// Escaped brackets survive the strip step as markers.
constexpr Rule kProtectRules[] = {{"&lt;", "[lt]"}, {"&gt;", "[gt]"}};

// Entities (Windows-1251 bytes on the right) and the markers, compared exactly.
constexpr Rule kEntityRules[] = {
    {"&quot;", "\""},    {"[lt]", "<"},       {"[gt]", ">"},      {"&laquo;", "\xAB"},
    {"&raquo;", "\xBB"}, {"&#171;", "\xAB"},  {"&#187;", "\xBB"}, {"&#147;", "\x93"},
    {"&#148;", "\x94"},  {"&#132;", "\x84"},  {"&#150;", "\x96"}, {"&#151;", "\x97"},
    {"&sect;", "\xA7"},  {"&para;", "\xB6"},  {"&copy;", "\xA9"}, {"&reg;", "\xAE"},
    {"&#174;", "\xAE"},  {"&plusm;", "\xB1"}, {"&deg;", "\xB0"},  {"&not;", "\xAC"},
    {"&nbsp;", " "},     {"uml;", "\\:"},     {"acute;", "'"},    {"grave;", "`"},
    {"circ;", "^"},      {"tilde;", "~"},     {"oelig;", "oe"},   {"Oelig;", "Oe"},
    {"aelig;", "ae"},    {"Aelig;", "Ae"},    {"&amp;", "&"},
};

// The pairs of letters that follow a "<" somewhere in the text, case folded. A tag rule whose
// pair is missing cannot match, and its pass is skipped: most of the twenty rules find nothing
// in a given dictionary. The set may hold more pairs than the text (never fewer): after a pass
// only the places around its replacements are looked at again.
class TagPairs {
public:
    explicit TagPairs(const std::string& text) { Mark(text, 0, text.size()); }
    // Adds the pairs of every "<" in [from, to).
    void Mark(const std::string& text, size_t from, size_t to) {
        const char* d = text.data();
        const size_t n = text.size();
        for (size_t i = from; i < to;) {
            const void* hit = std::memchr(d + i, '<', to - i);
            if (!hit) break;
            i = static_cast<size_t>(static_cast<const char*>(hit) - d);
            unsigned a = i + 1 < n ? ToLowerByte(static_cast<unsigned char>(d[i + 1])) : 0;
            unsigned b = i + 2 < n ? ToLowerByte(static_cast<unsigned char>(d[i + 2])) : 0;
            bits_[(a << 8) | b] = true;
            ++i;
        }
    }
    bool MayMatch(std::string_view find) const {
        unsigned a = ToLowerByte(static_cast<unsigned char>(find[1]));
        unsigned b = ToLowerByte(static_cast<unsigned char>(find[2]));
        return bits_[(a << 8) | b];
    }

private:
    std::bitset<65536> bits_;
};

// One tag rule over the whole text, noting the pairs its replacements may have made.
void TagPass(std::string& text, const Rule& rule, TagPairs& pairs, std::string& scratch) {
    size_t pos = Find(text, rule.find, Compare::Text);
    if (pos == std::string::npos) return;
    scratch.clear();
    scratch.reserve(text.size() + text.size() / 8);
    std::vector<size_t> edits;  // where the replacements went in the new text
    size_t read = 0;
    while (pos != std::string::npos) {
        scratch.append(text, read, pos - read);
        edits.push_back(scratch.size());
        scratch.append(rule.with);
        read = pos + rule.find.size();
        pos = Find(text, rule.find, Compare::Text, read);
    }
    scratch.append(text, read, std::string::npos);
    text.swap(scratch);
    // A pair is new only where its "<" stands at most two characters before a replacement's
    // end, from two characters before its start on.
    for (size_t o : edits)
        pairs.Mark(text, o >= 2 ? o - 2 : 0, std::min(text.size(), o + rule.with.size() + 1));
}

void CutToBody(std::string& text) {
    size_t start = Find(text, "<body", Compare::Text);
    if (start == std::string::npos) return;
    size_t close = text.find('>', start);
    text.erase(0, close == std::string::npos ? text.size() : close + 1);
    size_t end = Find(text, "</body>", Compare::Text);
    if (end != std::string::npos) text.resize(end);
}

}  // namespace

std::string HtmlToText(std::string text, const std::filesystem::path& scratchFile) {
    CutToBody(text);
    TagPairs pairs(text);
    std::string scratch;
    for (const Rule& r : kTagRules)
        if (pairs.MayMatch(r.find)) TagPass(text, r, pairs, scratch);
    for (const Rule& r : kProtectRules) ReplaceAllInPlace(text, r.find, r.with, Compare::Exact);
    bool stripped = false;
    if (auto out = StripMarkup(text, scratchFile)) {
        text = std::move(*out);
        stripped = true;
    }
    // After the strip no ";" is left and no rule makes one, so only the rows without a ";"
    // can still match.
    for (const Rule& r : kEntityRules)
        if (!stripped || r.find.find(';') == std::string_view::npos)
            ReplaceAllInPlace(text, r.find, r.with, Compare::Exact);
    ReplaceAllInPlace(text, "[p]", "<br>", Compare::Exact);
    return text;
}

}  // namespace dravik
