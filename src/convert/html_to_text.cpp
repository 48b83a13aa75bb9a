#include "convert/html_to_text.h"

#include <string_view>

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
    for (const Rule& r : kTagRules) ReplaceAllInPlace(text, r.find, r.with, Compare::Text);
    for (const Rule& r : kProtectRules) ReplaceAllInPlace(text, r.find, r.with, Compare::Exact);
    if (auto stripped = StripMarkup(text, scratchFile)) text = std::move(*stripped);
    for (const Rule& r : kEntityRules) ReplaceAllInPlace(text, r.find, r.with, Compare::Exact);
    ReplaceAllInPlace(text, "[p]", "<br>", Compare::Exact);
    return text;
}

}  // namespace dravik
