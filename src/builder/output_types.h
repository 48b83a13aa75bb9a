// The outputs a build can make, each described once: its entry in the type list, its file's
// extension, the separators its text takes, what the review shows in the marker boxes, and the
// steps and road that write it. A new output is a row of the table in output_types.cpp, beside
// its steps, and a name below; the type list of the window and dravik-cli build --type follow.
// The Unicode outputs, which follow the exact ones in the type list, are rows of the second
// table there: the window's entries, its options menu and dravik-cli build --type follow it too.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/article_writer.h"
#include "formats/unicode/unicode_writers.h"
#include "text/compare.h"

namespace dravik {

struct BuildRequest;
struct BuildResult;
class BuildProgress;
class PieceStore;

// The rows of Outputs(), in the order of the type list.
enum OutputType : int { BibleDictionary = 0, Table = 1, Csv = 2, Dsl = 3 };

struct OutputForm {
    OutputType type;
    // Review offers the tag removal button.
    bool tagRemoval = false;
    // The text roads convert the text of its pieces, and lay out its finished pieces (the steps
    // below).
    bool convertsHtml = false;
    bool laysOut = false;
    // The count shows its first articles as DSL cards of the text as the output lays it out
    // behind the heading separator (else as two columns, cardLineBreak).
    bool dslCards = false;
    std::string_view caption;  // the type list's entry before a build (UTF-8)
    std::string_view option;   // the value of dravik-cli build --type
    std::string_view extension;

    // The text roads' separators: the one that ends each heading (in place of the end
    // placeholder) and the one that begins each article (in place of the start placeholder).
    std::string_view headingSeparator = {};
    std::string_view rowBreak = {};

    // Review: the marker boxes' new texts (Windows-1251; none leaves a box alone).
    std::optional<std::string_view> startBoxText = std::nullopt;
    std::optional<std::string_view> endBoxText = std::nullopt;

    // The text roads' steps of this output, each may be missing:
    // after the markers are placeholders, the text of a piece converted for the output (when
    // convertsHtml): these replacements, in order, and then HtmlToText;
    std::span<const TextRule> convertRules = {};
    // the output's own layout of a finished piece, before double blanks are collapsed (when
    // laysOut): these replacements, in order, and then layOutEdges, which adds characters at
    // the piece's ends only and never a blank;
    std::span<const TextRule> layOutRules = {};
    void (*layOutEdges)(std::string& text, int piecePosition, bool lastPiece) = nullptr;
    // what the first piece begins with.
    std::string (*header)(const std::string& text, const BuildRequest& request) = nullptr;
    // How the count shows its first articles before the build (ArticleCount::firstCards): as
    // two columns with each line mark "<br>" of the text made this line break (none: the text
    // as it is, tags and all), or as DSL cards (dslCards).
    std::string_view cardLineBreak = {};

    // The road that writes the output over the view (one piece) or the piece files.
    BuildResult (*road)(const BuildRequest& request, std::string viewText, const PieceStore& store,
                        BuildProgress& progress);
};

// Every output, in the order of the type list: Outputs()[t].type == t.
std::span<const OutputForm> Outputs();

// The output of type `type`; throws std::out_of_range for a type that is none.
const OutputForm& OutputOf(int type);

// The options a Unicode output takes (UnicodeOutputForm::options), each in the window's options
// menu and on the command line.
enum UnicodeOption : unsigned {
    DslEncodingOption = 1u << 0,   // UTF-8 in place of UTF-16LE ("DSL в UTF-8", --encoding)
    DslDictzipOption = 1u << 1,    // NAME.dsl.dz ("DSL сжатый", --dictzip)
    DslLanguagesOption = 1u << 2,  // the header's languages ("DSL: язык ...", --index-language)
    // The StarDict ones: the .ifo's texts, duplicates, alternates and their separators, the
    // .dict.dz ("StarDict: ...", --description, --merge-duplicates, --no-dictzip, ...).
    StarDictOption = 1u << 3,
    // The MDict ones, shared with StarDict: its description, duplicates, alternates and their
    // separators ("StarDict: ...", --description, --merge-duplicates, --alternates, ...).
    MdictOption = 1u << 4,
    // The table of abbreviations and the template of one (--abbreviations, ...).
    AbbreviationsOption = 1u << 5,
    // The CSV's fields that spreadsheets read as formulas written as text ("CSV: ...",
    // --csv-text-cells).
    CsvTextCellsOption = 1u << 6,
    // A plain-text source's lines as they stand, its wrapped lines not joined ("Простой текст:
    // ...", --keep-lines); every output takes it.
    PlainTextOption = 1u << 7,
};

struct UnicodeOutputForm {
    std::string_view caption;  // the type list's entry after the exact ones (UTF-8)
    std::string_view option;   // the value of dravik-cli build --type
    // What it writes beside the source, after the source's name without its extension: files of
    // `files`' endings, or a folder of this name ending holding a file of each of
    // `folderFiles`' endings.
    std::string_view folder = {};
    std::span<const std::string_view> folderFiles = {};
    // Of an output without a folder: the endings of the files it writes beside the source, the
    // first its main one.
    std::span<const std::string_view> files = {};
    // The ending of its main file packed (DslDictzipOption), in place of the first of `files`.
    std::string_view packed = {};
    // The files its writer may write beside its own, or remove when an earlier build left them
    // (NAME.dsl.files.zip, NAME.mdd): their endings after the source's name.
    std::span<const std::string_view> companions = {};
    // The ending of the file its writer writes beside its own with a table of abbreviations
    // (AbbreviationsOption: NAME_abrv.dsl); none: it writes none.
    std::string_view abbreviationsFile = {};
    // The folder in its own where its writer puts the pictures and sounds it carries (StarDict's
    // res/), whose files only the build names; none: it has none.
    std::string_view resourceFolder = {};
    UnicodeOutput output = UnicodeOutput::Table;  // the text its file holds, as cards read it
    unsigned options = 0;  // the UnicodeOption values it takes; the others are left out
    // --type takes it only with --unicode (without, the exact output of the same value).
    bool withUnicodeFlag = true;
    bool stardict = false;  // a StarDict folder: its options and its cards are StarDict's
    bool mdict = false;     // NAME.mdx (and NAME.mdd): its options and its review are MDict's
    // A file of it that is the source itself is written over it, the source kept as a backup
    // first (ArticleWriterSetup::isSource); else such a file is refused before anything is
    // written.
    bool replacesSource = false;
    // Its articles' links lead to the articles they name (a link of the reader's, a DSL's
    // [ref]): the build looks up where each link leads before the articles (LinkTargets). The
    // table and the CSV write the text alone.
    bool writesLinks = false;
    // Its writer (ArticleWriter), which writes the files of `folderFiles` into the folder of
    // `folder`'s ending (or those of `files` beside the source).
    MakeArticleWriter writer = nullptr;
    // Puts what its writer says of its files into the build's result, after Finish (none: the
    // writer's own ArticleWriter::Describe alone).
    void (*describe)(const ArticleWriter& writer, UnicodeBuildResult& result) = nullptr;
    // What the messages of a build refused call the dictionary ("Словарь StarDict"); empty:
    // "Словарь".
    std::string_view dictionary = {};
};

// Every Unicode output, in the order of the type list (entry Outputs().size() + k is row k).
std::span<const UnicodeOutputForm> UnicodeOutputs();

// Row `row` of UnicodeOutputs(); throws std::out_of_range for a row that is none.
const UnicodeOutputForm& UnicodeOutputAt(int row);

// The row whose --type value is `option` (letter case ignored), or -1.
int UnicodeOutputRow(std::string_view option);

// One output of either family: an exact road's (a row of Outputs(), its type) or a Unicode one
// (a row of UnicodeOutputs()). Its entry is its place in the type list of the window (and of
// the setting that keeps the last choice): the exact outputs, then the Unicode ones.
class OutputId {
  public:
    enum class Family { Exact, Unicode };
    static OutputId ExactOutput(int type);   // throws std::out_of_range for a type that is none
    static OutputId UnicodeOutput(int row);  // throws std::out_of_range for a row that is none
    // The output of the type list's entry `entry`; nullopt for an entry that is none.
    static std::optional<OutputId> FromEntry(int entry);

    Family family() const { return family_; }
    bool IsUnicode() const { return family_ == Family::Unicode; }
    // Its row in the table of its family (of an exact output, its type).
    int Row() const { return row_; }
    int Entry() const;
    std::string_view Option() const;  // the value of dravik-cli build --type
    friend bool operator==(const OutputId&, const OutputId&) = default;

  private:
    OutputId(Family family, int row) : family_(family), row_(row) {}
    Family family_;
    int row_;
};

// The files a build of the source `source` into the exact output `type` writes beside it (the
// Bible program's .htm, which may be the source itself, and its .idx; a text output's file).
std::vector<std::filesystem::path> OutputFiles(const std::filesystem::path& source, int type);
// What a build of a Unicode output asks of its files beyond its row: the main file packed
// (taken by a row of DslDictzipOption) and a table of abbreviations (AbbreviationsOption).
struct UnicodeFileChoice {
    bool dictzip = false;
    bool abbreviations = false;
};

// Every file a build of a Unicode output may write, or remove when an earlier build left it, as
// its row describes them; the claims of the run, the record that takes the build back and the
// check of the writers' names all come from it.
struct UnicodeFileSet {
    // Its own folder (NAME.stardict); empty: its files lie beside the source.
    std::filesystem::path folder;
    // Its files: the main one first (packed when asked), the others of its row, then the
    // companions, the file of the table of abbreviations when there is one.
    std::vector<std::filesystem::path> files;
    // The folder of the pictures and sounds it carries (StarDict's res/), whose files only the
    // build names; empty: none.
    std::filesystem::path resourceFolder;
};

// The files of a build of the source `source` into Unicode output `row`, asked as `choice`.
UnicodeFileSet UnicodeFilesOf(const std::filesystem::path& source, int row,
                              UnicodeFileChoice choice);

// The files a run of that build claims: its folder, which holds every file of it, or its files.
std::vector<std::filesystem::path> UnicodeOutputFiles(const std::filesystem::path& source, int row,
                                                      UnicodeFileChoice choice);

}  // namespace dravik
