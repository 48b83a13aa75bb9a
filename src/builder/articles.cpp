#include <cstring>
#include <string>
#include <vector>

#include "builder/roads.h"
#include "text/compare.h"

namespace dravik {

long MarkArticles(std::string& text, int outputType, size_t viewLength, BuildProgress& progress) {
    // The end placeholders that close a heading are found first, then replaced in place in one
    // move of the text: forward when the separator is no longer than the placeholder, from the
    // end when it is (the text grown first). Replacing one by one would move the rest of the
    // piece once per article, and a new text would be memory the system must clear first. The
    // separators hold no "{", so after one of them the next start placeholder can only begin
    // behind the end placeholder it replaced.
    const std::string_view sep = OutputOf(outputType).headingSeparator;
    const size_t n = kStartPlaceholder.size();
    thread_local std::vector<size_t> ends;  // kept from piece to piece
    ends.clear();
    size_t from = 0;
    for (;;) {
        size_t p = Find(text, kStartPlaceholder, Compare::Exact, from);
        if (p == std::string::npos) break;
        size_t q = Find(text, kEndPlaceholder, Compare::Exact, p);
        if (q == std::string::npos) break;
        // q in the text as it will stand
        const size_t qOut = q + ends.size() * sep.size() - ends.size() * n;
        ends.push_back(q);
        from = q + n;
        progress.ShowProgress(static_cast<double>(qOut + 1) / static_cast<double>(viewLength));
    }
    const size_t count = ends.size();
    if (count == 0) return 0;
    char* d = text.data();
    if (sep.size() <= n) {
        size_t w = ends[0], copied = ends[0];
        for (size_t k = 0; k < count; ++k) {
            const size_t q = ends[k];
            if (q > copied) std::memmove(d + w, d + copied, q - copied);
            w += q - copied;
            std::memcpy(d + w, sep.data(), sep.size());
            w += sep.size();
            copied = q + n;
        }
        std::memmove(d + w, d + copied, text.size() - copied);
        text.resize(w + text.size() - copied);
    } else {
        const size_t old = text.size();
        text.resize(old + count * (sep.size() - n));
        d = text.data();
        size_t end = old, w = text.size();  // the bytes before `end` go to before `w`
        for (size_t k = count; k-- > 0;) {
            const size_t after = ends[k] + n;
            w -= end - after;
            std::memmove(d + w, d + after, end - after);
            w -= sep.size();
            std::memcpy(d + w, sep.data(), sep.size());
            end = ends[k];
        }
    }
    if (ends.capacity() > (1u << 16)) std::vector<size_t>().swap(ends);
    return static_cast<long>(count);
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
