/*
 * Builds the expected results of the build steps in the plainest way, one whole-text replacement
 * after another. Source text is cut to its body and its markers become placeholders, which the
 * finishing step later turns into row breaks or leftover text. The encoding functions then add the
 * byte order mark and convert. The order of the replacements is part of the result.
 */
#include "references.h"

#include "builder/output_types.h"
#include "builder/piece_passes.h"
#include "builder/roads.h"
#include "convert/html_to_text.h"
#include "text/compare.h"

namespace dravik {

std::string NormaliseSourcePlain(std::string text, const BuildRequest& request,
                                 const std::filesystem::path& scratchFile) {
    ReplaceAllInPlace(text, "\t", "   ");

    // The cut keeps the "<body" tag itself but drops "</body>" and all after it. A text lacking
    // either tag is not cut at that end.
    size_t body = Find(text, "<body", Compare::Text);
    if (body != std::string::npos) text.erase(0, body);
    size_t bodyEnd = Find(text, "</body>", Compare::Text);
    if (bodyEnd != std::string::npos) text.resize(bodyEnd);

    ReplaceAllInPlace(text, request.startMarker, kStartPlaceholder, Compare::Text);
    ReplaceAllInPlace(text, request.endMarker, kEndPlaceholder, Compare::Text);

    const OutputForm& output = OutputOf(request.outputType);
    if (!output.convertsHtml) return text;
    for (const TextRule& r : output.convertRules) ReplaceAllInPlace(text, r.find, r.with, r.cmp);
    return HtmlToText(std::move(text), scratchFile);
}

std::string FinishOutput(std::string text, const BuildRequest& request, int piecePosition,
                         bool lastPiece) {
    const OutputForm& output = OutputOf(request.outputType);
    // Source line ends must go before the row breaks come in, or those would be flattened too.
    // Afterwards a CRLF can only come from a row break.
    ReplaceAllInPlace(text, "\r\n", " ");
    ReplaceAllInPlace(text, "\r", " ");
    ReplaceAllInPlace(text, "\n", " ");
    ReplaceAllInPlace(text, kStartPlaceholder, output.rowBreak);
    ReplaceAllInPlace(text, " \r\n", "\r\n");

    // An end placeholder that closed no heading gives the marker back, unless the marker is
    // markup.
    std::string leftover = " ";
    if (request.endMarker.find('<') == std::string::npos)
        leftover = ReplaceAll(request.endMarker, "\"", " ");
    ReplaceAllInPlace(text, kEndPlaceholder, leftover);

    if (output.laysOut) {
        for (const TextRule& r : output.layOutRules) ReplaceAllInPlace(text, r.find, r.with, r.cmp);
        if (output.layOutEdges) output.layOutEdges(text, piecePosition, lastPiece);
    }

    ReplaceAllInPlace(text, "  ", " ");

    // The header is made from the finished body and inserted last, so none of the replacements
    // above touch it.
    if (piecePosition == 0 && output.header) text.insert(0, output.header(text, request));
    return text;
}

std::string WholeUtf8(UnicodeWriter& writer, std::string_view name, std::string_view indexLanguage,
                      std::string_view contentsLanguage) {
    return writer.Header(name, indexLanguage, contentsLanguage) + writer.Body();
}

std::string EncodeOutput(std::string utf8, UnicodeOutput output, DslEncoding dslEncoding) {
    return EncodeOutput({}, std::move(utf8), output, dslEncoding);
}

std::string EncodeOutput(std::string_view header, std::string body, UnicodeOutput output,
                         DslEncoding dslEncoding) {
    if (output != UnicodeOutput::Dsl && header.empty()) return body;
    if (output != UnicodeOutput::Dsl || dslEncoding == DslEncoding::Utf8) {
        const std::string_view bom = output == UnicodeOutput::Dsl ? "\xEF\xBB\xBF" : "";
        std::string out;
        out.reserve(bom.size() + header.size() + body.size());
        out.append(bom).append(header).append(body);
        return out;
    }
    std::string out = "\xFF\xFE";
    // Two bytes per UTF-8 byte is enough: ASCII grows from 1 to 2, Cyrillic stays at 2 and a
    // four-byte character at 4.
    out.reserve(2 + 2 * (header.size() + body.size()));
    out += Utf8ToUtf16LE(header);
    out += Utf8ToUtf16LE(body);
    return out;
}

}  // namespace dravik
