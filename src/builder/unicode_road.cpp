#include "builder/unicode_road.h"

#include <stdexcept>
#include <string>

#include "builder/build_driver.h"
#include "builder/output_types.h"
#include "builder/roads.h"
#include "convert/dictzip.h"
#include "text/compare.h"

namespace dravik {
namespace {

bool IsBlankAt(std::string_view s, size_t i, size_t& length) {
    if (s[i] == ' ' || s[i] == '\t') {
        length = 1;
        return true;
    }
    if (s.substr(i, 2) == "\xC2\xA0") {  // no-break space
        length = 2;
        return true;
    }
    return false;
}

// The heading's lines as one line, tabs as blanks, blanks trimmed at both ends.
std::string HeadingLine(const RichText& rich) {
    std::string line = RichTextToPlain(rich);
    for (char& c : line)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    size_t begin = 0, n = 0;
    while (begin < line.size() && IsBlankAt(line, begin, n)) begin += n;
    size_t end = line.size();
    for (;;) {
        if (end > begin && line[end - 1] == ' ') {
            --end;
        } else if (end >= begin + 2 && line.compare(end - 2, 2, "\xC2\xA0") == 0) {
            end -= 2;
        } else {
            break;
        }
    }
    return line.substr(begin, end - begin);
}

// The articles as a StarDict dictionary in the folder STEM.stardict beside the source.
void BuildStarDict(const UnicodeBuildRequest& request, std::string& joined, std::string_view text,
                   const ArticleRules& rules, BuildProgress& progress, UnicodeBuildResult& result) {
    const std::string out = InitialOutFile(request.srcName);
    const std::string stem = out.substr(0, out.size() - 4);
    // The writer refuses these; a source named so is told before the work.
    if (stem.empty() || stem == "." || stem == "..")
        throw FileError(request.srcFolder / request.srcName,
                        "Словарь StarDict не создан: из имени исходного файла «" + request.srcName +
                            "» не выходит имя файлов словаря; переименуйте исходный файл");
    StarDictOptions options = *request.stardict;
    options.bookName = request.name;
    options.sourceName = request.srcName;
    StarDictWriter writer(std::move(options));
    progress.SetStatus("Ищу и преобразую статьи...");
    std::string review;  // the articles as "heading TAB text" lines, the text escaped as a table's
    result.scan = ScanArticles(text, rules, [&](std::string_view heading, const RichText& body) {
        writer.Add(heading, body);
        result.headings.emplace_back(heading);
        if (!request.review) return;
        review.append(heading).push_back('\t');
        review += TableEscape(RichTextToPlain(body));
        review += "\r\n";
    });
    std::string().swap(joined);
    if (request.review) result.reviewText = ReviewText(review);

    const std::string folderName = stem + ".stardict";
    const std::filesystem::path folder = request.srcFolder / folderName;
    // The files go into a folder of their own, but a link may lead it back to the source.
    const SourceGuard source{request.srcFolder / request.srcName, request.sourceStamp};
    for (const char* ext : {".ifo", ".idx", ".dict", ".dict.dz", ".syn"}) {
        const std::filesystem::path file = folder / (stem + ext);
        if (source.IsSource(file))
            throw FileError(file, "Словарь StarDict не создан: его файл " + file.string() +
                                      " — это исходный файл");
    }
    progress.SetStatus("Записываю " + folderName + "...");
    StarDictResult written = writer.Write(folder, stem);
    result.outFile = folderName + "/" + stem + ".ifo";
    for (const auto* path : {&written.ifo, &written.idx, &written.dict, &written.syn})
        if (!path->empty()) result.written.push_back(*path);
    result.stardict = std::move(written);
}

}  // namespace

ArticleScan ScanArticles(std::string_view text, const ArticleRules& rules,
                         const ArticleSink& article) {
    ArticleScan scan;
    if (!rules.plainText) {
        const size_t body = Find(text, "<body", Compare::Text);
        if (body != std::string_view::npos) text.remove_prefix(body);
        const size_t bodyEnd = Find(text, "</body>", Compare::Text);
        if (bodyEnd != std::string_view::npos) text = text.substr(0, bodyEnd);
    }
    const std::string start = (rules.newLine ? "\r\n" : "") + rules.startMarker;
    const std::string_view end = rules.endMarker;
    if (start.empty() || end.empty()) return scan;

    RichText heading, bodyText;
    auto convert = [&](std::string_view raw, RichText& out) {
        if (rules.plainText)
            PlainToRichText(raw, out);
        else
            HtmlToRichText(raw, out);
        scan.numericReferences += out.numericReferences;
    };
    size_t p = Find(text, start, Compare::Text);
    while (p != std::string_view::npos) {
        const size_t headingBegin = p + start.size();
        const size_t next = Find(text, start, Compare::Text, headingBegin);
        const std::string_view piece = text.substr(0, next);  // this article and all before it
        const size_t q = Find(piece, end, Compare::Text, headingBegin);
        if (q == std::string_view::npos) {
            ++scan.headingEndMissing;
        } else {
            convert(piece.substr(headingBegin, q - headingBegin), heading);
            const std::string line = HeadingLine(heading);
            if (line.empty()) {
                ++scan.emptyHeadings;
            } else {
                std::string_view body = piece.substr(q + end.size());
                // The blanks that part a plain article from its heading and the next one are
                // no text of it (in HTML they go as a browser drops them).
                if (rules.plainText) {
                    const size_t first = body.find_first_not_of(" \t");
                    body.remove_prefix(first == std::string_view::npos ? body.size() : first);
                    const size_t last = body.find_last_not_of(" \t\r\n");
                    body = body.substr(0, last == std::string_view::npos ? 0 : last + 1);
                }
                convert(body, bodyText);
                ++scan.articles;
                article(line, bodyText);
            }
        }
        p = next;
    }
    return scan;
}

UnicodeBuildResult BuildUnicode(const UnicodeBuildRequest& request, BuildProgress& progress) {
    UnicodeBuildResult result;
    progress.Busy(true);
    // The whole source: an article cut by a piece boundary is found whole.
    std::string joined;
    std::string_view text = request.viewText;
    if (request.pieceCount > 1 && request.store) {
        progress.SetStatus("Собираю куски исходного файла...");
        joined.reserve(request.store->TotalSize(request.pieceCount));
        for (int k = 1; k <= request.pieceCount; ++k) {
            if (k == request.curPiece)
                joined += request.viewText;
            else
                joined += request.store->LoadPiece(k);
            progress.ShowProgress(static_cast<double>(k) / request.pieceCount);
        }
        text = joined;
    }
    result.sourceSize = text.size();

    ArticleRules rules{request.startMarker, request.endMarker, request.newLine,
                       IsPlainTextSource(request.srcName, text)};
    result.plainText = rules.plainText;
    if (request.stardict) {
        BuildStarDict(request, joined, text, rules, progress, result);
        progress.ShowProgress(1);
        progress.Busy(false);
        return result;
    }
    UnicodeWriter writer(request.output);
    progress.SetStatus("Ищу и преобразую статьи...");
    result.scan = ScanArticles(text, rules, [&](std::string_view heading, const RichText& body) {
        writer.Add(heading, body);
        result.headings.emplace_back(heading);
    });
    std::string().swap(joined);  // the text is done with: its memory goes before the output's
    result.indexLanguage = request.indexLanguage.value_or(writer.Headings().Language());
    result.contentsLanguage = request.contentsLanguage.value_or(writer.Articles().Language());
    const std::string header =
        writer.Header(request.name, result.indexLanguage, result.contentsLanguage);
    if (request.review) result.reviewText = ReviewText(header) + ReviewText(writer.Body());
    std::string bytes =
        EncodeOutput(header, std::move(writer.Body()), request.output, request.dslEncoding);

    const std::string out = InitialOutFile(request.srcName);
    result.outFile = out.substr(0, out.size() - 4) + std::string(UnicodeExtension(request.output));
    if (request.dslDictzip && request.output == UnicodeOutput::Dsl) {
        progress.SetStatus("Сжимаю " + result.outFile + "...");
        try {
            bytes = DictzipCompress(bytes);
        } catch (const DictzipTooLarge&) {
            throw std::length_error("Файл " + result.outFile +
                                    ".dz не создан: " + std::to_string(bytes.size()) +
                                    " байт больше, чем вмещает сжатие dictzip; соберите словарь "
                                    "без --dictzip");
        }
        result.outFile += ".dz";
    }
    const std::filesystem::path target = request.srcFolder / result.outFile;
    progress.SetStatus("Записываю " + result.outFile + "...");
    SourceGuard source{request.srcFolder / request.srcName, request.sourceStamp};
    result.sourceBackup = WriteOutput(target, bytes, false, source, progress);
    result.written.push_back(target);
    progress.ShowProgress(1);
    progress.Busy(false);
    return result;
}

UnicodeBuildRequest MakeUnicodeBuildRequest(const AppState& state, const UnicodeInputs& inputs,
                                            std::string_view viewText, const PieceStore& store) {
    const UnicodeOutputForm& form = UnicodeOutputAt(inputs.row);
    auto takes = [&](UnicodeOption option) { return (form.options & option) != 0; };
    UnicodeBuildRequest r;
    r.output = form.output;
    if (form.stardict) r.stardict = takes(StarDictOption) ? inputs.stardict : StarDictOptions{};
    if (takes(DslEncodingOption)) r.dslEncoding = inputs.dslEncoding;
    r.dslDictzip = takes(DslDictzipOption) && inputs.dslDictzip;
    if (takes(DslLanguagesOption)) {
        r.indexLanguage = inputs.indexLanguage;
        r.contentsLanguage = inputs.contentsLanguage;
    }
    r.name = inputs.name;
    r.startMarker = inputs.startMarker;
    r.newLine = r.startMarker.starts_with("\r\n");
    if (r.newLine) r.startMarker.erase(0, 2);
    r.endMarker = inputs.endMarker;
    r.srcName = state.SrcName;
    r.srcFolder = state.SrcFolder;
    r.sourceStamp = state.SrcStamp;
    r.viewText = viewText;
    r.store = &store;
    r.pieceCount = inputs.pieceCount;
    r.curPiece = state.CurPiece;
    r.review = inputs.review;
    return r;
}

}  // namespace dravik
