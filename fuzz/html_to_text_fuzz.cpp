// HTML to text on any bytes, beside a plain reading of its steps: every rule a replace-all
// pass over the whole text, one byte at a time. Both with a scratch file that can be written
// and with one that cannot (the text then keeps its markup).
#include <cstddef>
#include <cstdint>

#include "convert/html_to_text.h"
#include "fuzz_support.h"
#include "text/compare.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {

struct Rule {
    std::string_view find;
    std::string_view with;
};

// The rules in their order, as the conversion applies them.
constexpr Rule kTagRules[] = {
    {"<a>", ""},       {"<a ", "<"},       {"</a>", ""},        {"<b>", ""},
    {"</b>", ""},      {"<i>", ""},        {"</i>", ""},        {"<p>", "[p]"},
    {"<p ", "[p]<"},   {"<br>", "[p]"},    {"<div>", "[p]"},    {"<div ", "[p]<"},
    {"</div>", "[p]"}, {"<table>", "[p]"}, {"<table ", "[p]<"}, {"</tr>", "[p]"},
    {"</td>", " | "},  {"</pre>", "[p]"},  {"<li>", "[p]\x95"}, {"<li ", "[p]\x95<"},
};
// These run before the strip, which would otherwise take "&lt;" for a run and drop it: "a&lt;b"
// becomes "a[lt]b", passes the strip whole and ends as "a<b".
constexpr Rule kProtectRules[] = {{"&lt;", "[lt]"}, {"&gt;", "[gt]"}};
// A strip leaves no "&" or ";", so after one only "[lt]" and "[gt]" can still match; the other
// rules act on text that kept its markup. "&amp;" stands last so that "&amp;quot;" ends as
// "&quot;" and not as a quote mark.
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

bool MatchesAt(std::string_view text, size_t at, std::string_view what, bool fold) {
    // Needs `at` no greater than the text's size, or the unsigned subtraction wraps; both callers
    // stay below it.
    if (what.size() > text.size() - at) return false;
    for (size_t k = 0; k < what.size(); ++k) {
        unsigned char a = static_cast<unsigned char>(text[at + k]);
        unsigned char b = static_cast<unsigned char>(what[k]);
        if (fold ? ToLowerByte(a) != ToLowerByte(b) : a != b) return false;
    }
    return true;
}

size_t PlainFind(std::string_view text, std::string_view what, bool fold) {
    if (what.empty()) return std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i)
        if (MatchesAt(text, i, what, fold)) return i;
    return std::string_view::npos;
}

// One pass from left to right that never looks again at what it has put in: "&amp;amp;" under the
// "&amp;" rule gives "&amp;", not "&".
std::string PlainReplace(std::string_view text, const Rule& rule, bool fold) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (!rule.find.empty() && MatchesAt(text, i, rule.find, fold)) {
            out += rule.with;
            i += rule.find.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::string PlainHtmlToText(std::string text, bool strip) {
    // "x<BODY a>hi</body>z" is cut to "hi". A body tag with no ">" loses only what stands before
    // it, and without a body tag the whole text is kept, "</body>" included.
    if (size_t start = PlainFind(text, "<body", true); start != std::string::npos) {
        size_t close = text.find('>', start);
        text.erase(0, close == std::string::npos ? start : close + 1);
        // Searched after the cut, so a "</body>" ahead of the body tag does not count.
        if (size_t end = PlainFind(text, "</body>", true); end != std::string::npos)
            text.resize(end);
    }
    // A tag with attributes leaves an open "<" for the strip to close: "<p class=x>" becomes
    // "[p]<class=x>", then "[p]" with the strip, or "<br><class=x>" in the end without it.
    for (const Rule& r : kTagRules) text = PlainReplace(text, r, true);
    for (const Rule& r : kProtectRules) text = PlainReplace(text, r, false);
    if (strip) text = fuzz::ReferenceStrip(text);
    for (const Rule& r : kEntityRules) text = PlainReplace(text, r, false);
    // Line breaks travel as "[p]" because a "<br>" put in earlier would be stripped; a "[p]"
    // already in the input turns into "<br>" too.
    return PlainReplace(text, {"[p]", "<br>"}, false);
}

const fuzz::ProcessFolder& Folder() {
    static const fuzz::ProcessFolder folder("dravik-fuzz-html-");
    return folder;
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dravik;
    const std::string in(fuzz::Bytes(data, size));
    DRAVIK_FUZZ_CHECK(HtmlToText(in, Folder().Path() / "tz00") == PlainHtmlToText(in, true));
    DRAVIK_FUZZ_CHECK(HtmlToText(in, Folder().Path() / "missing" / "tz00") ==
                      PlainHtmlToText(in, false));
    Folder().Clear();
    return 0;
}
