/*
 * Gathers what a build would lose or show badly, and turns it into lines for the user.
 * ReadForCheck joins the pieces into one text while they are still as the build will find them,
 * and FindInText counts the articles in that joined text as if it had never been cut. CheckBuild
 * then sets this count against the one the build reached piece by piece; the difference is what
 * the cuts cost. An error from the reading step travels inside the findings and replaces the other
 * lines.
 */
#include "builder/build_check.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "builder/output_types.h"
#include "builder/piece_passes.h"
#include "builder/piece_pool.h"
#include "builder/roads.h"
#include "text/codepage.h"
#include "text/compare.h"

#include "builder/check_lines.h"

namespace dravik {

using namespace check;  // the pieces the checks share

TextForCheck ReadForCheck(const BuildRequest& request, std::string_view viewText,
                          const PieceStore& store) {
    TextForCheck text;
    BuildFindings& found = text.found;
    std::string& whole = text.whole;
    const bool textRoad = request.outputType != BibleDictionary;
    std::vector<size_t> cuts;  // where each piece after the first begins in the whole text
    try {
        // Room for the stored pieces and the view together, because the view stands for a piece
        // whose stored text may be shorter.
        whole.reserve(request.Split() ? store.TotalSize(request.Pieces()) + viewText.size()
                                      : viewText.size());
        for (int i = 1; i <= request.Pieces(); ++i) {
            const bool view = !request.Split() || i == request.curPiece;
            // Noted before the piece is appended, so it is the offset at which the piece begins:
            // pieces of 100, 50 and 70 characters give the cuts 100 and 150.
            if (i > 1) cuts.push_back(whole.size());
            const std::string piece = view ? std::string(viewText) : store.LoadPiece(i);
            // Each piece of a text road is cut to its body alone.
            const size_t body =
                i > 1 && textRoad ? Find(piece, "<body", Compare::Text) : std::string::npos;
            // The tag's offset is itself the number of characters in front of it: 40 adds 40,
            // while a piece that begins with the tag loses nothing and isn't counted.
            if (body != std::string::npos && body > 0) {
                found.bodyLoss += static_cast<long>(body);
                ++found.bodyPieces;
            }
            whole += piece;
        }
        found.headingCuts = HeadingsCut(whole, cuts, request.startMarker, request.endMarker,
                                        MarkerCompare(request));
    } catch (const std::exception& e) {
        // A half-read text would give wrong counts, so it is released and only the message goes
        // on; FindInText returns as soon as it sees one.
        found.error = e.what();
        std::string().swap(whole);
    }
    return text;
}

BuildFindings FindBeforeBuild(const BuildRequest& request, std::string_view viewText,
                              const PieceStore& store, bool convertedAtLoad,
                              const std::filesystem::path& scratchFile) {
    return FindInText(request, ReadForCheck(request, viewText, store), store, convertedAtLoad,
                      scratchFile);
}

BuildFindings FindInText(const BuildRequest& request, TextForCheck text, const PieceStore& store,
                         bool convertedAtLoad, const std::filesystem::path& scratchFile) {
    BuildFindings found = std::move(text.found);
    if (!found.error.empty()) return found;
    std::string whole = std::move(text.whole);
    // Counted on the text as read, since the conversion drops these references and the converted
    // text would no longer show them.
    if (convertedAtLoad && OutputOf(request.outputType).convertsHtml)
        found.references = NumericReferences(whole);
    // The joined text is passed as the view of a request with a single piece, so articles that
    // cross a cut are counted whole and no piece is read from the store.
    BuildRequest one = request;
    one.pieceEntries = {"000"};
    one.curPiece = 1;
    const std::atomic<bool> never{false};
    // No limit on the headings kept: duplicates and markup are looked for in all of them, not just
    // in the first three.
    found.whole =
        CountArticles(one, whole, store, scratchFile, never, std::numeric_limits<size_t>::max());
    // The joined text is no longer needed and can be large, so it goes before the headings are
    // compared.
    std::string().swap(whole);
    // What the headings say is found now, so that they need no memory during the build.
    const ArticleCount& count = found.whole;
    std::vector<std::string>& lines = found.headingLines;
    Say(lines, "Статей с пустым заголовком: ", count.emptyHeadings);
    SayDuplicates(lines, count.firstHeadings, Cp1251ToUtf8, BuildWorkers(request.jobs));
    Say(lines, "Заголовков длиннее 100 знаков: ", count.longHeadings);
    Say(lines, "Заголовков с разметкой (<…>): ",
        std::count_if(count.firstHeadings.begin(), count.firstHeadings.end(),
                      [](const std::string& h) { return HoldsMarkup(h); }));
    Say(lines, "Статей без признака конца заголовка: ", count.unclosedStarts);
    std::vector<std::string>().swap(found.whole.firstHeadings);
    return found;
}

std::vector<std::string> CheckBuild(const BuildRequest& request, const BuildResult& result,
                                    const BuildFindings& found) {
    std::vector<std::string> lines;
    const std::string error = found.error.empty() ? found.whole.error : found.error;
    if (!error.empty()) {
        lines.push_back("Проверка сборки не выполнена: " + error);
        return lines;
    }
    lines = found.headingLines;
    if (request.Split()) {
        const long lost = found.whole.articles - result.stats.articleCount;
        // Of 5 lost articles with 2 headings cut, 2 are put down to headings and 3 to markers. A
        // heading cut that cost no article can't push the share above the loss, and the inner max
        // keeps the upper bound from falling below zero, which std::clamp requires.
        const long headings = std::clamp(found.headingCuts, 0L, std::max(lost, 0L));
        Say(lines,
            "Статей потеряно на границах кусков (признак разрезан границей): ", lost - headings);
        Say(lines, "Статей потеряно на границах кусков (заголовок разрезан границей): ", headings);
        if (found.bodyLoss > 0)
            lines.push_back("Текста потеряно перед «<body» в следующих кусках: " +
                            std::to_string(found.bodyLoss) +
                            " знаков (кусков: " + std::to_string(found.bodyPieces) + ")");
    }
    if (found.references > 0)
        lines.push_back(
            "Символов, которых нет в Windows-1251 (&#N;), выброшено "
            "преобразованием текста: " +
            std::to_string(found.references) +
            "; их сохраняет юникодный вариант (--unicode, тип «… (UTF-8)»)");
    return lines;
}

std::string CheckText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

}  // namespace dravik
