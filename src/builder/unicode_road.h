// The Unicode road: the articles of the whole source converted with nothing of their text lost,
// and written as a UTF-8 table, a UTF-8 CSV or a DSL in UTF-16LE or UTF-8.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_types.h"
#include "builder/heading_list.h"
#include "builder/link_targets.h"
#include "builder/output_types.h"
#include "convert/abbreviations.h"
#include "convert/html_text.h"
#include "formats/dsl/dsl_output.h"
#include "formats/mdict/mdict_output.h"
#include "formats/resources/resource_set.h"
#include "formats/stardict/stardict_writer.h"
#include "formats/unicode/unicode_writers.h"
#include "workspace/file_store.h"
#include "workspace/piece_store.h"
#include "workspace/state.h"

namespace dravik {

// How articles are found, as the build finds them: each begins at a start marker and runs to
// the next one (or the end of the text); its heading ends at the first end marker behind the
// start marker and before the next one. Markers are compared as text (letter case ignored). An
// HTML source is read from its first "<body" to its end: a browser shows what stands behind a
// "</body>" or "</html>" as text of the body too (as in copies of a document joined into one).
// Unlike the exact roads, this road keeps the tabs of the text, so a marker may hold one. In
// HTML a marker that ends inside a tag leaves the rest of that tag to the markup of the heading
// or the body behind it (heading_markup.h), and a heading is the text a browser shows.
struct ArticleRules {
    std::string startMarker;  // Windows-1251
    std::string endMarker;    // Windows-1251
    bool newLine = false;     // the start marker is preceded by CR LF
    bool plainText = false;   // the source is plain text (IsPlainTextSource), not HTML
    // Of plain text: the wrap whose lines the articles' bodies join (none: every line kept).
    LineWrap wrap = {};
    // Set: the links of the articles are looked up in it (LinkTargets::Resolve).
    const LinkTargets* links = nullptr;
};

// What the scan met besides the articles it handed on.
struct ArticleScan {
    long articles = 0;           // handed on
    long emptyHeadings = 0;      // a heading with no text: left out
    long headingEndMissing = 0;  // no end marker before the next article: left out
    // Numeric references decoded ("&#N;" of the load included).
    size_t numericReferences = 0;
    // Characters (blanks aside) of text left out: what a browser shows before the first article
    // (from the "<body" on), and the comments and the contents of script, style, title and the
    // like, which it does not show, before and in the articles (RichText::hiddenText).
    size_t outsideText = 0;
    size_t hiddenText = 0;
    // Of a CSV: its fields (headings and articles) that begin as a formula (CsvFormulaLike).
    size_t formulaCells = 0;
    // Of plain text: the line ends of its articles read as a wrapped paragraph going on.
    size_t joinedLines = 0;
    LinkCount links;  // links that lead to no article (when links were looked up)
};

// Calls `article` with each article's heading (UTF-8, one line, blanks trimmed) and its body.
using ArticleSink = std::function<void(std::string_view heading, const RichText& body)>;
ArticleScan ScanArticles(std::string_view text, const ArticleRules& rules,
                         const ArticleSink& article);
// The headings ScanArticles finds, and its counts of articles, empty headings and headings
// without an end, without converting the articles' bodies (the rest of the scan is not counted):
// a count of articles costs no more than their headings, however long the articles are.
// `heading` takes each heading and its article's text as it stands in the source, which
// ConvertArticleBody converts as ScanArticles does (for the few articles that are shown).
ArticleScan ScanHeadings(
    std::string_view text, const ArticleRules& rules,
    const std::function<void(std::string_view heading, std::string_view rawBody)>& heading);
// An article's text as ScanHeadings gives it, converted as ScanArticles converts it.
void ConvertArticleBody(std::string_view rawBody, const ArticleRules& rules, RichText& body);

struct UnicodeBuildRequest {
    // The output: its row, whose writer (UnicodeOutputForm::writer) writes its files; none
    // builds the first row's, the table.
    const UnicodeOutputForm* writerOutput = nullptr;
    std::string name;                    // UTF-8
    std::string startMarker, endMarker;  // Windows-1251, the start without the CR LF of newLine
    bool newLine = false;
    // The options of the writers that take them: the DSL's (its encoding, NAME.dsl.dz, its
    // languages), the StarDict dictionary's (of the row "stardict", in the folder
    // NAME.stardict; its book name and source name are those of this request), the MDict
    // dictionary's (of the row "mdict", NAME.mdx and NAME.mdd beside the source; its title,
    // source name, time and workers are those of this request).
    DslOptions dsl;
    bool csvTextCells = false;  // the CSV's fields as CsvField with `textCell` writes them
    // A plain-text source's lines are read as they stand, its wrapped lines not joined.
    bool keepLines = false;
    std::optional<StarDictOptions> stardict;
    std::optional<MdictBuild> mdict;
    std::string srcName;  // the source's file name: the outputs are named after it
    std::filesystem::path srcFolder;
    FileStamp sourceStamp;  // the source as loaded, for a write over it
    // The text: the view (the whole source, or piece `curPiece` when it was split), and the
    // other pieces in `store` (only read).
    std::string_view viewText;
    const PieceStore* store = nullptr;
    int pieceCount = 1;
    int curPiece = 1;
    // Workers converting the articles (0: one per processor); the output is the same for any.
    int jobs = 1;
    // The output is wanted in the view afterwards (UnicodeBuildResult::reviewText).
    bool review = true;
    // The pieces are let go of from `store` as they are converted, for a caller that needs them
    // no more: a piece file's text by PieceStore::TakePiece, a piece in memory (read where it is,
    // without a copy) by PieceStore::DropPiece once no chunk cut from it is left to convert.
    bool takePieces = false;
    // A table of abbreviations (ReadAbbreviations) for the DSL's [p] labels and NAME_abrv.dsl,
    // or StarDict's titles: read by BuildUnicode before anything is written. And the file the
    // labels counted are written to as a template of such a table (AbbreviationsTemplate).
    std::filesystem::path abbreviationsFile, abbreviationsTemplate;
    std::shared_ptr<const Abbreviations> abbreviations;  // the table, when read already
};

// The rules the build of `request` reads its articles by: its markers, whether the source is
// plain text (IsPlainTextSource of its first 4 KB) and, of plain text whose wrapped lines are
// joined (no keepLines), the wrap found in its first megabyte. The count while marking
// reads the articles by the same rules, so that its cards are the build's.
ArticleRules ReadingRules(const UnicodeBuildRequest& request);
// Whether the build of `request` read by `rules` looks up the links of its articles (the
// outputs that write links: all but the table and the CSV, of an HTML source), and the anchors
// of the whole source it looks them up in (the source read once more).
bool LooksUpLinks(const UnicodeBuildRequest& request, const ArticleRules& rules);
void FindLinkTargets(const UnicodeBuildRequest& request, const ArticleRules& rules,
                     LinkTargets& targets);

// What the user has set for a Unicode build: the boxes and the options menu of the main window,
// or the options of the command line.
struct UnicodeInputs {
    int row = 0;              // the output: a row of UnicodeOutputs()
    std::string name;         // UTF-8
    std::string startMarker;  // Windows-1251, as the box holds it: with CR LF for "new line"
    std::string endMarker;    // Windows-1251
    int pieceCount = 1;       // the pieces of the loaded source
    bool review = true;       // the output is wanted in the view afterwards
    // The options; each is taken only by an output whose row names it (UnicodeOutputForm::
    // options), so that a choice kept for one output never changes another.
    DslEncoding dslEncoding = DslEncoding::Utf16LE;              // DslEncodingOption
    bool dslDictzip = false;                                     // DslDictzipOption
    std::optional<std::string> indexLanguage, contentsLanguage;  // DslLanguagesOption
    bool csvTextCells = false;                                   // CsvTextCellsOption
    bool keepLines = false;                                      // PlainTextOption
    // StarDictOption; of them MdictOption takes the description, duplicates and alternates.
    StarDictOptions stardict;
    // AbbreviationsOption: the table of abbreviations and the template's file (UTF-8 paths).
    std::string abbreviationsFile, abbreviationsTemplate;
};

// The Unicode build of the source that `state` has loaded, as `inputs` ask for it, over
// `viewText` (the view) and the other pieces in `store`, which must outlive the request.
UnicodeBuildRequest MakeUnicodeBuildRequest(const AppState& state, const UnicodeInputs& inputs,
                                            std::string_view viewText, const PieceStore& store);

struct UnicodeBuildResult {
    ArticleScan scan;
    size_t sourceSize = 0;  // characters of the program's text
    // "NAME.txt", "NAME.csv", "NAME.dsl", "NAME.dsl.dz", "NAME.stardict/NAME.ifo", or of an
    // output of its own writer the first file it wrote in its folder ("NAME.dictd/NAME.index")
    std::string outFile;
    std::vector<std::filesystem::path> written;
    // No article was handed on (of StarDict: none with a heading to enter): nothing was written
    // or replaced, no folder made, and `written` is empty.
    bool noArticles = false;
    std::filesystem::path sourceBackup;           // the source kept when the output replaced it
    std::string indexLanguage, contentsLanguage;  // as written into a DSL header
    std::optional<StarDictResult> stardict;       // what a StarDict build wrote
    std::optional<MdictResult> mdict;             // what an MDict build wrote
    HeadingList headings;                         // of the articles handed on, in their order
    LabelCounts labels;                           // the short italic labels met (CountLabels)
    long labelsMarked = 0;  // the runs marked as labels of the table of abbreviations
    std::filesystem::path abbreviationsTemplate;  // the template written, if one was
    bool plainText = false;  // the source was read as plain text: only its "&#N;" decoded
    LineWrap wrap = {};      // of plain text: the wrap its articles' lines were joined at
    // The output for the view, in Windows-1251 with &#N; for what it lacks (read-only); of a
    // StarDict build its articles in the source's order as "heading TAB text" lines, the text's
    // line ends, tabs and backslashes escaped as in the table.
    std::string reviewText;
    // The pictures and sounds the output carries, and those missing.
    ResourceCount resources;
};

// Finds the articles of the whole text, converts them and writes the output into the source's
// folder (through the file store; a source it replaces is kept as a backup first, after
// asking `progress` when it changed since the load). File errors come out as FileError. A
// StarDict build never writes over the source: a file of it that is the source (through a link)
// is refused as a FileError before anything is written.
UnicodeBuildResult BuildUnicode(const UnicodeBuildRequest& request, BuildProgress& progress);

}  // namespace dravik
