// The writers of the Unicode outputs: a tab-separated table, CSV and DSL, each in UTF-8 as it
// is built (the DSL encoded at the end). Articles come one by one as a heading (UTF-8, one
// line) and a body of formatted lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/html_text.h"
#include "formats/resources/resource_set.h"

namespace dravik {

enum class UnicodeOutput { Table, Csv, Dsl };
enum class DslEncoding { Utf16LE, Utf8 };

// The file name's extension of an output, with its dot.
std::string_view UnicodeExtension(UnicodeOutput output);

// A heading or article text of a table line: "\" as "\\", a tab as "\t", a line end (LF, CR
// LF or CR) as "\n", as tab readers unescape them.
std::string TableEscape(std::string_view utf8);
// A CSV field: always quoted, quotes doubled. With `textCell`, a field that spreadsheets would
// read as a formula (CsvFormulaLike) gets an apostrophe before it, which makes them keep it as
// text (and readers of the plain CSV read the apostrophe and the text behind it).
std::string CsvField(std::string_view utf8, bool textCell = false);
// A field beginning with "=", "+", "-" or "@", which spreadsheets read as a formula.
bool CsvFormulaLike(std::string_view utf8);
// A DSL heading: "\", round and curly brackets escaped with "\", the only characters its
// readers give a meaning there.
std::string DslEscapeHeading(std::string_view utf8);
// Text of a DSL article line: the same for the characters with a meaning in a card.
std::string DslEscapeText(std::string_view utf8);

// "Russian" when more than half of the letters counted are Cyrillic, else "English".
struct LetterCount {
    size_t letters = 0, cyrillic = 0;
    void Add(std::string_view utf8);
    std::string Language() const;
};

class UnicodeWriter {
  public:
    // `csvTextCells`: the CSV's fields as CsvField with `textCell` writes them.
    explicit UnicodeWriter(UnicodeOutput output, bool csvTextCells = false);
    void Add(std::string_view heading, const RichText& body);
    // Add of an article whose body comes in parts (HtmlToRichTextInParts): Begin, Part for each
    // part in order, End; the bytes are those of Add of the whole body.
    void Begin(std::string_view heading);
    void Part(const RichText& part, bool goesOn);
    void End();
    long Count() const { return count_; }
    // The CSV's fields that begin as a formula (CsvFormulaLike), headings and articles.
    size_t FormulaCells() const { return formulaCells_; }
    // A DSL's pictures and sounds: written at the articles' media points (none: left out).
    void SetMedia(const MediaWriter* media) { media_ = media; }
    // The letters of a DSL's headings and articles (none counted for the other outputs).
    const LetterCount& Headings() const { return headings_; }
    const LetterCount& Articles() const { return articles_; }
    // The DSL's header (the name on one line, a '"' of it as "'"); empty for the others.
    std::string Header(std::string_view name, std::string_view indexLanguage,
                       std::string_view contentsLanguage) const;
    // What follows the header: the articles (for the CSV behind its header row).
    std::string& Body() { return body_; }

  private:
    UnicodeOutput output_;
    std::string body_;
    std::string plain_;  // an article's text without formatting, before it is escaped
    long count_ = 0;
    bool csvTextCells_ = false;
    size_t formulaCells_ = 0;
    bool cellBegun_ = false;  // the article given in parts: its CSV field has text
    void CsvCellStart(std::string_view utf8);
    LetterCount headings_, articles_;
    // Of the article given in parts: a line of it written, its last line going on, a DSL card
    // line open, and the closing tags of its last run held back.
    void DslPart(const RichText& part, bool goesOn);
    bool wroteLine_ = false, goesOn_ = false, lineOpen_ = false, held_ = false;
    uint8_t heldFormat_ = 0;
    const MediaWriter* media_ = nullptr;
};

// A DSL card's media point: [s]NAME[/s] of the file carried (GoldenDict shows a picture, plays a
// sound); a file not there leaves the picture's alternative text.
MediaWriter DslMediaWriter(ResourceSet& set);

// Valid UTF-8 as UTF-16LE, without BOM: a DSL's text in parts, each cut between characters.
std::string Utf8ToUtf16LE(std::string_view utf8);

// UTF-8 text as the program's Windows-1251 text, &#N; for each character the code page lacks.
std::string ReviewText(std::string_view utf8);

}  // namespace dravik
