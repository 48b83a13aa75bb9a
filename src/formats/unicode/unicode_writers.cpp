#include "formats/unicode/unicode_writers.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "convert/abbreviations.h"
#include "convert/link_text.h"
#include "text/codepage.h"

namespace dravik {
namespace {

// The code point at `i` of valid UTF-8, `i` moved behind it.
char32_t NextChar(std::string_view s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t cp = c & (0x3F >> more);
    for (; more > 0 && i < s.size(); --more)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

bool IsCyrillic(char32_t c) {
    return c >= 0x400 && c <= 0x52F;
}

bool IsLetter(char32_t c) {
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    if (c >= 0xC0 && c <= 0x2AF) return c != 0xD7 && c != 0xF7;
    return (c >= 0x370 && c <= 0x3FF && c != 0x37E && c != 0x387) || IsCyrillic(c);
}

struct ByteSet {
    bool has[256] = {};
    constexpr explicit ByteSet(std::string_view bytes) {
        for (char c : bytes) has[static_cast<unsigned char>(c)] = true;
    }
    bool operator()(char c) const { return has[static_cast<unsigned char>(c)]; }
};

// The text with a "\" before each byte of `special`, the plain stretches copied whole, added to
// the end of `out`.
void AppendEscaped(std::string_view utf8, const ByteSet& special, std::string& out) {
    size_t copied = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (!special(utf8[i])) continue;
        out.append(utf8, copied, i - copied);
        out += '\\';
        copied = i;
    }
    out.append(utf8, copied, std::string_view::npos);
}

std::string Escape(std::string_view utf8, const ByteSet& special) {
    std::string out;
    out.reserve(utf8.size() + 8);
    AppendEscaped(utf8, special, out);
    return out;
}

// Eight bytes with `b` in each.
constexpr uint64_t Broadcast(unsigned char b) {
    return 0x0101010101010101ull * b;
}

// Whether a byte of `w` is zero.
constexpr bool HasZeroByte(uint64_t w) {
    return ((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull) != 0;
}

// Where the first byte of `s` from `i` on is a backslash, a tab, CR or LF; the size when none
// is. Eight bytes are looked at in a step.
size_t NextTableSpecial(std::string_view s, size_t i) {
    const char* p = s.data();
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (HasZeroByte(w ^ Broadcast('\\')) || HasZeroByte(w ^ Broadcast('\t')) ||
            HasZeroByte(w ^ Broadcast('\r')) || HasZeroByte(w ^ Broadcast('\n')))
            break;
    }
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\\' || c == '\t' || c == '\r' || c == '\n') return i;
    }
    return s.size();
}

// TableEscape of `utf8`, added to the end of `out`.
void AppendTableEscaped(std::string_view utf8, std::string& out) {
    size_t copied = 0;
    for (size_t i = NextTableSpecial(utf8, 0); i < utf8.size();
         i = NextTableSpecial(utf8, copied)) {
        const char c = utf8[i];
        out.append(utf8, copied, i - copied);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            default:  // CR LF and a lone CR are line ends too
                if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
                out += "\\n";
        }
        copied = i + 1;
    }
    out.append(utf8, copied, std::string_view::npos);
}

// CsvField of `utf8`, added to the end of `out`.
void AppendCsvField(std::string_view utf8, std::string& out, bool textCell = false) {
    out += '"';
    // An apostrophe, not a tab: spreadsheets keep a cell that begins with it as text, as they
    // do with a typed one, and it is a character anyone sees in the cell and in the file.
    if (textCell && CsvFormulaLike(utf8)) out += '\'';
    for (size_t copied = 0;;) {
        const size_t quote = utf8.find('"', copied);
        if (quote == std::string_view::npos) {
            out.append(utf8, copied, std::string_view::npos);
            break;
        }
        out.append(utf8, copied, quote + 1 - copied);
        out += '"';
        copied = quote + 1;
    }
    out += '"';
}

// Where the first CR or LF of `s` stands, npos when none does.
size_t LineBreakIn(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\r' || s[i] == '\n') return i;
    return std::string_view::npos;
}

// In a heading only these mean something to the readers: \ the escape, ( ) an optional part and
// { } an unsorted part (GoldenDict indexes "colo(u)r" as two words and drops "{x}"). The rest is
// read as written there by GoldenDict, and an escape before it stays in the headword as a
// backslash for PyGlossary, which reads a heading as it stands.
constexpr ByteSet kDslHeadingSpecial("\\(){}");
// In a card: [ ] tags, { } unsorted parts and comments, \ the escape, @ a sub-entry, ~ the
// heading itself, # a directive, < > links, ^ a capital tilde; round brackets mean nothing.
constexpr ByteSet kDslTextSpecial("\\[]{}@~#<>^");

// The formatting tags of a DSL card, in the order they are opened.
constexpr struct {
    uint8_t bit;
    std::string_view name;
} kDslFormats[] = {
    {kRunBold, "b"},  {kRunItalic, "i"}, {kRunUnderline, "u"}, {kRunSub, "sub"},
    {kRunSup, "sup"}, {kRunLabel, "p"}};  // a label of the table of abbreviations, innermost

// The text of a link as a card holds it.
const AppendLinkText kDslLinkText = [](std::string_view utf8, std::string& out) {
    AppendEscaped(utf8, kDslTextSpecial, out);
};

// A line break inside a run's text (a reference such as "&#10;" gives one) starts a new line
// of the card as a line break between runs does.
// The media points of line `i` go where they stand ([s]NAME[/s]).
void AppendDslLine(const RichText& rich, size_t i, MediaCursor& points, std::string& out) {
    const RichText::Line& line = rich.lines[i];
    out += "\t[m1]";
    for (const RichText::Run& run : rich.RunsOf(line)) {
        points.Upto(i, run.begin, out);
        if (AppendDslLink(rich, line, run, kDslLinkText, out)) continue;
        std::string_view text = rich.TextOf(run);
        for (;;) {
            const size_t cut = LineBreakIn(text);
            for (const auto& f : kDslFormats)
                if (run.format & f.bit) out.append("[").append(f.name).append("]");
            AppendEscaped(text.substr(0, cut), kDslTextSpecial, out);
            for (size_t k = std::size(kDslFormats); k-- > 0;)
                if (run.format & kDslFormats[k].bit)
                    out.append("[/").append(kDslFormats[k].name).append("]");
            if (cut == std::string_view::npos) break;
            out += "[/m]\r\n\t[m1]";
            text.remove_prefix(text.compare(cut, 2, "\r\n") == 0 ? cut + 2 : cut + 1);
        }
    }
    points.Upto(i, std::string::npos, out);
    out += "[/m]\r\n";
}

}  // namespace

std::string_view UnicodeExtension(UnicodeOutput output) {
    switch (output) {
        case UnicodeOutput::Csv:
            return ".csv";
        case UnicodeOutput::Dsl:
            return ".dsl";
        default:
            return ".txt";
    }
}

std::string TableEscape(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 8);
    AppendTableEscaped(utf8, out);
    return out;
}

std::string CsvField(std::string_view utf8, bool textCell) {
    std::string out;
    out.reserve(utf8.size() + 3);
    AppendCsvField(utf8, out, textCell);
    return out;
}

bool CsvFormulaLike(std::string_view utf8) {
    return !utf8.empty() && (utf8[0] == '=' || utf8[0] == '+' || utf8[0] == '-' || utf8[0] == '@');
}

// Counts a CSV field beginning with `utf8` (the field's first text) as CsvFormulaLike.
void UnicodeWriter::CsvCellStart(std::string_view utf8) {
    formulaCells_ += CsvFormulaLike(utf8) ? 1 : 0;
}

MediaWriter DslMediaWriter(ResourceSet& set) {
    return [&set](const RichText& rich, const RichText::Media& point, std::string& out) {
        if (const std::optional<std::string> name = set.Take(rich.SrcOf(point)))
            out.append("[s]").append(*name).append("[/s]");  // portable: nothing to escape
        else
            AppendEscaped(rich.AltOf(point), kDslTextSpecial, out);
    };
}

std::string DslEscapeHeading(std::string_view utf8) {
    return Escape(utf8, kDslHeadingSpecial);
}

std::string DslEscapeText(std::string_view utf8) {
    return Escape(utf8, kDslTextSpecial);
}

void LetterCount::Add(std::string_view utf8) {
    size_t ascii = 0, cyr = 0;
    for (size_t i = 0; i < utf8.size();) {
        // Eight ASCII bytes at once: the Latin letters among them are those that, made small,
        // stand from 'a' to 'z'.
        uint64_t w;
        if (i + 8 <= utf8.size() &&
            (std::memcpy(&w, utf8.data() + i, 8), (w & Broadcast(0x80)) == 0)) {
            const uint64_t small = w | Broadcast(0x20);
            const uint64_t fromA = small + Broadcast(0x80 - 'a');
            const uint64_t pastZ = small + Broadcast(0x80 - 'z' - 1);
            ascii += static_cast<size_t>(std::popcount(fromA & ~pastZ & Broadcast(0x80)));
            i += 8;
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            ascii += static_cast<unsigned char>((b | 0x20) - 'a') < 26;
            ++i;
            continue;
        }
        // Cyrillic letters: U+0400-U+04FF are D0 xx to D3 xx.
        if (b >= 0xD0 && b <= 0xD3 && i + 1 < utf8.size()) {
            ++cyr;
            i += 2;
            continue;
        }
        const char32_t c = NextChar(utf8, i);
        if (!IsLetter(c)) continue;
        ++letters;
        if (IsCyrillic(c)) ++cyrillic;
    }
    letters += ascii + cyr;
    cyrillic += cyr;
}

std::string LetterCount::Language() const {
    return cyrillic * 2 > letters ? "Russian" : "English";
}

void UnicodeWriter::Add(std::string_view heading, const RichText& body) {
    ++count_;
    if (output_ == UnicodeOutput::Dsl) {  // only a DSL header names languages
        headings_.Add(heading);
        articles_.Add(body.text);
    }
    switch (output_) {
        case UnicodeOutput::Table:
            AppendTableEscaped(heading, body_);
            body_ += '\t';
            plain_.clear();
            AppendPlain(body, plain_);
            AppendTableEscaped(plain_, body_);
            body_ += '\n';
            break;
        case UnicodeOutput::Csv:
            CsvCellStart(heading);
            AppendCsvField(heading, body_, csvTextCells_);
            body_ += ',';
            plain_.clear();
            AppendPlain(body, plain_);
            CsvCellStart(plain_);
            AppendCsvField(plain_, body_, csvTextCells_);
            body_ += "\r\n";
            break;
        case UnicodeOutput::Dsl: {
            AppendEscaped(heading, kDslHeadingSpecial, body_);
            body_ += "\r\n";
            bool any = false;
            MediaCursor points{body, media_};
            for (size_t i = 0; i < body.lines.size(); ++i) {
                const RichText::Line& line = body.lines[i];
                // An empty line would end the card (a line of only a picture is none).
                if (line.firstRun == line.endRun && !points.Before(i, std::string::npos)) continue;
                AppendDslLine(body, i, points, body_);
                any = true;
            }
            // A card needs a line of its own; an empty one says the article is empty.
            if (!any) body_ += "\t[m1][/m]\r\n";
            break;
        }
    }
}

void UnicodeWriter::Begin(std::string_view heading) {
    ++count_;
    wroteLine_ = goesOn_ = held_ = lineOpen_ = false;
    if (output_ == UnicodeOutput::Dsl) headings_.Add(heading);
    switch (output_) {
        case UnicodeOutput::Table:
            AppendTableEscaped(heading, body_);
            body_ += '\t';
            break;
        case UnicodeOutput::Csv:
            CsvCellStart(heading);
            AppendCsvField(heading, body_, csvTextCells_);
            body_ += ",\"";
            cellBegun_ = false;
            break;
        case UnicodeOutput::Dsl:
            AppendEscaped(heading, kDslHeadingSpecial, body_);
            body_ += "\r\n";
            break;
    }
}

void UnicodeWriter::Part(const RichText& part, bool goesOn) {
    if (output_ == UnicodeOutput::Dsl) {
        articles_.Add(part.text);
        DslPart(part, goesOn);
        goesOn_ = goesOn;
        return;
    }
    plain_.clear();
    if (!part.lines.empty() && wroteLine_ && !goesOn_) plain_ += '\n';
    AppendPlain(part, plain_);
    wroteLine_ = wroteLine_ || !part.lines.empty();
    goesOn_ = goesOn;
    if (output_ == UnicodeOutput::Table) {
        AppendTableEscaped(plain_, body_);
        return;
    }
    // The CSV field's quotes doubled; its own quotes are written by Begin and End. Its first
    // text decides whether it begins as a formula.
    if (!cellBegun_ && !plain_.empty()) {
        cellBegun_ = true;
        CsvCellStart(plain_);
        if (csvTextCells_ && CsvFormulaLike(plain_)) body_ += '\'';
    }
    for (size_t copied = 0;;) {
        const size_t quote = plain_.find('"', copied);
        if (quote == std::string::npos) {
            body_.append(plain_, copied, std::string::npos);
            break;
        }
        body_.append(plain_, copied, quote + 1 - copied);
        body_ += '"';
        copied = quote + 1;
    }
}

// A DSL card's lines as AppendDslLine writes them, a part at a time: a run cut by the end of a
// part goes on in the same format, so its closing tags wait for the next part.
void UnicodeWriter::DslPart(const RichText& part, bool goesOn) {
    auto closeHeld = [&] {
        if (!held_) return;
        for (size_t k = std::size(kDslFormats); k-- > 0;)
            if (heldFormat_ & kDslFormats[k].bit)
                body_.append("[/").append(kDslFormats[k].name).append("]");
        held_ = false;
    };
    MediaCursor points{part, media_};
    for (size_t i = 0; i < part.lines.size(); ++i) {
        const RichText::Line& line = part.lines[i];
        const bool joined = i == 0 && goesOn_ && lineOpen_;
        if (!joined) {
            // An empty line would end the card (a line of only a picture is none).
            if (line.firstRun == line.endRun && !points.Before(i, std::string::npos)) continue;
            body_ += "\t[m1]";
            lineOpen_ = true;
            wroteLine_ = true;
        }
        const auto runs = part.RunsOf(line);
        for (size_t k = 0; k < runs.size(); ++k) {
            const RichText::Run& run = runs[k];
            // A point before the run ends the run held from the last part.
            if (points.Before(i, run.begin)) {
                closeHeld();
                points.Upto(i, run.begin, body_);
            }
            if (part.LinkOf(run)) {
                const size_t at = body_.size();
                if (AppendDslLink(part, line, run, kDslLinkText, body_)) {
                    if (body_.size() > at) {  // the formats held close before the link
                        const std::string link = body_.substr(at);
                        body_.resize(at);
                        closeHeld();
                        body_ += link;
                    }
                    continue;
                }
            }
            std::string_view text = part.TextOf(run);
            bool first = true;
            for (;;) {
                const size_t cut = LineBreakIn(text);
                if (!(first && joined && k == 0 && held_ && heldFormat_ == run.format)) {
                    closeHeld();
                    for (const auto& f : kDslFormats)
                        if (run.format & f.bit) body_.append("[").append(f.name).append("]");
                }
                held_ = false;
                first = false;
                AppendEscaped(text.substr(0, cut), kDslTextSpecial, body_);
                if (cut == std::string_view::npos && goesOn && i + 1 == part.lines.size() &&
                    k + 1 == runs.size()) {
                    held_ = true;
                    heldFormat_ = run.format;
                    break;
                }
                for (size_t f = std::size(kDslFormats); f-- > 0;)
                    if (run.format & kDslFormats[f].bit)
                        body_.append("[/").append(kDslFormats[f].name).append("]");
                if (cut == std::string_view::npos) break;
                body_ += "[/m]\r\n\t[m1]";
                text.remove_prefix(text.compare(cut, 2, "\r\n") == 0 ? cut + 2 : cut + 1);
            }
        }
        // So too a point at the line's end: the card of the parts is that of the whole text.
        if (points.Before(i, std::string::npos)) {
            closeHeld();
            points.Upto(i, std::string::npos, body_);
        }
        if (!(goesOn && i + 1 == part.lines.size())) {
            closeHeld();
            body_ += "[/m]\r\n";
            lineOpen_ = false;
        }
    }
    if (!goesOn && lineOpen_) {
        closeHeld();
        body_ += "[/m]\r\n";
        lineOpen_ = false;
    }
}

void UnicodeWriter::End() {
    switch (output_) {
        case UnicodeOutput::Table:
            body_ += '\n';
            break;
        case UnicodeOutput::Csv:
            body_ += "\"\r\n";
            break;
        case UnicodeOutput::Dsl:
            // A card needs a line of its own; an empty one says the article is empty.
            if (!wroteLine_) body_ += "\t[m1][/m]\r\n";
            break;
    }
}

UnicodeWriter::UnicodeWriter(UnicodeOutput output, bool csvTextCells)
    : output_(output), csvTextCells_(csvTextCells) {
    if (output == UnicodeOutput::Csv) body_ = "headword,definition\r\n";
}

std::string UnicodeWriter::Header(std::string_view name, std::string_view indexLanguage,
                                  std::string_view contentsLanguage) const {
    if (output_ != UnicodeOutput::Dsl) return {};
    std::string oneLine(name);
    for (char& c : oneLine)
        if (c == '\r' || c == '\n' || c == '"') c = c == '"' ? '\'' : ' ';
    return "#NAME \"" + oneLine + "\"\r\n#INDEX_LANGUAGE \"" + std::string(indexLanguage) +
           "\"\r\n#CONTENTS_LANGUAGE \"" + std::string(contentsLanguage) + "\"\r\n\r\n";
}

std::string Utf8ToUtf16LE(std::string_view utf8) {
    // Never more than 2 bytes for each byte of UTF-8.
    std::string out(2 * utf8.size(), '\0');
    char* w = out.data();
    auto unit = [&w](char32_t u) {
        *w++ = static_cast<char>(u & 0xFF);
        *w++ = static_cast<char>(u >> 8);
    };
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        uint64_t ascii;
        if (std::endian::native == std::endian::little && i + 8 <= n &&
            (std::memcpy(&ascii, utf8.data() + i, 8), (ascii & Broadcast(0x80)) == 0)) {
            // Eight ASCII bytes at once, the first in the lowest byte.
            for (int k = 0; k < 8; ++k, ascii >>= 8) unit(static_cast<char32_t>(ascii & 0xFF));
            i += 8;
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {  // the most of a text, and the rest mostly two bytes a character
            unit(b);
            ++i;
            continue;
        }
        if (b < 0xE0 && i + 1 < n) {
            unit(((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu));
            i += 2;
            continue;
        }
        const char32_t c = NextChar(utf8, i);
        if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    out.resize(static_cast<size_t>(w - out.data()));
    if (out.capacity() - out.size() > out.size() / 4) out.shrink_to_fit();
    return out;
}

std::string ReviewText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t copied = 0;
    for (size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            ++i;
            continue;
        }
        out.append(utf8, copied, i - copied);
        const char32_t c = NextChar(utf8, i);
        copied = i;
        const int b = UnicodeToCp1251(c);
        if (b >= 0)
            out += static_cast<char>(b);
        else
            out += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
    }
    out.append(utf8, copied, std::string_view::npos);
    return out;
}

}  // namespace dravik
