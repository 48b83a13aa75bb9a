/*
 * Finds where text really begins when a marker stops in the middle of a tag: OpenTagStart looks at
 * the marker's last "<", and the two Begin functions step back to it, so that the rest of the tag
 * is read as markup.
 */
#include "builder/heading_markup.h"

namespace dravik {
namespace {

bool BeginsTag(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '/' || c == '!' || c == '?';
}

}  // namespace

size_t OpenTagStart(std::string_view marker, char next) {
    const size_t lt = marker.rfind('<');
    if (lt == std::string_view::npos || marker.find('>', lt) != std::string_view::npos)
        return std::string_view::npos;
    // Only a "<" that ends the marker needs `next`; with the marker `</dt><` and the text `p>` it
    // is "p", so the tag opens at 5.
    const char after = lt + 1 < marker.size() ? marker[lt + 1] : next;
    return BeginsTag(after) ? lt : std::string_view::npos;
}

size_t HeadingHtmlBegin(std::string_view text, size_t p, size_t startSize, size_t headingEnd) {
    const size_t behind = p + startSize;
    const char next = behind < text.size() ? text[behind] : '\0';
    const size_t open = OpenTagStart(text.substr(p, startSize), next);
    if (open == std::string_view::npos) return behind;
    // Needs headingEnd at or behind `behind`; otherwise the length wraps and the search runs to
    // the text's end.
    if (text.substr(behind, headingEnd - behind).find('>') == std::string_view::npos) return behind;
    return p + open;
}

size_t BodyHtmlBegin(std::string_view text, size_t q, size_t endSize) {
    const size_t behind = q + endSize;
    const char next = behind < text.size() ? text[behind] : '\0';
    const size_t open = OpenTagStart(text.substr(q, endSize), next);
    return open == std::string_view::npos ? behind : q + open;
}

void CollapseBlanks(std::string& line) {
    size_t out = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        // Compares with the last byte kept, so a leading run leaves one blank too: "a   b" becomes
        // "a b".
        if (line[i] == ' ' && out > 0 && line[out - 1] == ' ') continue;
        line[out++] = line[i];
    }
    line.resize(out);
}

}  // namespace dravik
