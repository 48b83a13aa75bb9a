#include <string>

#include "builder/roads.h"
#include "text/compare.h"

namespace dravik {

long MarkArticles(std::string& text, int outputType, size_t viewLength, BuildProgress& progress) {
    // One pass that builds the new text: replacing in place would move the rest of the piece
    // once per article. The separators hold no "{", so after one of them the next start
    // placeholder can only begin behind the end placeholder it replaced.
    const std::string_view sep = OutputOf(outputType).headingSeparator;
    const size_t n = kStartPlaceholder.size();
    long count = 0;
    // Made in a buffer kept between calls, which takes the old text in turn: a fresh one for
    // each piece would be memory the system must clear first.
    thread_local std::string out;
    size_t copied = 0;
    size_t from = 0;
    for (;;) {
        size_t p = Find(text, kStartPlaceholder, Compare::Exact, from);
        if (p == std::string::npos) break;
        size_t q = Find(text, kEndPlaceholder, Compare::Exact, p);
        if (q == std::string::npos) break;
        if (count == 0) {
            out.clear();
            out.reserve(text.size() + text.size() / 8);
        }
        out.append(text, copied, q - copied);
        const size_t qOut = out.size();  // q in the text as it now stands
        out.append(sep);
        copied = q + n;
        from = copied;
        ++count;
        progress.ShowProgress(static_cast<double>(qOut + 1) / static_cast<double>(viewLength));
    }
    if (count > 0) {
        out.append(text, copied, std::string::npos);
        text.swap(out);
        if (out.capacity() > (8u << 20)) std::string().swap(out);  // keep no large text alive
    }
    return count;
}

IndexedPiece IndexHeadings(std::string_view piece, std::string_view startMarker,
                           std::string_view endMarker, size_t baseOffset, BuildProgress& progress) {
    IndexedPiece result;
    size_t from = 0;
    for (;;) {
        size_t p = Find(piece, startMarker, Compare::Exact, from);
        if (p == std::string_view::npos) break;
        size_t q = Find(piece, endMarker, Compare::Exact, p);
        if (q == std::string_view::npos) break;

        std::string heading(piece.substr(p, q - p));
        ReplaceAllInPlace(heading, startMarker, "");
        ReplaceAllInPlace(heading, endMarker, "");
        ReplaceAllInPlace(heading, "\r\n", " ");
        if (!heading.empty() && heading.back() == '-') heading.pop_back();
        if (!heading.empty() && heading.back() == ',') heading.pop_back();
        if (!heading.empty() && heading.back() == '.') heading.pop_back();

        result.entries += "\r\n";
        result.entries += heading;
        result.entries += " \r\n";
        result.entries += std::to_string(baseOffset + p);
        ++result.count;
        // An end marker found at the start marker itself closes an empty heading; the scan
        // then goes on behind the start marker instead of finding the same article again.
        from = q == p ? p + startMarker.size() : q;
        progress.ShowProgress(static_cast<double>(q + 1) / static_cast<double>(piece.size()));
    }
    return result;
}

}  // namespace dravik
