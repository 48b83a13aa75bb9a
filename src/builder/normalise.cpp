/*
 * Prepares a piece's text for its output, either through the rule chains of PiecePasses or by
 * plain replacements made one after another.
 */
#include "builder/piece_passes.h"
#include "builder/roads.h"
#include "text/compare.h"

namespace dravik {

std::string NormaliseSource(std::string text, const BuildRequest& request,
                            const std::filesystem::path& scratchFile) {
    return PiecePasses(request).Normalise(std::move(text), scratchFile);
}

std::string NormaliseSourcePlain(std::string text, const BuildRequest& request,
                                 const std::filesystem::path& scratchFile) {
    ReplaceAllInPlace(text, "\t", "   ");

    size_t body = Find(text, "<body", Compare::Text);
    if (body != std::string::npos) text.erase(0, body);
    // Searched only after the front is cut, so a "</body>" standing before "<body" cannot empty
    // the text.
    size_t bodyEnd = Find(text, "</body>", Compare::Text);
    if (bodyEnd != std::string::npos) text.resize(bodyEnd);

    // Must precede convert, which rewrites markup: for Dsl a "<b>" marker would already be "[b]"
    // and never match.
    ReplaceAllInPlace(text, request.startMarker, kStartPlaceholder, Compare::Text);
    ReplaceAllInPlace(text, request.endMarker, kEndPlaceholder, Compare::Text);

    if (const auto convert = OutputOf(request.outputType).convert)
        return convert(std::move(text), scratchFile);
    return text;
}

}  // namespace dravik
