#include "builder/unicode_driver.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>

#include "builder/build_check.h"
#include "builder/build_driver.h"
#include "builder/build_undo.h"
#include "builder/cards.h"
#include "builder/output_types.h"
#include "convert/abbreviations.h"
#include "convert/html_text.h"
#include "convert/link_text.h"
#include "formats/unicode/unicode_writers.h"
#include "workspace/state.h"

namespace dravik {

namespace {

// The files of a build of `r`, of Unicode output `row`, as its row describes them.
UnicodeFileSet FilesOf(int row, const UnicodeBuildRequest& r) {
    return UnicodeFilesOf(
        r.srcFolder / r.srcName, row,
        {.dictzip = r.dsl.dictzip, .abbreviations = !r.abbreviationsFile.empty()});
}

// The files a build of `r` may write over or make: the files of its row, and every file in the
// folder of its pictures and sounds (the build names the ones it writes there only as it writes
// them).
std::vector<std::filesystem::path> Targets(const UnicodeFileSet& files) {
    std::vector<std::filesystem::path> targets = files.files;
    if (files.resourceFolder.empty()) return targets;
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(files.resourceFolder, ec)))
        return targets;
    for (std::filesystem::recursive_directory_iterator it(files.resourceFolder, ec), end;
         !ec && it != end; it.increment(ec))
        if (!it->is_directory(ec)) targets.push_back(it->path());
    return targets;
}

// Of the files the build wrote, those in the folder of its pictures and sounds.
std::vector<std::filesystem::path> CarriedFiles(const UnicodeFileSet& files,
                                                const std::vector<std::filesystem::path>& written) {
    std::vector<std::filesystem::path> carried;
    if (files.resourceFolder.empty()) return carried;
    const std::filesystem::path folder = files.resourceFolder.lexically_normal();
    for (const std::filesystem::path& file : written) {
        const std::filesystem::path path = std::filesystem::absolute(file).lexically_normal();
        const auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
        if (f == folder.end() && p != path.end()) carried.push_back(file);
    }
    return carried;
}

}  // namespace

BuildResult StartUnicodeBuild(const UnicodeBuildRequest& r, int row, int16_t curPiece,
                              bool keepForUndo, const PieceStore& store, BuildProgress& progress,
                              std::vector<std::string>& check) {
    const std::string startTime = progress.TimeOfDay();
    BuildUndo undo;
    const UnicodeFileSet files = FilesOf(row, r);
    if (keepForUndo) {
        std::vector<std::filesystem::path> folders;
        for (const auto* folder : {&files.resourceFolder, &files.folder})
            if (!folder->empty()) folders.push_back(*folder);
        undo = KeepForUndo(Targets(files), store, folders);
    }
    UnicodeBuildResult built;
    try {
        built = BuildUnicode(r, progress);
    } catch (...) {
        DropUndo(undo);
        throw;
    }
    if (keepForUndo) {
        NoteMade(undo, CarriedFiles(files, built.written));
        NoteWritten(undo, store);
    }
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
    if (!built.labels.empty())
        result.labelTemplate = LabelTemplate{
            built.labels,
            {r.srcFolder / r.srcName, r.sourceStamp, r.abbreviationsFile, built.written}};
    return result;
}

UnicodeFileChoice FileChoiceOf(const UnicodeInputs& inputs) {
    return {.dictzip = inputs.dslDictzip, .abbreviations = !inputs.abbreviationsFile.empty()};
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

UnicodeBuildRequest UnicodeRequestOf(const BuildRequest& request, const UnicodeInputs& inputs,
                                     std::string_view viewText, const PieceStore& store) {
    AppState state;
    state.SrcName = request.srcName;
    state.SrcFolder = request.srcFolder;
    state.SrcStamp = request.sourceStamp;
    state.CurPiece = request.curPiece;
    return MakeUnicodeBuildRequest(state, inputs, viewText, store);
}

ArticleCount CountUnicodeArticles(const UnicodeBuildRequest& request,
                                  const std::atomic<bool>& cancel, const UnicodeOutputForm* form) {
    ArticleCount count;
    if (form)
        count.cardLayout = !form->stardict && !form->mdict && form->output != UnicodeOutput::Dsl
                               ? CardLayout::TwoColumns
                               : CardLayout::Article;
    std::string joined;
    std::string_view text = request.viewText;
    ArticleRules rules;
    try {
        if (request.pieceCount > 1) {
            for (int k = 1; k <= request.pieceCount; ++k) {
                if (cancel) {
                    count.cancelled = true;
                    return count;
                }
                joined += k == request.curPiece ? std::string(request.viewText)
                                                : request.store->LoadPiece(k);
            }
            text = joined;
        }
        rules = ReadingRules(request);
    } catch (const std::exception& e) {
        count.error = e.what();
        return count;
    }
    // The labels the build marks, of the table it reads, only for the cards shown.
    std::shared_ptr<const Abbreviations> table = request.abbreviations;
    if (form && !table && !request.abbreviationsFile.empty()) {
        try {
            table =
                std::make_shared<const Abbreviations>(ReadAbbreviations(request.abbreviationsFile));
        } catch (const std::exception&) {
            // The build refuses it and says why.
        }
    }
    // The articles are scanned once; when the first cards hold links and the output writes
    // them, the anchors of the whole source are found as the build finds them and the scan is
    // made again with the links looked up (a source without links costs no more).
    LinkTargets targets;
    ArticleScan scan;
    for (bool again = true; again;) {
        again = false;
        bool linked = false;
        count.firstHeadings.clear();
        count.firstCards.clear();
        count.longHeadings = 0;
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
                        linked = linked || !body.links.empty();
                        if (rules.links) {
                            LinkCount nowhere;
                            rules.links->Resolve(heading, body, nowhere);
                            DropSelfLinkLines(body);
                        }
                        long marked = 0;
                        if (table) MarkLabels(body, *table, marked);
                        count.firstCards.push_back(ArticleCard(heading, body, form->output,
                                                               form->stardict || form->mdict));
                    }
                }
                size_t chars = 0;
                for (char c : heading) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                if (chars > kLongHeading) ++count.longHeadings;
            });
            if (linked && !rules.links && LooksUpLinks(request, rules)) {
                FindLinkTargets(request, rules, targets);
                if (cancel) throw CountCancelled{};
                rules.links = &targets;
                again = true;
            }
        } catch (const CountCancelled&) {
            count.cancelled = true;
            return count;
        } catch (const std::exception& e) {
            count.error = e.what();  // a piece that cannot be read again for the links
            return count;
        }
    }
    count.articles = scan.articles;
    count.emptyHeadings = scan.emptyHeadings;
    count.unclosedStarts = scan.headingEndMissing;
    return count;
}

}  // namespace dravik
