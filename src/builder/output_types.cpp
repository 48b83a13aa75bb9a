/*
 * Describes what a build can produce as rows of two constant tables, one for the exact outputs and
 * one for the Unicode outputs, and finds a row by its position. The exact outputs' own steps,
 * replacement rules and small functions, are plugged into their rows as spans and function
 * pointers, so a caller reaches them through the row and not by name. OutputId joins both tables
 * into one numbering, the exact rows first, and converts between an entry number and a family with
 * its row. The file functions combine a source path with a row's endings to give the paths of a
 * build. The tables are constant, so lookups need no set-up.
 */
#include "builder/output_types.h"

#include <algorithm>
#include <stdexcept>

#include "builder/build_driver.h"
#include "builder/roads.h"
#include "builder/writer_rows.h"
#include "formats/dictd/dictd_output.h"
#include "formats/dsl/dsl_output.h"
#include "formats/resources/resource_files.h"
#include "formats/stardict/stardict_output.h"
#include "text/compare.h"

namespace dravik {
namespace {

// ---- the table: heading TAB article, one line each

// The name leads the file unless the text names the dictionary already.
std::string NameLine(const std::string& text, const BuildRequest& request) {
    // The whole text is searched with letter case respected, so a name found inside some article
    // also suppresses the line.
    if (Find(text, request.name, Compare::Exact) != std::string::npos) return {};
    return request.name + "\r\n";
}

// ---- CSV: "heading","article", one row each

// Every straight quote becomes a typographic one (Windows-1251 0x93 opening, 0x94 closing), so
// that no quote of the text can end a CSV field. Order matters: the last rule takes the rest.
constexpr TextRule kCsvQuoteRules[] = {
    {" \"", " \x93"}, {"\r\n\"", "\r\n\x93"}, {"\" ", "\x94 "}, {"\".", "\x94."},
    {"\";", "\x94;"}, {"\",", "\x94,"},       {"\":", "\x94:"}, {"\"-", "\x94-"},
    {"(\"", "(\x93"}, {"\")", "\x94)"},       {"\"", "\x93"},
};

// The second rule drops one blank before a closing quote at a line's end: word "\r\n" becomes
// word"\r\n".
constexpr TextRule kCsvLayOutRules[] = {{"<br>", "|"}, {" \"\r\n", "\"\r\n"}};

// The CSV row break is a closing quote, a line break and an opening quote, so each break closes
// the field before it. That leaves the text's two outer quotes missing: with preamble P, heading H
// and article A, P"\r\n"H","A becomes "P"\r\n"H","A". Middle pieces stay untouched because a field
// may run on from one piece into the next, and a single piece gets both quotes.
void CsvEdges(std::string& text, int piecePosition, bool lastPiece) {
    if (lastPiece) text.push_back('"');
    // The first piece opens a quote of its own for the preamble, so that it is a field of its
    // own and the first heading is not swallowed into it.
    if (piecePosition == 0) text.insert(text.begin(), '"');
}

// ---- DSL: the heading on a line, the article indented below it

// The formatting a DSL card can carry (i, b, u, sub, sup) as its bracket tags, each tag
// regardless of case; then the comments as lines of their own.
constexpr TextRule kDslConvertRules[] = {
    {"<i>", "[i]", Compare::Text},
    {"<i ", "[i]<", Compare::Text},
    {"</i>", "[/i]", Compare::Text},
    {"<b>", "[b]", Compare::Text},
    {"<b ", "[b]<", Compare::Text},
    {"</b>", "[/b]", Compare::Text},
    {"<u>", "[u]", Compare::Text},
    {"<u ", "[u]<", Compare::Text},
    {"</u>", "[/u]", Compare::Text},
    {"<sub>", "[sub]", Compare::Text},
    {"<sub ", "[sub]<", Compare::Text},
    {"</sub>", "[/sub]", Compare::Text},
    {"<sup>", "[sup]", Compare::Text},
    {"<sup ", "[sup]<", Compare::Text},
    {"</sup>", "[/sup]", Compare::Text},
    {"<!--", "<br>{{"},
    {"-->", "}}"},
};

// The DSL row's heading separator holds a "<br>" of its own, as does the replacement for "<!--",
// so this rule is also what puts the article below its heading and a comment on its own line.
constexpr TextRule kDslLayOutRules[] = {{"<br>", "\r\n    "}};

// Readers of DSL want the name and both languages quoted on the header lines, and the code page
// named for an 8-bit file.
std::string DslHeader(const std::string&, const BuildRequest& request) {
    // Works on a copy, since each header directive must stay on one line and a break in the name
    // would split #NAME. Each character is replaced by itself, so "A\r\nB" gets two blanks between
    // A and B.
    std::string name = request.name;
    for (char& c : name)
        if (c == '\r' || c == '\n') c = ' ';
    // The text is not looked at, so unlike NameLine this header is written even when the text
    // already names the dictionary.
    return "#NAME \"" + name + "\"\r\n#INDEX_LANGUAGE \"" + request.indexLanguage +
           "\"\r\n#CONTENTS_LANGUAGE \"" + request.contentsLanguage +
           "\"\r\n#SOURCE_CODE_PAGE \"Cyrillic\"\r\n";
}

// ---- the table of outputs

constexpr OutputForm kOutputs[] = {
    {
        .type = BibleDictionary,
        .caption = "Словарь для \"Версалия\"",
        .option = "bible",
        .extension = ".idx",
        .road = BuildBibleDictionary,
    },
    {
        .type = Table,
        .tagRemoval = true,
        .caption = "Таблица \"Заголовок -> Статья\"",
        .option = "table",
        .extension = ".txt",
        .headingSeparator = "\t",
        .rowBreak = "\r\n",
        .startBoxText = "\r\n",
        .endBoxText = "\t",
        .header = NameLine,
        .road = BuildTextOutput,
    },
    {
        .type = Csv,
        .convertsHtml = true,
        .laysOut = true,
        .caption = "Файл CSV (разделители - запятые)",
        .option = "csv",
        .extension = ".csv",
        .headingSeparator = "\",\"",
        .rowBreak = "\"\r\n\"",
        .startBoxText = "\r\n",
        .endBoxText = ",",
        .convertRules = kCsvQuoteRules,
        .layOutRules = kCsvLayOutRules,
        .layOutEdges = CsvEdges,
        .header = NameLine,
        .cardLineBreak = "\n",
        .road = BuildTextOutput,
    },
    {
        .type = Dsl,
        .convertsHtml = true,
        .laysOut = true,
        .dslCards = true,
        .caption = "DSL-исходник для ABBY Lingvo",
        .option = "dsl",
        .extension = ".dsl",
        .headingSeparator = "<br>    ",
        .rowBreak = "\r\n",
        .startBoxText = "\r\n",
        .endBoxText = "\r\n ",
        .convertRules = kDslConvertRules,
        .layOutRules = kDslLayOutRules,
        .header = DslHeader,
        .road = BuildTextOutput,
    },
};

// ---- the table of the Unicode outputs

constexpr std::string_view kStarDictFiles[] = {".ifo", ".idx", ".dict", ".dict.dz", ".syn"};
// The rows below hold spans over these arrays and not copies, so the arrays must live as long as
// the table. Order counts: the first ending is the main file's.
constexpr std::string_view kMdictFiles[] = {".mdx"};
constexpr std::string_view kMdictCompanions[] = {".mdd"};
constexpr std::string_view kDictdFiles[] = {".index", ".dict.dz"};

constexpr std::string_view kTableFiles[] = {".txt"};
constexpr std::string_view kCsvFiles[] = {".csv"};
constexpr std::string_view kDslFiles[] = {".dsl"};
constexpr std::string_view kDslCompanions[] = {kDslResourceEnding};

// A row's position is its number, and its entry is that plus the four exact rows: StarDict is row
// 3, entry 7. A row inserted in the middle renumbers those after it, so a kept entry would then
// mean another output. Rows whose option value also names an exact output leave withUnicodeFlag
// on, which tells the two apart. A row with a folder must list its endings in folderFiles, since
// UnicodeFilesOf then ignores files.
constexpr UnicodeOutputForm kUnicodeOutputs[] = {
    {
        .caption = "Таблица (UTF-8)",
        .option = "table",
        .files = kTableFiles,
        .output = UnicodeOutput::Table,
        .options = PlainTextOption,
        .replacesSource = true,
        .writer = TableRowWriter,
        .describe = DescribeTextFile,
    },
    {
        .caption = "CSV (UTF-8)",
        .option = "csv",
        .files = kCsvFiles,
        .output = UnicodeOutput::Csv,
        .options = CsvTextCellsOption | PlainTextOption,
        .replacesSource = true,
        .writer = CsvRowWriter,
        .describe = DescribeCsv,
    },
    {
        .caption = "DSL (UTF-16)",
        .option = "dsl",
        .files = kDslFiles,
        .packed = ".dsl.dz",
        .companions = kDslCompanions,
        .abbreviationsFile = kDslAbbreviationsEnding,
        .output = UnicodeOutput::Dsl,
        .options = DslEncodingOption | DslDictzipOption | DslLanguagesOption | AbbreviationsOption |
                   PlainTextOption,
        .replacesSource = true,
        .writesLinks = true,
        .writer = DslRowWriter,
        .describe = DescribeDsl,
    },
    {
        .caption = "Словарь StarDict",
        .option = "stardict",
        .folder = ".stardict",
        .folderFiles = kStarDictFiles,
        .resourceFolder = kStarDictResourceFolder,
        .options = StarDictOption | AbbreviationsOption | PlainTextOption,
        .withUnicodeFlag = false,
        .stardict = true,
        .writesLinks = true,
        .writer = StarDictRowWriter,
        .describe = DescribeStarDict,
        .dictionary = "Словарь StarDict",
    },
    {
        .caption = "Словарь MDict",
        .option = "mdict",
        .files = kMdictFiles,
        .companions = kMdictCompanions,
        .options = MdictOption | PlainTextOption,
        .withUnicodeFlag = false,
        .mdict = true,
        .writesLinks = true,
        .writer = MdictRowWriter,
        .describe = DescribeMdict,
        .dictionary = "Словарь MDict",
    },
    {
        .caption = "База dictd",
        .option = "dictd",
        .folder = ".dictd",
        .folderFiles = kDictdFiles,
        .options = PlainTextOption,
        .withUnicodeFlag = false,
        .writesLinks = true,
        .writer = MakeDictdWriter,
    },
};

}  // namespace

std::span<const OutputForm> Outputs() {
    return kOutputs;
}

// The type is used directly as the index, so the rows of kOutputs must stand in the order of
// OutputType.
const OutputForm& OutputOf(int type) {
    if (type < 0 || static_cast<size_t>(type) >= std::size(kOutputs))
        throw std::out_of_range("no output of type " + std::to_string(type));
    return kOutputs[type];
}

std::span<const UnicodeOutputForm> UnicodeOutputs() {
    return kUnicodeOutputs;
}

// Takes a row of this table and not an entry of the type list. The two are easily confused: entry
// 4 is the UTF-8 table, but row 4 is MDict.
const UnicodeOutputForm& UnicodeOutputAt(int row) {
    if (row < 0 || static_cast<size_t>(row) >= std::size(kUnicodeOutputs))
        throw std::out_of_range("no Unicode output " + std::to_string(row));
    return kUnicodeOutputs[row];
}

// Compares whole values, so "DSL" gives 2 while "dict" does not match "dictd". A value that both
// families share, such as "csv", gives the Unicode row; whether the exact output was meant is for
// the caller to settle.
int UnicodeOutputRow(std::string_view option) {
    // Folds the letters A to Z alone, independent of the locale, which is enough for the ASCII
    // values of the table.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t k = 0; k < std::size(kUnicodeOutputs); ++k)
        if (std::ranges::equal(kUnicodeOutputs[k].option, option, {}, lower, lower))
            return static_cast<int>(k);
    return -1;
}

// The lookup is made for its exception alone, because the constructor checks nothing. An OutputId
// thus holds a valid row, and Option can look it up later without failing.
OutputId OutputId::ExactOutput(int type) {
    (void)OutputOf(type);
    return {Family::Exact, type};
}

OutputId OutputId::UnicodeOutput(int row) {
    (void)UnicodeOutputAt(row);
    return {Family::Unicode, row};
}

// With four exact rows and six Unicode ones, entry 3 is the exact DSL, 4 is Unicode row 0, 9 is
// dictd, and -1 or 10 gives nullopt. The bounds are checked here, so the constructor is called
// directly.
std::optional<OutputId> OutputId::FromEntry(int entry) {
    const int exact = static_cast<int>(std::size(kOutputs));
    if (entry >= 0 && entry < exact) return OutputId(Family::Exact, entry);
    if (entry >= exact && entry < exact + static_cast<int>(std::size(kUnicodeOutputs)))
        return OutputId(Family::Unicode, entry - exact);
    return std::nullopt;
}

// The inverse of FromEntry: Unicode row 3 gives 4 + 3 = 7.
int OutputId::Entry() const {
    return family_ == Family::Exact ? row_ : static_cast<int>(std::size(kOutputs)) + row_;
}

// The value alone does not identify an output, as the exact and the Unicode DSL both give "dsl";
// the family is needed too.
std::string_view OutputId::Option() const {
    return family_ == Family::Exact ? OutputOf(row_).option : UnicodeOutputAt(row_).option;
}

namespace {

// The source's folder and its name up to its last ".": where its outputs go, and their names
// before their extensions, as the roads make them.
std::filesystem::path OutputStem(const std::filesystem::path& source) {
    // The cut of 4 relies on InitialOutFile returning a name that ends in a four-character
    // extension such as ".htm".
    const std::string htm = InitialOutFile(source.filename().string());
    // A relative source is resolved against the current folder, so a change of that folder between
    // two calls would change the result. The path is normalised as text, without following
    // symbolic links.
    return std::filesystem::absolute(source).lexically_normal().parent_path() /
           htm.substr(0, htm.size() - 4);
}

}  // namespace

std::vector<std::filesystem::path> OutputFiles(const std::filesystem::path& source, int type) {
    // Endings are appended as text because a stem may hold dots: "a.b.txt" as a CSV gives
    // "a.b.csv", where replacing the extension of "a.b" would lose the ".b".
    const std::string stem = OutputStem(source).string();
    const OutputForm& output = OutputOf(type);
    // The row names just the .idx as its extension, so the .htm written with it is added here.
    if (output.type == BibleDictionary)
        return {stem + ".htm", stem + std::string(output.extension)};
    return {stem + std::string(output.extension)};
}

UnicodeFileSet UnicodeFilesOf(const std::filesystem::path& source, int row,
                              UnicodeFileChoice choice) {
    const UnicodeOutputForm& output = UnicodeOutputAt(row);
    const std::filesystem::path stemPath = OutputStem(source);
    const std::string stem = stemPath.filename().string();
    UnicodeFileSet set;
    // The folder the files go into: the source's own, or the output's folder once the row names
    // one. It must be settled before the first call of add, which reads it by reference.
    std::filesystem::path in = stemPath.parent_path();
    std::span<const std::string_view> endings = output.files;
    if (!output.folder.empty()) {
        set.folder = in / (stem + std::string(output.folder));
        in = set.folder;
        endings = output.folderFiles;
    }
    auto add = [&](std::string_view ending) {
        set.files.push_back(in / (stem + std::string(ending)));
    };
    // All three must hold, so asking for dictzip has no effect on a row without a packed form. For
    // the DSL row, NAME.dsl.dz then takes the place of NAME.dsl, and its companions keep their
    // endings.
    const bool packed =
        choice.dictzip && (output.options & DslDictzipOption) != 0 && !output.packed.empty();
    for (size_t k = 0; k < endings.size(); ++k) add(k == 0 && packed ? output.packed : endings[k]);
    for (std::string_view ending : output.companions) add(ending);
    // Taking the option is not enough: StarDict takes abbreviations but names no file for them, so
    // nothing is added for it.
    if (choice.abbreviations && (output.options & AbbreviationsOption) != 0 &&
        !output.abbreviationsFile.empty())
        add(output.abbreviationsFile);
    // Kept apart from the files because its contents are not known from the row; for StarDict it
    // lies inside NAME.stardict.
    if (!output.resourceFolder.empty())
        set.resourceFolder = in / std::string(output.resourceFolder);
    return set;
}

std::vector<std::filesystem::path> UnicodeOutputFiles(const std::filesystem::path& source, int row,
                                                      UnicodeFileChoice choice) {
    UnicodeFileSet set = UnicodeFilesOf(source, row, choice);
    // The folder stands for everything in it, so a StarDict build claims one path and not five
    // files.
    if (!set.folder.empty()) return {set.folder};
    // Without the move the vector would be copied, since a member of a local is not moved from on
    // return by itself.
    return std::move(set.files);
}

}  // namespace dravik
