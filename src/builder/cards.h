// The articles of a built dictionary as its reader shows them: each entry of an output, read
// back from the files the build wrote, becomes a small card (a heading and blocks of formatted
// runs) that the window lays out. Every output has its own reading of an entry: the DSL's tags as
// GoldenDict renders them, StarDict's HTML as HTML, a table's or CSV's line as a heading beside
// its text. A deck holds an output's entries and makes the card of one only when it is asked
// for, so that a dictionary of hundreds of thousands of articles opens at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/html_text.h"
#include "formats/unicode/unicode_writers.h"

namespace dravik {

// A stretch of text of one format (the RunFormat bits). A link's text leads to the entry
// `link` names; a picture stands for the file `picture` names (relative to the dictionary's
// folder) and has no text of its own.
struct CardRun {
    std::string text;  // UTF-8
    uint8_t format = 0;
    std::string link;     // UTF-8; empty: no link
    std::string picture;  // UTF-8; empty: no picture

    bool operator==(const CardRun&) const = default;
};

// A line of a card, set in by `indent` steps (a DSL's [m1] is one step).
struct CardBlock {
    int indent = 0;
    std::vector<CardRun> runs;
    bool rule = false;  // a line drawn across the card (HTML's <hr>), no runs

    bool operator==(const CardBlock&) const = default;
};

struct Card {
    std::string heading;  // UTF-8, as the reader shows it
    std::vector<CardBlock> blocks;

    bool operator==(const Card&) const = default;
};

// How the window lays out the cards of a deck.
enum class CardLayout {
    Article,     // the heading above its blocks (DSL, StarDict, MDict HTML)
    TwoColumns,  // a row of two cells, the heading and the text (table, CSV)
    // The Bible program's: the headings in a list beside the .htm, which is shown from the
    // article's offset on (the cards carry no heading of their own).
    HeadingList,
};

// How the reader of an output finds a heading typed into its search: which differences of the
// letters it does not see.
enum class HeadingFold {
    // StarDict's index: ASCII letters without their case, every other byte as it is.
    AsciiCase,
    // GoldenDict's index of a DSL, table or CSV: letters without case and accents (combining
    // marks dropped, Latin letters with a diacritic as their base letter, "ё" as "е").
    CaseAndAccents,
    // The Bible program's index: letters without case only.
    Case,
};

// The heading as the reader's index keeps it, for comparing.
std::string FoldHeading(std::string_view utf8, HeadingFold fold);

// One entry of each output as a card. `heading` and `body` are the entry's text as the file
// holds it (UTF-8).
// A DSL entry: the heading line (escaped, with its unsorted {parts}) and the body lines, each
// beginning with a tab or blank. [b] [i] [u] [sub] [sup] format, [mN] sets a line in, [ref] and
// <<...>> link, [s] is a picture, [p] is italic; the other tags and {{comments}} go; "~" is the
// heading; "\" makes the character after it plain.
Card DslCard(std::string_view heading, std::string_view body);
// An entry's HTML (StarDict's "h" articles; MDict's are the same): b/strong, i/em, u, sub, sup
// format, br and block tags start a line, hr draws one, <a href> links ("bword://" taken off),
// <img src> is a picture; entities decoded, blanks collapsed as a browser does.
Card HtmlCard(std::string_view heading, std::string_view html);
// A table's entry: heading and text escaped as TableEscape writes them ("\n" a line break).
Card TableCard(std::string_view heading, std::string_view text);
// A CSV entry: the two fields, unquoted already; the text's line ends are line breaks.
Card CsvCard(std::string_view heading, std::string_view text);

// An article as the count while marking finds it, carded as the output will show it: written
// by the output's own writer (a StarDict's as its HTML) and read back.
Card ArticleCard(std::string_view heading, const RichText& body, UnicodeOutput output,
                 bool stardict);

// The written output as its reader sees it, an entry at a time.
class CardDeck {
  public:
    CardDeck();
    ~CardDeck();
    CardDeck(CardDeck&&) noexcept;
    CardDeck& operator=(CardDeck&&) noexcept;

    // The entries of a table, CSV or DSL file's text (UTF-8, the DSL's BOM and header allowed).
    static CardDeck FromText(UnicodeOutput output, std::string utf8);
    // The file a Unicode build wrote: NAME.txt, NAME.csv (UTF-8), NAME.dsl (UTF-16LE or UTF-8
    // with its BOM), NAME.dsl.dz, or a StarDict dictionary by its NAME.ifo (with NAME.idx and
    // NAME.dict.dz or NAME.dict beside it). Throws FileError when a file cannot be read and
    // std::runtime_error (a Russian message) when it is not what the output writes.
    static CardDeck Open(const std::filesystem::path& file, UnicodeOutput output, bool stardict);
    // The review text of an exact table, CSV or DSL (`outputType` 1, 2 or 3; Windows-1251), as
    // the view holds it: the lines before the first article (the name, the source's head) are
    // no entries. The table's and CSV's text is plain, a CSV's "|" a line break.
    static CardDeck FromExactText(int outputType, std::string_view cp1251);
    // The Bible program's dictionary: its .idx (the name, then each heading and the offset of its
    // article in the .htm, each on a line) and its .htm (both Windows-1251). An article runs
    // from its offset to the next one's.
    static CardDeck FromBible(std::string_view idx, std::string htm,
                              const std::filesystem::path& folder);
    // The same with the .htm left in its file, each article read from it when its card is made:
    // the .htm may be as large as the source. Throws FileError when it cannot be opened.
    static CardDeck FromBibleFile(std::string_view idx, const std::filesystem::path& htm);

    size_t Size() const;
    CardLayout Layout() const;
    HeadingFold Fold() const;
    // Entry `i` (below Size()), in the order of the file.
    std::string Heading(size_t i) const;
    Card At(size_t i) const;
    // The entry the reader's search shows for `query`: the first, in the order of its index, whose
    // folded heading begins with the folded query; none when no heading does. A heading equal to
    // the query (folded) comes before the longer ones.
    std::optional<size_t> Find(std::string_view query) const;
    // The folder the pictures of the cards are found in.
    const std::filesystem::path& Folder() const;

  private:
    struct Data;
    std::unique_ptr<Data> d_;
};

}  // namespace dravik
