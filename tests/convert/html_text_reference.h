// A plain reading of HtmlToRichText: the HTML5 tokenizer's states one character at a time, a
// list of items (characters, blanks, line breaks), then the lines laid out from it. Slow and
// simple on purpose; the test and the fuzz target check the fast converter against it.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/html_entities.h"
#include "convert/html_text.h"
#include "text/codepage.h"

namespace dravik::reference {

using Runs = std::vector<std::pair<std::u32string, uint8_t>>;
using Lines = std::vector<Runs>;

// Takes the length of a sequence from its first byte alone, so the input must be well-formed UTF-8
// with no sequence cut off at the end. For the bytes D0 B1 the first gives 0x10, and (0x10 << 6) |
// 0x31 is U+0431.
inline std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 7);
        for (int k = 1; k <= extra; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += 1 + extra;
    }
    return out;
}

// The fast converter's result in the same shape.
// The lines of `rich` with its formats; runs that a link or a media point alone sets apart are
// one run here, as the reading below knows no links.
inline Lines LinesOf(const RichText& rich) {
    Lines lines;
    for (const auto& line : rich.lines) {
        Runs runs;
        for (const auto& run : rich.RunsOf(line)) {
            // Only the format decides whether a run goes on. An empty line still adds an empty
            // entry, so the line counts of both results can be compared.
            if (!runs.empty() && runs.back().second == run.format)
                runs.back().first += DecodeUtf8(rich.TextOf(run));
            else
                runs.emplace_back(DecodeUtf8(rich.TextOf(run)), run.format);
        }
        lines.push_back(runs);
    }
    return lines;
}

// The character and the format have a meaning only for kChar. A kBlank may vanish or merge with
// others, a kBlock ends a line only if something stands on it, and a kBreak always ends it.
struct Item {
    enum Kind { kChar, kBlank, kBlock, kBreak } kind;
    char32_t c = 0;
    uint8_t format = 0;
};

// Works in two passes: Tokenize turns the bytes into items, and Layout turns the items into lines.
// The tokenizer's state and the items are not reset, so one object reads one text once. It keeps a
// view of the input, whose bytes must outlive it.
class Reader {
  public:
    explicit Reader(std::string_view in) : in_(in), names_(Names()) {}

    Lines Read() {
        Tokenize();
        return Layout();
    }

  private:
    static const std::set<std::string>& Names() {
        // Built at the first use and shared by all readers, which is why a reader can hold a plain
        // reference to it.
        static const std::set<std::string> names = [] {
            std::set<std::string> n;
            for (size_t i = 0; i < kHtmlEntityCount; ++i)
                n.insert(std::string(kHtmlEntities[i].name));
            return n;
        }();
        return names;
    }

    // The order matters: Tokenize tests for the comment states with ">= kMarkupDeclaration", so a
    // state outside comments must not be added after that one.
    enum class State {
        kData,
        kTagOpen,
        kEndTagOpen,
        kTagName,
        kBeforeAttrName,
        kAttrName,
        kAfterAttrName,
        kBeforeAttrValue,
        kAttrValueDouble,
        kAttrValueSingle,
        kAttrValueUnquoted,
        kAfterAttrValueQuoted,
        kSelfClosing,
        kBogusComment,
        kMarkupDeclaration,
        kCommentStart,
        kCommentStartDash,
        kComment,
        kCommentEndDash,
        kCommentEnd,
        kCommentEndBang,
    };

    // Above zero, blanks and line ends are kept as written. The content of textarea, xmp and
    // plaintext counts as one more level of pre.
    int Pre() const { return pre_ + (literal_ ? 1 : 0); }

    // Takes one decoded character and files it as blank, break or character. `ofText` tells a
    // carriage return of the source, which is a line end, from one written as a reference, which
    // is only a space.
    void Char(char32_t c, bool ofText) {
        // Returns before skipLf_ is touched, so a zero byte between a pre tag and its first line
        // end does not save that line end.
        if (c == 0) return;
        if (c == '\r') c = ofText ? '\n' : ' ';
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\f';
        // The first line end right after a pre or textarea start tag is not part of the content.
        // Any other character takes this chance away.
        if (skipLf_ && c == '\n' && Pre() > 0) {
            skipLf_ = false;
            return;
        }
        skipLf_ = false;
        // Only these ASCII blanks collapse; a no-break space goes on to the last branch and is
        // kept as a character. Within pre, spaces and tabs go there too.
        if (blank && Pre() == 0) {
            items_.push_back({Item::kBlank});
        } else if (c == '\n') {
            items_.push_back({Item::kBreak});
        } else {
            items_.push_back({Item::kChar, c, Format()});
        }
    }

    // Bit k is set while element group k is open, so bold and italic together give 1 | 2 = 3. The
    // bits have to agree with the format of the fast converter's runs, as the two are compared
    // directly.
    uint8_t Format() const {
        uint8_t f = 0;
        for (int k = 0; k < 5; ++k)
            if (counts_[k] > 0) f |= static_cast<uint8_t>(1 << k);
        return f;
    }

    // A reference at in_[i] == '&'; returns the index after it, having added its characters.
    size_t CharacterReference(size_t i, bool ofText) {
        (void)ofText;
        // A numeric reference, decimal or, after "x" or "X", hexadecimal.
        if (i + 1 < in_.size() && in_[i + 1] == '#') {
            size_t k = i + 2;
            bool hex = k < in_.size() && (in_[k] == 'x' || in_[k] == 'X');
            if (hex) ++k;
            const size_t digits = k;
            uint64_t value = 0;
            while (k < in_.size()) {
                char ch = in_[k];
                int v = ch >= '0' && ch <= '9'          ? ch - '0'
                        : hex && ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                        : hex && ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                        : -1;
                if (v < 0) break;
                value = value * (hex ? 16 : 10) + static_cast<uint64_t>(v);
                // Holds the value just above the last code point, so any number of digits can
                // follow without an overflow and the result still counts as out of range.
                if (value > 0x10FFFF) value = 0x110000;
                ++k;
            }
            // Without a digit the "&" is plain text, and reading goes on right behind it, so "#"
            // and a possible "x" come out as text too.
            if (k == digits) {
                Char('&', true);
                return i + 1;
            }
            // The semicolon may be absent: "&#65 " gives "A" and leaves the blank to be read next.
            if (k < in_.size() && in_[k] == ';') ++k;
            static const char32_t c1[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020,
                                            0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,
                                            0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D,
                                            0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
                                            0x0153, 0x9D,   0x017E, 0x0178};
            char32_t c = static_cast<char32_t>(value);
            // Zero, surrogates and values past the last code point become the replacement
            // character. This comes before Char, which would drop a zero.
            if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                c = 0xFFFD;
            else if (value >= 0x80 && value <= 0x9F)
                c = c1[value - 0x80];
            Char(c, false);
            return k;
        }
        // The longest name of the table that the text goes on with.
        for (size_t n = std::min<size_t>(in_.size() - i - 1, 40); n >= 1; --n) {
            std::string name(in_.substr(i + 1, n));
            if (!names_.count(name)) continue;
            // The set only answers whether the name exists; its text is searched here, and one
            // name may stand for more than one character.
            for (size_t e = 0; e < kHtmlEntityCount; ++e)
                if (kHtmlEntities[e].name == name)
                    for (char32_t c : DecodeUtf8(kHtmlEntities[e].utf8)) Char(c, false);
            return i + 1 + n;
        }
        // No name matches, so the "&" stays as text and the letters after it are read as usual.
        Char('&', true);
        return i + 1;
    }

    // Applies one complete tag, with its name in lower case, to the state and the items.
    // Attributes do not reach it, as this reading compares only text and formats.
    void Tag(const std::string& name, bool end) {
        // Any tag ends the wait for a first line end; the branches for pre and textarea below set
        // it again, so this line must come first.
        skipLf_ = false;
        static const std::set<std::string> blocks = {
            "p",          "li",        "tr",      "dt",      "dd",      "dl",      "ul",
            "ol",         "hr",        "h1",      "h2",      "h3",      "h4",      "h5",
            "h6",         "div",       "dir",     "nav",     "body",    "form",    "html",
            "main",       "menu",      "table",   "tbody",   "thead",   "tfoot",   "aside",
            "center",     "header",    "footer",  "figure",  "hgroup",  "dialog",  "legend",
            "article",    "section",   "address", "caption", "details", "summary", "fieldset",
            "blockquote", "figcaption"};
        static const std::vector<std::pair<std::set<std::string>, int>> formats = {
            {{"b", "strong"}, 0}, {{"i", "em"}, 1}, {{"u", "ins"}, 2}, {{"sub"}, 3}, {{"sup"}, 4}};
        // Start and end tags both give a block item. Layout ignores those that meet an empty line,
        // so "</p><p>" makes one line end and not two.
        if (blocks.count(name)) items_.push_back({Item::kBlock});
        if (name == "br") items_.push_back({Item::kBreak});
        // Only the start of a cell gives a blank, which separates it from the cell before; at the
        // start of a row the blank falls away in Layout.
        if ((name == "td" || name == "th") && !end) items_.push_back({Item::kBlank});
        // Elements of one group share a counter, so "</strong>" closes a "<b>", and
        // "<b><strong>x</b>y" leaves "y" bold. An end tag without a start tag leaves the counter
        // at zero.
        for (const auto& [names, k] : formats) {
            if (!names.count(name)) continue;
            if (!end)
                ++counts_[k];
            else if (counts_[k] > 0)
                --counts_[k];
        }
        // Pre is counted and may nest; blanks collapse again only when the outermost one is
        // closed.
        if (name == "pre" || name == "listing") {
            items_.push_back({Item::kBlock});
            if (end) {
                if (pre_ > 0) --pre_;
            } else {
                ++pre_;
                skipLf_ = true;
            }
        }
        // These elements hold text in which tags have no meaning. Setting rawName_ makes Tokenize
        // hand the following bytes to RawText, and only textarea decodes references there.
        if (name == "textarea" || name == "xmp" || name == "plaintext") {
            items_.push_back({Item::kBlock});
            literal_ = false;
            if (!end) {
                rawName_ = name;
                rawKeep_ = true;
                rawReferences_ = name == "textarea";
                skipLf_ = name == "textarea";
                literal_ = true;
            }
        }
        static const std::set<std::string> dropped = {"title",   "style",    "script",  "iframe",
                                                      "noembed", "noframes", "noscript"};
        // The content of these elements is read to find its end but adds nothing to the text.
        if (!end && dropped.count(name)) {
            rawName_ = name;
            rawKeep_ = false;
            rawReferences_ = false;
        }
    }

    static bool Alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool Blank(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    }
    static char Low(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

    // Where a script ends, through HTML5's script data states one character at a time; the
    // index of the "<" of its end tag, or the end.
    size_t ScriptEnd(size_t i) const {
        // An end tag inside "<!--" still closes the script, but not one that pairs with a
        // "<script" inside that comment. In "<!--<script></script>--></script>" the first end tag
        // only leaves the double-escaped states, and the second one ends the script.
        enum class S {
            kData,
            kLess,
            kEndOpen,
            kEndName,
            kEscapeStart,
            kEscapeStartDash,
            kEscaped,
            kEscapedDash,
            kEscapedDashDash,
            kEscapedLess,
            kEscapedEndOpen,
            kEscapedEndName,
            kDoubleStart,
            kDouble,
            kDoubleDash,
            kDoubleDashDash,
            kDoubleLess,
            kDoubleEnd,
        } s = S::kData;
        std::string buffer;
        size_t less = 0;
        // In the switch, "break" consumes the character and "continue" looks at the same one again
        // in the new state.
        while (i < in_.size()) {
            const char c = in_[i];
            const bool delimiter = Blank(c) || c == '/' || c == '>';
            switch (s) {
                case S::kData:
                    // The position is remembered here because the caller needs the index of the
                    // "<", while the name is confirmed only several characters later.
                    if (c == '<') s = S::kLess, less = i;
                    break;
                case S::kLess:
                    if (c == '/')
                        s = S::kEndOpen, buffer.clear();
                    else if (c == '!')
                        s = S::kEscapeStart;
                    else {
                        s = S::kData;
                        continue;
                    }
                    break;
                case S::kEndOpen:
                case S::kEscapedEndOpen:
                    if (Alpha(c)) {
                        s = s == S::kEndOpen ? S::kEndName : S::kEscapedEndName;
                        continue;
                    }
                    s = s == S::kEndOpen ? S::kData : S::kEscaped;
                    continue;
                case S::kEndName:
                case S::kEscapedEndName:
                    if (Alpha(c)) {
                        buffer += Low(c);
                        break;
                    }
                    // The whole name and a delimiter after it are needed: "</scripts>" collects
                    // "scripts" and goes on, and "</script" at the very end of the input does not
                    // count.
                    if (delimiter && buffer == "script") return less;
                    s = s == S::kEndName ? S::kData : S::kEscaped;
                    continue;
                case S::kEscapeStart:
                    if (c == '-')
                        s = S::kEscapeStartDash;
                    else {
                        s = S::kData;
                        continue;
                    }
                    break;
                // The second dash leads straight to the state after two dashes, so "<!-->" opens
                // and closes the escape at once.
                case S::kEscapeStartDash:
                    if (c == '-')
                        s = S::kEscapedDashDash;
                    else {
                        s = S::kData;
                        continue;
                    }
                    break;
                case S::kEscaped:
                case S::kEscapedDash:
                case S::kEscapedDashDash:
                    // Further dashes keep the state after two dashes, so "--->" ends the escape
                    // just as "-->" does.
                    if (c == '-')
                        s = s == S::kEscaped ? S::kEscapedDash : S::kEscapedDashDash;
                    else if (c == '<')
                        s = S::kEscapedLess, less = i;
                    else if (c == '>' && s == S::kEscapedDashDash)
                        s = S::kData;
                    else
                        s = S::kEscaped;
                    break;
                case S::kEscapedLess:
                    if (c == '/') {
                        s = S::kEscapedEndOpen;
                        buffer.clear();
                        break;
                    }
                    if (Alpha(c)) {
                        s = S::kDoubleStart;
                        buffer.clear();
                        continue;
                    }
                    s = S::kEscaped;
                    continue;
                case S::kDoubleStart:
                case S::kDoubleEnd:
                    if (delimiter) {
                        const bool script = buffer == "script";
                        // One expression serves both ways. After "<script" it enters the double
                        // escape and after "</script" it leaves it; with any other name the state
                        // stays as it was before the tag, escaped or double-escaped.
                        s = (s == S::kDoubleStart) == script ? S::kDouble : S::kEscaped;
                        break;
                    }
                    if (Alpha(c)) {
                        buffer += Low(c);
                        break;
                    }
                    s = s == S::kDoubleStart ? S::kEscaped : S::kDouble;
                    continue;
                case S::kDouble:
                case S::kDoubleDash:
                case S::kDoubleDashDash:
                    if (c == '-')
                        s = s == S::kDouble ? S::kDoubleDash : S::kDoubleDashDash;
                    else if (c == '<')
                        s = S::kDoubleLess;
                    else if (c == '>' && s == S::kDoubleDashDash)
                        s = S::kData;
                    else
                        s = S::kDouble;
                    break;
                case S::kDoubleLess:
                    if (c == '/') {
                        s = S::kDoubleEnd;
                        buffer.clear();
                        break;
                    }
                    s = S::kDouble;
                    continue;
            }
            ++i;
        }
        // A script that is not closed takes the rest of the input.
        return in_.size();
    }

    // The raw text of script, style, ... up to the end tag that closes it.
    size_t RawText(size_t i) {
        // The name is cleared before returning, so the tokenizer reads the end tag at the returned
        // index like any other tag.
        if (rawName_ == "script") {
            rawName_.clear();
            return ScriptEnd(i);
        }
        const bool plaintext = rawName_ == "plaintext";
        while (i < in_.size()) {
            // Plaintext has no end tag and runs to the end of the input. For the others the name
            // must match in full and be followed by a delimiter, so "</textareas>" stays content.
            if (!plaintext && in_[i] == '<' && i + 1 < in_.size() && in_[i + 1] == '/') {
                size_t k = i + 2;
                std::string name;
                while (k < in_.size() && Alpha(in_[k])) name += Low(in_[k++]);
                if (name == rawName_ && k < in_.size() &&
                    (Blank(in_[k]) || in_[k] == '/' || in_[k] == '>'))
                    break;
            }
            if (rawKeep_ && rawReferences_ && in_[i] == '&') {
                i = CharacterReference(i, true);
                continue;
            }
            if (rawKeep_) {
                // Steps over the "\r" of a "\r\n" pair, so the pair gives one line end.
                if (in_[i] == '\r' && i + 1 < in_.size() && in_[i + 1] == '\n') ++i;
                Char(Cp1251ToUnicode(static_cast<unsigned char>(in_[i])), true);
            }
            ++i;
        }
        // Left set, the name would send Tokenize back here at the same index without any progress.
        rawName_.clear();
        if (plaintext) literal_ = true;
        return i;
    }

    // Runs the state machine over the bytes and fills items_. As in ScriptEnd, "break" consumes
    // the character and "continue" reads it again in the new state.
    void Tokenize() {
        State s = State::kData;
        std::string name;
        bool end = false;
        size_t i = 0;
        // Called at the ">" of a tag. Tag may set rawName_, and with the state back at kData the
        // next round then goes to RawText.
        auto emitTag = [&] {
            Tag(name, end);
            s = State::kData;
        };
        while (i < in_.size()) {
            if (s == State::kData && !rawName_.empty()) {
                i = RawText(i);
                // The raw text ended at its end tag, so blanks collapse again from here unless a
                // pre is still open.
                if (i < in_.size()) literal_ = false;
                continue;
            }
            const char c = in_[i];
            switch (s) {
                case State::kData:
                    if (c == '&') {
                        i = CharacterReference(i, true);
                        continue;
                    }
                    if (c == '<') {
                        s = State::kTagOpen;
                    } else {
                        if (c == '\r' && i + 1 < in_.size() && in_[i + 1] == '\n') ++i;
                        Char(Cp1251ToUnicode(static_cast<unsigned char>(c)), true);
                    }
                    break;
                case State::kTagOpen:
                    if (c == '!') {
                        s = State::kMarkupDeclaration;
                    } else if (c == '/') {
                        s = State::kEndTagOpen;
                    } else if (Alpha(c)) {
                        name.clear();
                        end = false;
                        s = State::kTagName;
                        continue;
                    } else if (c == '?') {
                        s = State::kBogusComment;
                        continue;
                    } else {
                        // A "<" that opens nothing is text: in "a < b" it is written out and the
                        // blank after it is read again as data.
                        Char('<', true);
                        s = State::kData;
                        continue;
                    }
                    break;
                case State::kEndTagOpen:
                    if (Alpha(c)) {
                        name.clear();
                        end = true;
                        s = State::kTagName;
                        continue;
                    }
                    // "</>" leaves nothing in the text.
                    if (c == '>') {
                        s = State::kData;
                    } else {
                        s = State::kBogusComment;
                        continue;
                    }
                    break;
                case State::kTagName:
                    if (Blank(c))
                        s = State::kBeforeAttrName;
                    else if (c == '/')
                        s = State::kSelfClosing;
                    else if (c == '>')
                        emitTag();
                    else
                        name += Low(c);
                    break;
                // Names and values of attributes are passed over without being stored, but their
                // states are needed to find the right ">".
                case State::kBeforeAttrName:
                    if (Blank(c)) break;
                    if (c == '/' || c == '>') {
                        s = State::kAfterAttrName;
                        continue;
                    }
                    s = State::kAttrName;  // "=" here starts a name
                    break;
                case State::kAttrName:
                    if (Blank(c) || c == '/' || c == '>') {
                        s = State::kAfterAttrName;
                        continue;
                    }
                    if (c == '=') s = State::kBeforeAttrValue;
                    break;
                case State::kAfterAttrName:
                    if (Blank(c)) break;
                    if (c == '/')
                        s = State::kSelfClosing;
                    else if (c == '=')
                        s = State::kBeforeAttrValue;
                    else if (c == '>')
                        emitTag();
                    else {
                        s = State::kAttrName;
                        continue;
                    }
                    break;
                case State::kBeforeAttrValue:
                    if (Blank(c)) break;
                    if (c == '"')
                        s = State::kAttrValueDouble;
                    else if (c == '\'')
                        s = State::kAttrValueSingle;
                    else if (c == '>')
                        emitTag();
                    else {
                        s = State::kAttrValueUnquoted;
                        continue;
                    }
                    break;
                // Inside quotes only the matching quote counts, so the ">" in title="a>b" does not
                // end the tag.
                case State::kAttrValueDouble:
                    if (c == '"') s = State::kAfterAttrValueQuoted;
                    break;
                case State::kAttrValueSingle:
                    if (c == '\'') s = State::kAfterAttrValueQuoted;
                    break;
                // A "/" belongs to an unquoted value, so in "<a href=b/>" it is not the mark of a
                // self-closing tag.
                case State::kAttrValueUnquoted:
                    if (Blank(c))
                        s = State::kBeforeAttrName;
                    else if (c == '>')
                        emitTag();
                    break;
                case State::kAfterAttrValueQuoted:
                    if (Blank(c))
                        s = State::kBeforeAttrName;
                    else if (c == '/')
                        s = State::kSelfClosing;
                    else if (c == '>')
                        emitTag();
                    else {
                        // A new attribute may follow the closing quote without a blank; its first
                        // character is read again as the start of a name.
                        s = State::kBeforeAttrName;
                        continue;
                    }
                    break;
                case State::kSelfClosing:
                    // The slash changes nothing for the tag itself: "<b/>" opens bold just as
                    // "<b>" does.
                    if (c == '>')
                        emitTag();
                    else {
                        s = State::kBeforeAttrName;
                        continue;
                    }
                    break;
                case State::kBogusComment:
                    if (c == '>') {
                        skipLf_ = false;
                        s = State::kData;
                    }
                    break;
                case State::kMarkupDeclaration:
                    // The second dash is skipped here and the first at the end of the loop. Other
                    // declarations, a doctype among them, are dropped up to the next ">".
                    if (c == '-' && i + 1 < in_.size() && in_[i + 1] == '-') {
                        ++i;
                        s = State::kCommentStart;
                    } else {
                        s = State::kBogusComment;
                        continue;
                    }
                    break;
                // "<!-->" and "<!--->" are complete comments, so the text after them is kept.
                case State::kCommentStart:
                    if (c == '-')
                        s = State::kCommentStartDash;
                    else if (c == '>')
                        s = State::kData;
                    else {
                        s = State::kComment;
                        continue;
                    }
                    break;
                case State::kCommentStartDash:
                    if (c == '-')
                        s = State::kCommentEnd;
                    else if (c == '>')
                        s = State::kData;
                    else {
                        s = State::kComment;
                        continue;
                    }
                    break;
                case State::kComment:
                    if (c == '-') s = State::kCommentEndDash;
                    break;
                case State::kCommentEndDash:
                    if (c == '-')
                        s = State::kCommentEnd;
                    else {
                        s = State::kComment;
                        continue;
                    }
                    break;
                case State::kCommentEnd:
                    if (c == '>')
                        s = State::kData;
                    else if (c == '!')
                        s = State::kCommentEndBang;
                    else if (c != '-') {
                        s = State::kComment;
                        continue;
                    }
                    break;
                // "--!>" ends a comment as well; any other character but a dash returns to its
                // content.
                case State::kCommentEndBang:
                    if (c == '-')
                        s = State::kCommentEndDash;
                    else if (c == '>')
                        s = State::kData;
                    else {
                        s = State::kComment;
                        continue;
                    }
                    break;
            }
            ++i;
            // A comment after a pre start tag also ends the wait for the first line end, so in
            // "<pre><!--x-->" a line end that follows is kept.
            if (s >= State::kMarkupDeclaration || s == State::kBogusComment) skipLf_ = false;
        }
        // At the end: "<" and "</" are text; a tag or comment cut off goes.
        if (s == State::kTagOpen) Char('<', true);
        if (s == State::kEndTagOpen) {
            Char('<', true);
            Char('/', true);
        }
    }

    // Starts with one empty line that the first character fills. Blanks are only noted when met
    // and written when a character follows, so a line neither begins nor ends with a collapsed
    // blank.
    Lines Layout() {
        Lines lines(1);
        bool pending = false;
        for (const Item& item : items_) {
            // The reference is valid only until a line is added, so each case that adds one does
            // not use it afterwards.
            Runs& line = lines.back();
            switch (item.kind) {
                case Item::kChar:
                    // The blank joins the run before it, whatever the format of the next
                    // character: "<b>a</b> c" gives a bold "a " and a plain "c".
                    if (pending && !line.empty()) line.back().first.push_back(' ');
                    pending = false;
                    if (line.empty() || line.back().second != item.format)
                        line.emplace_back(std::u32string(), item.format);
                    line.back().first.push_back(item.c);
                    break;
                case Item::kBlank:
                    // A blank at the start of a line is dropped, and several in a row set the same
                    // flag and become one space.
                    if (!line.empty()) pending = true;
                    break;
                case Item::kBlock:
                    if (!line.empty()) lines.emplace_back();
                    pending = false;
                    break;
                case Item::kBreak:
                    // Added even when the current line is empty, so "One.<br><br>Two." keeps an
                    // empty line between its two lines.
                    lines.emplace_back();
                    pending = false;
                    break;
            }
        }
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        // Empty lines go at both ends but stay in the middle. If nothing was written, the list is
        // already empty here and the result has no lines.
        size_t first = 0;
        while (first < lines.size() && lines[first].empty()) ++first;
        lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(first));
        return lines;
    }

    std::string_view in_;
    const std::set<std::string>& names_;
    std::vector<Item> items_;
    // Open elements per format group, indexed by the bit that Format sets.
    int counts_[5] = {};
    int pre_ = 0;
    // Kept apart from pre_, so the end of a textarea inside a pre does not change the depth of the
    // pre.
    bool literal_ = false;
    bool skipLf_ = false;
    // Name of the element whose raw content comes next; empty while ordinary markup is read.
    std::string rawName_;
    bool rawKeep_ = false;
    bool rawReferences_ = false;
};

// A new reader for each call, because the state of the last text would otherwise carry over. The
// lines returned hold their own characters and do not depend on the input staying alive.
inline Lines HtmlToLines(std::string_view cp1251) {
    return Reader(cp1251).Read();
}

}  // namespace dravik::reference
