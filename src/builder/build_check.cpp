#include "builder/build_check.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>
#include <unordered_map>

#include "builder/output_types.h"
#include "text/codepage.h"
#include "text/compare.h"

namespace dravik {
namespace {

constexpr size_t kShownBytes = 60;  // a heading named in a line is cut to about this much

std::string_view Trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A heading named in a line (UTF-8), cut at a character boundary when long.
std::string Shown(std::string_view utf8) {
    if (utf8.size() <= kShownBytes) return "«" + std::string(utf8) + "»";
    size_t cut = kShownBytes;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
    return "«" + std::string(utf8.substr(0, cut)) + "…»";
}

// A tag: "<" and a letter, "/" or "!", and a ">" behind it.
bool HoldsMarkup(std::string_view heading) {
    for (size_t lt = heading.find('<'); lt != std::string_view::npos;
         lt = heading.find('<', lt + 1)) {
        if (lt + 1 >= heading.size()) break;
        const auto c = static_cast<unsigned char>(heading[lt + 1]);
        if ((std::isalpha(c) || c == '/' || c == '!') && heading.find('>', lt) != heading.npos)
            return true;
    }
    return false;
}

void Say(std::vector<std::string>& lines, const char* what, long n) {
    if (n > 0) lines.push_back(what + std::to_string(n));
}

// The duplicate headings of `headings` (blanks at their ends left out, empty ones skipped):
// one line naming how many and the first few. `utf8` turns a heading into UTF-8.
template <class ToUtf8>
void SayDuplicates(std::vector<std::string>& lines, const std::vector<std::string>& headings,
                   ToUtf8 utf8) {
    std::unordered_map<std::string_view, long> seen;
    seen.reserve(headings.size());
    std::vector<std::string_view> first;
    long distinct = 0, articles = 0;
    for (const std::string& h : headings) {
        const std::string_view t = Trimmed(h);
        if (t.empty()) continue;
        const long n = ++seen[t];
        if (n == 2) {
            ++distinct;
            articles += 2;
            if (first.size() < kDuplicatesShown) first.push_back(t);
        } else if (n > 2) {
            ++articles;
        }
    }
    if (distinct == 0) return;
    std::string line = "Повторяющихся заголовков: " + std::to_string(distinct) +
                       " (статей с ними: " + std::to_string(articles) + "), например: ";
    for (size_t i = 0; i < first.size(); ++i) line += (i ? ", " : "") + Shown(utf8(first[i]));
    lines.push_back(std::move(line));
}

// Numeric character references "&#N;" and "&#xH;" in `text`.
long NumericReferences(std::string_view text) {
    long n = 0;
    for (size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
        size_t p = at + 2;
        const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
        if (hex) ++p;
        const size_t digits = p;
        while (p < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[p])) != 0
                                       : std::isdigit(static_cast<unsigned char>(text[p])) != 0))
            ++p;
        if (p > digits && p < text.size() && text[p] == ';') ++n;
    }
    return n;
}

}  // namespace

TextForCheck ReadForCheck(const BuildRequest& request, std::string_view viewText,
                          const PieceStore& store) {
    TextForCheck text;
    BuildFindings& found = text.found;
    std::string& whole = text.whole;
    const bool textRoad = request.outputType != BibleDictionary;
    try {
        whole.reserve(request.Split() ? store.TotalSize(request.Pieces()) + viewText.size()
                                      : viewText.size());
        for (int i = 1; i <= request.Pieces(); ++i) {
            const bool view = !request.Split() || i == request.curPiece;
            const std::string piece = view ? std::string(viewText) : store.LoadPiece(i);
            // Each piece of a text road is cut to its body alone.
            const size_t body =
                i > 1 && textRoad ? Find(piece, "<body", Compare::Text) : std::string::npos;
            if (body != std::string::npos && body > 0) {
                found.bodyLoss += static_cast<long>(body);
                ++found.bodyPieces;
            }
            whole += piece;
        }
    } catch (const std::exception& e) {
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
    if (convertedAtLoad && OutputOf(request.outputType).convert != nullptr)
        found.references = NumericReferences(whole);
    BuildRequest one = request;
    one.pieceEntries = {"000"};
    one.curPiece = 1;
    const std::atomic<bool> never{false};
    found.whole =
        CountArticles(one, whole, store, scratchFile, never, std::numeric_limits<size_t>::max());
    std::string().swap(whole);
    // What the headings say is found now, so that they need no memory during the build.
    const ArticleCount& count = found.whole;
    std::vector<std::string>& lines = found.headingLines;
    Say(lines, "Статей с пустым заголовком: ", count.emptyHeadings);
    SayDuplicates(lines, count.firstHeadings, Cp1251ToUtf8);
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
        Say(lines, "Статей потеряно на границах кусков (признак разрезан границей): ",
            found.whole.articles - result.stats.articleCount);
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

std::vector<std::string> CheckUnicodeBuild(const UnicodeBuildRequest& request,
                                           const UnicodeBuildResult& result) {
    std::vector<std::string> lines;
    auto say = [&](const char* what, size_t n) { lines.push_back(what + std::to_string(n)); };
    size_t empty = static_cast<size_t>(result.scan.emptyHeadings);
    if (result.stardict) {
        const StarDictResult& sd = *result.stardict;
        say("Записей в словаре StarDict: ", sd.entries);
        say("Синонимов (файл .syn): ", sd.synonyms);
        say("Повторов заголовков объединено: ", sd.mergedDuplicates);
        empty += sd.emptyHeadings;
        say("Статей с пустым заголовком (не записаны): ", empty);
        if (sd.cutHeadings) say("Заголовков укорочено до 255 байт: ", sd.cutHeadings);
        if (sd.plainForSize)
            lines.push_back("Статьи не поместились в сжатый файл .dict.dz: записан несжатый " +
                            sd.dict.filename().string());
    } else if (empty) {
        say("Статей с пустым заголовком (не записаны): ", empty);
    }
    // In plain text a "&#N;" is no markup: it is decoded all the same (the characters a source in
    // another encoding brought are written so at its load), and the user is told how many.
    if (result.plainText && result.scan.numericReferences)
        say("Ссылок &#N; в простом тексте прочитано как символы: ", result.scan.numericReferences);
    if (result.scan.headingEndMissing)
        say("Статей без признака конца заголовка (не записаны): ",
            static_cast<size_t>(result.scan.headingEndMissing));
    if (!(request.stardict && request.stardict->mergeDuplicates))
        SayDuplicates(lines, result.headings, [](std::string_view h) { return std::string(h); });
    const auto longHeadings =
        std::count_if(result.headings.begin(), result.headings.end(), [](const std::string& h) {
            return std::count_if(h.begin(), h.end(), [](char c) {
                       return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                   }) > static_cast<long>(kLongHeading);
        });
    Say(lines, "Заголовков длиннее 100 знаков: ", static_cast<long>(longHeadings));
    return lines;
}

std::string CheckText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

}  // namespace dravik
