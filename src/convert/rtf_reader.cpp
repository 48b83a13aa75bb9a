/*
 * Turns RTF bytes, or Windows-1251 plain text, into a stream of styled characters and paragraph
 * ends, and turns a finished document back into plain text. Reader walks the input once, keeps the
 * state of the current group in st_ and the states of the enclosing groups on a stack, and hands
 * each decoded character to its sink. The sink is either a document built in memory or the
 * caller's RtfSink, so both get the same calls in the same order. Text reaches the sink only while
 * the current destination is Text, which begins with the outermost group.
 */
#include "convert/rtf_reader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <unordered_map>
#include <vector>

#include "text/codepage.h"
#include "workspace/file_store.h"

namespace dravik {

// A new run starts only when the style differs from the last run's, and empty text adds none, so
// neighbouring runs differ in style and none is empty. The paragraph list must not be empty, since
// the last paragraph is taken unchecked.
void RtfDocument::Append(std::u32string_view text, RtfStyle style) {
    if (text.empty()) return;
    std::vector<RtfRun>& runs = paragraphs.back().runs;
    if (runs.empty() || runs.back().style != style) runs.push_back({std::u32string(), style});
    runs.back().text.append(text);
}

namespace {

// 0x80-0x9F of Windows-1252; 0xA0-0xFF are the Latin-1 characters of the same codes. The five
// unassigned codes keep their own value, as in the Windows-1251 table.
constexpr std::array<char16_t, 32> k1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code pages whose bytes the reader decodes itself; the bytes of any other code page are read
// as Windows-1251, the code page of this program's texts.
char32_t Decode(unsigned char b, int codepage) {
    if (b < 0x80) return b;
    if (codepage == 1252) return b < 0xA0 ? k1252[b - 0x80] : b;
    return Cp1251ToUnicode(b);
}

// The code page of an \fcharsetN; 0 where the document's own code page applies (1, the
// default, 2, symbol, and unknown character sets).
int CodepageOfCharset(int charset) {
    // Pairs of character set and code page. A result of 0 is stored for the font like any other,
    // and Codepage() takes it as "use the document's".
    static constexpr int kCharsets[][2] = {{0, 1252},   {77, 10000}, {128, 932},  {129, 949},
                                           {134, 936},  {136, 950},  {161, 1253}, {162, 1254},
                                           {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
                                           {204, 1251}, {222, 874},  {238, 1250}, {255, 437}};
    for (const auto& c : kCharsets)
        if (c[0] == charset) return c[1];
    return 0;
}

// What becomes of a group's content: Text sends it to the sink, FontTable acts on font words
// alone, Skip drops it. Groups inherit the value, and a closing brace brings the outer one back.
enum class Dest : unsigned char { Text, FontTable, Skip };

// What a control word does; many words can share one action. Drop marks words that are known but
// give nothing, and Word() lets them fall to its default case.
enum class Act : unsigned char {
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCpg,
    Deff,
    Font,
    Charset,
    FontCpg,
    Uc,
    U,
    Bin,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Plain,
    Par,
    Char,
    Drop,
    FontTable,
    SkipDest
};

// The character is read for Act::Char alone; the other actions leave it 0.
struct Action {
    Act act;
    char32_t ch = 0;
};

// The table is built at the first call and then shared. Its keys are views of string literals, so
// they stay valid for the whole run. Names match exactly, letter case included.
const std::unordered_map<std::string_view, Action>& Words() {
    static const std::unordered_map<std::string_view, Action> words = [] {
        std::unordered_map<std::string_view, Action> w = {
            {"ansi", {Act::Ansi}},
            {"mac", {Act::Mac}},
            {"pc", {Act::Pc}},
            {"pca", {Act::Pca}},
            {"ansicpg", {Act::AnsiCpg}},
            {"deff", {Act::Deff}},
            {"f", {Act::Font}},
            {"fcharset", {Act::Charset}},
            {"cpg", {Act::FontCpg}},
            {"uc", {Act::Uc}},
            {"u", {Act::U}},
            {"bin", {Act::Bin}},
            {"b", {Act::Bold}},
            {"i", {Act::Italic}},
            {"ulnone", {Act::UnderlineNone}},
            {"plain", {Act::Plain}},
            {"par", {Act::Par}},
            {"sect", {Act::Par}},
            {"row", {Act::Par}},
            {"nestrow", {Act::Par}},
            {"line", {Act::Char, kRtfLineBreak}},
            {"page", {Act::Char, kRtfLineBreak}},
            {"tab", {Act::Char, U'\t'}},
            {"cell", {Act::Char, U'\t'}},
            {"nestcell", {Act::Char, U'\t'}},
            {"emdash", {Act::Char, U'\u2014'}},
            {"endash", {Act::Char, U'\u2013'}},
            {"lquote", {Act::Char, U'\u2018'}},
            {"rquote", {Act::Char, U'\u2019'}},
            {"ldblquote", {Act::Char, U'\u201C'}},
            {"rdblquote", {Act::Char, U'\u201D'}},
            {"bullet", {Act::Char, U'\u2022'}},
            {"emspace", {Act::Char, U'\u2003'}},
            {"enspace", {Act::Char, U'\u2002'}},
            {"qmspace", {Act::Char, U'\u2005'}},
            {"zwj", {Act::Drop}},
            {"zwnj", {Act::Drop}},
            {"ltrmark", {Act::Drop}},
            {"rtlmark", {Act::Drop}},
            {"fonttbl", {Act::FontTable}},
        };
        // Every kind of underline but its colour (\ulc).
        for (std::string_view u : {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave",
                                   "ulldash", "ulth", "ulthd", "ulthdash", "ulthdashd",
                                   "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"})
            w.emplace(u, Action{Act::Underline});
        // Destinations whose text is not document text: tables, document properties, pictures
        // and objects, headers, footers and notes, field instructions.
        for (std::string_view d : {"colortbl",     "stylesheet", "info",
                                   "pict",         "object",     "objdata",
                                   "header",       "headerl",    "headerr",
                                   "headerf",      "footer",     "footerl",
                                   "footerr",      "footerf",    "footnote",
                                   "annotation",   "atnid",      "atnauthor",
                                   "fldinst",      "listtable",  "listoverridetable",
                                   "revtbl",       "rsidtbl",    "xmlnstbl",
                                   "generator",    "themedata",  "colorschememapping",
                                   "latentstyles", "datastore",  "pgdsctbl",
                                   "filetbl",      "template",   "docvar",
                                   "userprops",    "bkmkstart",  "bkmkend",
                                   "shp",          "shppict",    "nonshppict",
                                   "pn",           "upr",        "ftnsep",
                                   "ftnsepc",      "ftncn",      "aftnsep",
                                   "aftnsepc",     "aftncn",     "xe",
                                   "tc",           "tcn",        "fchars",
                                   "lchars",       "private"})
            w.emplace(d, Action{Act::SkipDest});
        return w;
    }();
    return words;
}

// What an opening brace saves and its closing brace restores. Code pages and the default font are
// kept in Reader instead, because a font table sits in a group of its own and its entries must
// outlive that group.
struct GroupState {
    RtfStyle style;
    Dest dest = Dest::Skip;  // nothing outside the outermost group is text
    int uc = 1;              // fallback characters after \uN
    int font = -1;           // -1: the default font (\deff)
};

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A document as a sink, for the reader's own use.
struct DocumentSink {
    RtfDocument& doc;
    // Reader is a template, so these plain functions are called directly, without a virtual call
    // for each character.
    void Text(char32_t c, RtfStyle style) { doc.Append(c, style); }
    void EndParagraph() { doc.EndParagraph(); }
};

// One pass over the input; every step consumes at least one byte, so the time is linear.
template <class Sink>
class Reader {
  public:
    // Neither the input nor the sink is copied, so both must outlive the reader.
    Reader(std::string_view in, Sink& sink) : in_(in), doc_(sink) {}

    void Run() {
        while (pos_ < in_.size() && !done_) {
            char c = in_[pos_++];
            switch (c) {
                case '{':
                    OpenGroup();
                    break;
                case '}':
                    CloseGroup();
                    break;
                case '\\':
                    Escape();
                    break;
                case '\r':
                case '\n':
                    break;  // line ends in RTF are not text
                default:
                    // A zero byte is tested first, so it is dropped without using up one of the
                    // fallback characters still due.
                    if (c == '\0' || Fallback()) break;
                    EmitByte(static_cast<unsigned char>(c));
            }
        }
        // Input that stops inside a group, or at the depth limit, can leave a high surrogate
        // waiting for its partner.
        FlushSurrogate();
    }

  private:
    void OpenGroup() {
        skip_ = 0;
        // Tested before the push, so the stack never holds more than kRtfMaxDepth states, however
        // many braces the input has.
        if (stack_.size() >= kRtfMaxDepth) {
            done_ = true;
            return;
        }
        // Only a copy is pushed: the inner group goes on with the outer group's style, font and
        // destination until its own words change them.
        stack_.push_back(st_);
        // Only the outermost group turns text on. Deeper groups inherit, so everything nested in a
        // skipped group is skipped too.
        if (stack_.size() == 1) st_.dest = Dest::Text;
    }

    void CloseGroup() {
        skip_ = 0;
        // Must come before the state is restored, so that a lone surrogate is written with the
        // style and destination of the group it stood in.
        FlushSurrogate();
        if (stack_.empty()) return;  // a stray closing brace before the document
        st_ = stack_.back();
        stack_.pop_back();
        if (stack_.empty()) done_ = true;  // the end of the document
    }

    // Reads what follows a backslash: a single symbol, or a word of letters with an optional
    // signed number.
    void Escape() {
        if (pos_ >= in_.size()) return;
        if (!IsLetter(in_[pos_])) {
            Symbol(in_[pos_++]);
            return;
        }
        size_t start = pos_;
        while (pos_ < in_.size() && IsLetter(in_[pos_])) ++pos_;
        std::string_view name = in_.substr(start, pos_ - start);
        bool negative = false, hasParam = false;
        long long value = 0;
        // A minus belongs to the number only when a digit follows; in "\b-x" the word is \b and
        // "-x" is text.
        if (pos_ + 1 < in_.size() && in_[pos_] == '-' && IsDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        while (pos_ < in_.size() && IsDigit(in_[pos_])) {
            hasParam = true;
            // Digits are still consumed once the value has passed INT_MAX, but no longer added, so
            // the sum cannot overflow. 9999999999 is reached, further digits change nothing, and
            // the parameter becomes 2147483647.
            if (value <= INT_MAX) value = value * 10 + (in_[pos_] - '0');
            ++pos_;
        }
        // Just one space belongs to the word; a second one is text.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiting space
        value = std::min<long long>(value, INT_MAX);
        Word(name, hasParam, static_cast<int>(negative ? -value : value));
    }

    void Symbol(char c) {
        if (c == '\'') {
            // Both digits are read before the fallback test, so a dropped \'hh goes as a whole.
            // For \'e9 the byte is 14 * 16 + 9 = 233.
            int byte = 0, digits = 0;
            while (digits < 2 && pos_ < in_.size()) {
                int h = HexValue(in_[pos_]);
                if (h < 0) break;
                byte = byte * 16 + h;
                ++digits;
                ++pos_;
            }
            if (Fallback() || digits < 2) return;  // a cut-off escape is no character
            EmitByte(static_cast<unsigned char>(byte));
            return;
        }
        if (c == '*') {
            // Holds until the group closes: Word() ignores nearly all words in a skipped
            // destination, so none inside can turn text back on.
            st_.dest = Dest::Skip;  // an optional destination: none of them holds our text
            return;
        }
        if (Fallback()) return;
        switch (c) {
            case '\\':
            case '{':
            case '}':
                Emit(static_cast<unsigned char>(c));
                break;
            case '~':
                Emit(U'\u00A0');
                break;
            case '_':
                Emit(U'\u2011');
                break;
            case '\r':
            case '\n':
                // Of a CR LF after the backslash only the CR is taken here; Run() then drops the
                // LF as a line end, so the pair gives one paragraph end.
                EndParagraph();
                break;  // a backslash before a line end is \par
            default:
                break;  // \- \| \: and unknown symbols
        }
    }

    void Word(std::string_view name, bool hasParam, int param) {
        auto it = Words().find(name);
        if (it == Words().end()) {
            // An unknown word has no effect but still counts as one fallback character.
            Fallback();
            return;
        }
        const Action& a = it->second;
        if (a.act == Act::Bin) {
            // Binary data is skipped in every destination: it may hold any byte, braces too.
            Fallback();
            // A missing or negative length skips nothing, and a length beyond the input is cut to
            // what is left, so pos_ never passes the end.
            size_t length = hasParam && param > 0 ? static_cast<size_t>(param) : 0;
            pos_ += std::min(length, in_.size() - pos_);
            return;
        }
        if (Fallback()) return;
        if (st_.dest == Dest::Skip) return;
        // \fN names the entry that the next \fcharset or \cpg describes, and the later of the two
        // wins. After \f1\fcharset204, font 1 maps to 1251, so \'e9 in that font is U+0439 and not
        // the U+00E9 of 1252.
        if (st_.dest == Dest::FontTable) {
            if (a.act == Act::Font) definingFont_ = param;
            if (a.act == Act::Charset) fontCodepage_[definingFont_] = CodepageOfCharset(param);
            if (a.act == Act::FontCpg) fontCodepage_[definingFont_] = std::max(param, 0);
            return;
        }
        // A style word without a number, or with any number but 0, turns the style on; \b0 turns
        // it off.
        bool on = !hasParam || param != 0;
        switch (a.act) {
            case Act::Ansi:
                documentCodepage_ = 1252;
                break;
            case Act::Mac:
                documentCodepage_ = 10000;
                break;
            case Act::Pc:
                documentCodepage_ = 437;
                break;
            case Act::Pca:
                documentCodepage_ = 850;
                break;
            case Act::AnsiCpg:
                if (param > 0) documentCodepage_ = param;
                break;
            case Act::Deff:
                defaultFont_ = param;
                break;
            case Act::Font:
                st_.font = param;
                break;
            case Act::Uc:
                st_.uc = std::max(param, 0);
                break;
            case Act::U:
                if (!hasParam) break;
                // The parameter is a signed 16-bit number, so units above 32767 come as negatives:
                // -10179 + 65536 = 55357, which is 0xD83D.
                Unicode(param < 0 ? param + 65536 : param);
                // Set after the word itself has been counted, and also when the unit gave no
                // character, since its fallback follows all the same.
                skip_ = st_.uc;
                break;
            case Act::Bold:
                st_.style.bold = on;
                break;
            case Act::Italic:
                st_.style.italic = on;
                break;
            case Act::Underline:
                st_.style.underline = on;
                break;
            case Act::UnderlineNone:
                st_.style.underline = false;
                break;
            case Act::Plain:
                st_.style = {};
                st_.font = -1;
                break;
            case Act::Par:
                EndParagraph();
                break;
            case Act::Char:
                Emit(a.ch);
                break;
            case Act::FontTable:
                st_.dest = Dest::FontTable;
                break;
            case Act::SkipDest:
                st_.dest = Dest::Skip;
                break;
            default:
                break;
        }
    }

    // True when this character is one of the fallback characters after \uN, and so dropped.
    // Each text byte, \'hh, control word and control symbol counts as one; a brace ends the run.
    bool Fallback() {
        if (skip_ == 0) return false;
        --skip_;
        return true;
    }

    int Codepage() const {
        // Looked up for each byte and not when \f is read, so \deff may stand before the font
        // table that describes its font.
        int font = st_.font >= 0 ? st_.font : defaultFont_;
        auto it = fontCodepage_.find(font);
        if (it != fontCodepage_.end() && it->second > 0) return it->second;
        return documentCodepage_;
    }

    // A byte of text in the code page of the current font.
    void EmitByte(unsigned char b) { Emit(b < 0x80 ? b : Decode(b, Codepage())); }

    void Emit(char32_t c) {
        if (st_.dest != Dest::Text) return;
        // A waiting high surrogate is written first, which keeps U+FFFD ahead of the character
        // that followed it.
        FlushSurrogate();
        doc_.Text(c, st_.style);
    }

    // \uN gives UTF-16 units: a surrogate pair is joined, a lone surrogate is U+FFFD.
    void Unicode(int unit) {
        if (st_.dest != Dest::Text) return;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            FlushSurrogate();
            high_ = static_cast<char32_t>(unit);
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // For 0xD83D and 0xDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Without a waiting
            // high unit the low one stands alone and is replaced.
            char32_t c = high_ ? 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00) : U'\uFFFD';
            high_ = 0;
            doc_.Text(c, st_.style);
            return;
        }
        if (unit == 0) return;  // no character
        // Values from 0x10000 to 0x10FFFF are taken as whole code points; those outside Unicode
        // become U+FFFD.
        Emit(unit < 0 || unit > 0x10FFFF ? U'\uFFFD' : static_cast<char32_t>(unit));
    }

    // Gives up on a partner for the waiting high unit. It writes nothing if the destination has
    // left Text since the unit was read.
    void FlushSurrogate() {
        if (!high_) return;
        high_ = 0;
        if (st_.dest == Dest::Text) doc_.Text(U'\uFFFD', st_.style);
    }

    void EndParagraph() {
        if (st_.dest != Dest::Text) return;
        // Before the paragraph ends, so that the replacement character stays in the paragraph its
        // unit was in.
        FlushSurrogate();
        doc_.EndParagraph();
    }

    std::string_view in_;
    size_t pos_ = 0;
    bool done_ = false;
    // States of the enclosing groups; the current one is in st_, so the size is the nesting depth.
    std::vector<GroupState> stack_;
    GroupState st_;
    Sink& doc_;
    int documentCodepage_ = 1252;  // \ansi, the default
    int defaultFont_ = -1;
    int definingFont_ = -1;  // the font table entry being read
    // Code page by font number; 0 means the font sets none.
    std::unordered_map<int, int> fontCodepage_;
    int skip_ = 0;  // fallback characters still to drop
    // The high surrogate waiting for its low half, or 0 for none, a value no surrogate has.
    char32_t high_ = 0;
};

}  // namespace

// The mark must stand at the very first byte; LoadRtfFile reads anything else as plain text.
bool IsRtf(std::string_view bytes) {
    return bytes.starts_with("{\\rtf");
}

RtfDocument ReadRtf(std::string_view rtf) {
    RtfDocument doc;
    DocumentSink sink{doc};
    Reader<DocumentSink>(rtf, sink).Run();
    return doc;
}

void ReadRtf(std::string_view rtf, RtfSink& sink) {
    Reader<RtfSink>(rtf, sink).Run();
}

namespace {

template <class Sink>
void TextToSink(std::string_view text, Sink& sink) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the pair ends a paragraph; a lone CR or LF goes through as a character. "a\r\n"
        // gives a paragraph with "a" and an empty one after it.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            sink.EndParagraph();
            ++i;
            continue;
        }
        sink.Text(Cp1251ToUnicode(static_cast<unsigned char>(text[i])), RtfStyle{});
    }
}

}  // namespace

RtfDocument DocumentFromText(std::string_view text) {
    RtfDocument doc;
    DocumentSink sink{doc};
    TextToSink(text, sink);
    return doc;
}

void DocumentFromText(std::string_view text, RtfSink& sink) {
    TextToSink(text, sink);
}

RtfDocument LoadRtfFile(const std::filesystem::path& path) {
    std::string bytes = ReadText(path);
    // The content decides, not the file's extension.
    return IsRtf(bytes) ? ReadRtf(bytes) : DocumentFromText(bytes);
}

void RtfPlainTextSink::Text(char32_t c, RtfStyle) {
    // A line break and a paragraph end both give CR LF, so the plain text no longer tells them
    // apart.
    if (c == kRtfLineBreak) {
        out_ += "\r\n";
        return;
    }
    AppendCp1251(out_, c);
}

std::string RtfPlainText(const RtfDocument& doc) {
    std::string out;
    RtfPlainTextSink sink(out);
    for (size_t p = 0; p < doc.paragraphs.size(); ++p) {
        // Ends go between paragraphs, so three paragraphs give two CR LF and a document without
        // any gives an empty string.
        if (p > 0) sink.EndParagraph();
        for (const RtfRun& run : doc.paragraphs[p].runs)
            for (char32_t c : run.text) sink.Text(c, run.style);
    }
    return out;
}

}  // namespace dravik
