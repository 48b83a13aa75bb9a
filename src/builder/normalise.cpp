#include "builder/roads.h"
#include "convert/html_to_text.h"
#include "text/compare.h"

namespace dravik {
namespace {

struct Rule {
    std::string_view find;
    std::string_view with;
};

// Every straight quote becomes a typographic one (Windows-1251 0x93 opening, 0x94 closing), so
// that no quote of the text can end a CSV field. Order matters: the last rule takes the rest.
constexpr Rule kCsvQuoteRules[] = {
    {" \"", " \x93"}, {"\r\n\"", "\r\n\x93"}, {"\" ", "\x94 "}, {"\".", "\x94."},
    {"\";", "\x94;"}, {"\",", "\x94,"},       {"\":", "\x94:"}, {"\"-", "\x94-"},
    {"(\"", "(\x93"}, {"\")", "\x94)"},       {"\"", "\x93"},
};

// The formatting a DSL card can carry, as its bracket tags.
constexpr std::string_view kDslTags[] = {"i", "b", "u", "sub", "sup"};

}  // namespace

std::string NormaliseSource(std::string text, const BuildRequest& request,
                            const std::filesystem::path& scratchFile) {
    ReplaceAllInPlace(text, "\t", "   ");

    size_t body = Find(text, "<body", Compare::Text);
    if (body != std::string::npos) text.erase(0, body);
    size_t bodyEnd = Find(text, "</body>", Compare::Text);
    if (bodyEnd != std::string::npos) text.resize(bodyEnd);

    ReplaceAllInPlace(text, request.startMarker, kStartPlaceholder, Compare::Text);
    ReplaceAllInPlace(text, request.endMarker, kEndPlaceholder, Compare::Text);

    if (request.outputType == Csv) {
        for (const Rule& r : kCsvQuoteRules) ReplaceAllInPlace(text, r.find, r.with);
        return HtmlToText(std::move(text), scratchFile);
    }
    if (request.outputType == Dsl) {
        for (std::string_view t : kDslTags) {
            const std::string name(t);
            ReplaceAllInPlace(text, "<" + name + ">", "[" + name + "]", Compare::Text);
            ReplaceAllInPlace(text, "<" + name + " ", "[" + name + "]<", Compare::Text);
            ReplaceAllInPlace(text, "</" + name + ">", "[/" + name + "]", Compare::Text);
        }
        ReplaceAllInPlace(text, "<!--", "<br>{{");
        ReplaceAllInPlace(text, "-->", "}}");
        return HtmlToText(std::move(text), scratchFile);
    }
    return text;
}

}  // namespace dravik
