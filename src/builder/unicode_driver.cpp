#include "builder/unicode_driver.h"

#include <exception>
#include <system_error>

#include "builder/build_check.h"
#include "builder/build_driver.h"
#include "builder/build_undo.h"
#include "builder/cards.h"
#include "builder/output_types.h"
#include "convert/html_text.h"
#include "formats/resources/resource_files.h"
#include "formats/unicode/unicode_writers.h"

namespace dravik {

namespace {

// The files a build of `r`, of Unicode output `row`, may write over or make.
std::vector<std::filesystem::path> Targets(int row, const UnicodeBuildRequest& r) {
    const UnicodeOutputForm& form = UnicodeOutputAt(row);
    const std::string out = InitialOutFile(r.srcName);
    const std::string stem = out.substr(0, out.size() - 4);
    std::vector<std::filesystem::path> targets;
    if (form.mdict) {
        // The .mdd too: a build without pictures removes one of an earlier build.
        for (const char* ext : {".mdx", ".mdd"}) targets.push_back(r.srcFolder / (stem + ext));
    } else if (!form.folder.empty()) {
        const std::filesystem::path folder = r.srcFolder / (stem + std::string(form.folder));
        for (std::string_view ending : form.folderFiles)
            targets.push_back(folder / (stem + std::string(ending)));
    } else {
        std::string name = stem + std::string(UnicodeExtension(form.output));
        if (r.dsl.dictzip) name += ".dz";
        targets.push_back(r.srcFolder / name);
        if (form.output == UnicodeOutput::Dsl) {
            // The archive of its pictures and sounds: a build without them removes one of an
            // earlier build.
            targets.push_back(DslResourceZip(r.srcFolder / name));
            // The labels' cards that a table of abbreviations writes beside a DSL.
            if (!r.abbreviationsFile.empty()) targets.push_back(r.srcFolder / (stem + "_abrv.dsl"));
        }
    }
    return targets;
}

}  // namespace

BuildResult StartUnicodeBuild(const UnicodeBuildRequest& r, int row, int16_t curPiece,
                              bool keepForUndo, const PieceStore& store, BuildProgress& progress,
                              std::vector<std::string>& check) {
    const std::string startTime = progress.TimeOfDay();
    BuildUndo undo;
    if (keepForUndo) undo = KeepForUndo(Targets(row, r), store);
    UnicodeBuildResult built;
    try {
        built = BuildUnicode(r, progress);
    } catch (...) {
        DropUndo(undo);
        throw;
    }
    if (keepForUndo) NoteWritten(undo, store);
    undo.source = r.srcFolder / r.srcName;
    undo.sourceBackup = built.sourceBackup;

    BuildResult result;
    result.outFile = built.outFile;
    result.noArticles = built.noArticles;
    result.namesShown = built.outFile;
    result.stats = {built.sourceSize, built.scan.articles, startTime, progress.TimeOfDay()};
    result.reportTitle = r.name;
    result.reportLines = ReportLines(result);
    check = CheckUnicodeBuild(r, built);
    result.titleCaption = built.outFile + " в " + r.srcFolder.string();
    result.typeListVisible = false;
    result.outputTypeCaption = "";
    result.pieceListVisible = false;
    result.viewText = std::move(built.reviewText);
    result.curPiece = curPiece;
    result.selectionStart = 0;
    result.sourceBackup = built.sourceBackup;
    result.undo = std::move(undo);
    return result;
}

void RemoveEmptyOutputFolder(const std::filesystem::path& srcFolder, const std::string& outFile) {
    const size_t slash = outFile.find('/');
    if (slash == std::string::npos) return;
    std::error_code ec;
    std::filesystem::remove(srcFolder / outFile.substr(0, slash), ec);  // if empty
}

namespace {
struct CountCancelled {};
}  // namespace

ArticleCount CountUnicodeArticles(const BuildRequest& request, const std::string& viewText,
                                  const PieceStore& store, const std::atomic<bool>& cancel,
                                  const UnicodeOutputForm* form) {
    ArticleCount count;
    if (form)
        count.cardLayout = !form->stardict && !form->mdict && form->output != UnicodeOutput::Dsl
                               ? CardLayout::TwoColumns
                               : CardLayout::Article;
    std::string joined;
    std::string_view text = viewText;
    try {
        if (request.Split()) {
            for (int k = 1; k <= request.Pieces(); ++k) {
                if (cancel) {
                    count.cancelled = true;
                    return count;
                }
                joined += k == request.curPiece ? viewText : store.LoadPiece(k);
            }
            text = joined;
        }
    } catch (const std::exception& e) {
        count.error = e.what();
        return count;
    }
    ArticleRules rules{request.startMarker, request.endMarker, false,
                       IsPlainTextSource(request.srcName, text)};
    rules.newLine = rules.startMarker.starts_with("\r\n");
    if (rules.newLine) rules.startMarker.erase(0, 2);
    ArticleScan scan;
    try {
        RichText body;
        scan = ScanHeadings(text, rules, [&](std::string_view heading, std::string_view raw) {
            if (cancel) throw CountCancelled{};
            if (count.firstHeadings.size() < kHeadingsShown) {
                count.firstHeadings.push_back(ReviewText(heading));
                if (form) {
                    // Only the few bodies shown are converted: a count of articles costs no
                    // more than their headings, however long the articles are.
                    ConvertArticleBody(raw, rules, body);
                    count.firstCards.push_back(
                        ArticleCard(heading, body, form->output, form->stardict || form->mdict));
                }
            }
            size_t chars = 0;
            for (char c : heading) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            if (chars > kLongHeading) ++count.longHeadings;
        });
    } catch (const CountCancelled&) {
        count.cancelled = true;
        return count;
    }
    count.articles = scan.articles;
    count.emptyHeadings = scan.emptyHeadings;
    count.unclosedStarts = scan.headingEndMissing;
    return count;
}

}  // namespace dravik
