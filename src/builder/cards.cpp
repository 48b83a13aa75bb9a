/*
 * Turns dictionaries in several formats (tab-separated tables, CSV, DSL, StarDict, and a .htm with
 * a list of headings and offsets) into cards made of formatted runs of text. A deck is loaded once
 * into a shared Data whose entries hold byte spans, not copies, so the markup of an entry is
 * parsed when At asks for it. The DSL, HTML and plain-text parsers feed a CardMaker, which joins
 * runs and decides where lines begin. Find sorts the folded headings at its first call and then
 * searches them by prefix. Find and At are const but change mutable state (the index, a file
 * stream, inflated chunks), so concurrent calls on one deck need a lock.
 */
#include "builder/cards.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>

#include "builder/output_types.h"
#include "formats/stardict/stardict_writer.h"
#include "text/codepage.h"
#include "text/encoding.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {

// ---- letters

// The base letter of each Latin letter with a diacritic from U+00C0 to U+017F; '.' keeps the
// letter as it is (Æ, ß, Ĳ, Œ and the signs among them).
constexpr std::string_view kLatinBase =
    "AAAAAA.CEEEEIIIIDNOOOOO.OUUUUY.."   // U+00C0
    "aaaaaa.ceeeeiiiidnooooo.ouuuuy.y"   // U+00E0
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGg"   // U+0100
    "GgGgHhHhIiIiIiIiIi..JjKk.LlLlLlL"   // U+0120
    "lLlNnNnNnn..OoOoOo..RrRrRrSsSsSs"   // U+0140
    "SsTtTtTtUuUuUuUuUuUuWwYyYZzZzZz.";  // U+0160
// One letter too many or too few would shift the answer for the letters after it, so the six rows
// of 32 must make exactly 192.
static_assert(kLatinBase.size() == 0x180 - 0xC0);

// The table is indexed by distance from U+00C0: é is U+00E9, index 41, where the second row holds
// 'e'. Of the Cyrillic letters Ё and ё lose their dots, while й stays a letter of its own.
char32_t WithoutAccent(char32_t c) {
    if (c >= 0xC0 && c < 0x180 && kLatinBase[c - 0xC0] != '.')
        return static_cast<unsigned char>(kLatinBase[c - 0xC0]);
    if (c == 0x401) return 0x415;  // Ё
    if (c == 0x451) return 0x435;  // ё
    return c;
}

// Needed beside WithoutAccent because an accent may be a code point of its own: "e" followed by
// U+0301 looks like é but is two code points. FoldHeading drops these marks altogether.
bool IsCombiningMark(char32_t c) {
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F);
}

// ---- a card made run by run

class CardMaker {
  public:
    explicit CardMaker(std::string heading) { card_.heading = std::move(heading); }

    // Text that continues the last run in the same format and with the same link is added to it,
    // so HtmlCard can hand over one byte at a time and still get whole runs. Empty text returns
    // before Open and so makes no block.
    void Text(std::string_view text, uint8_t format, std::string_view link = {}) {
        if (text.empty()) return;
        CardBlock& b = Open();
        if (!b.runs.empty() && b.runs.back().picture.empty() && b.runs.back().format == format &&
            b.runs.back().link == link) {
            b.runs.back().text += text;
            return;
        }
        b.runs.push_back({std::string(text), format, std::string(link), {}});
    }
    // A picture is a run with a file and no text. Text checks for that and begins a new run after
    // it rather than writing into the picture's.
    void Picture(std::string_view file, uint8_t format) {
        if (file.empty()) return;
        Open().runs.push_back({{}, format, {}, std::string(file)});
    }
    // The next text begins a line of its own, set in by `indent`.
    void Break(int indent = 0) {
        // Closing a line makes no block; Open makes it when text or a picture comes. Several
        // breaks in a row therefore leave no empty lines on the card.
        open_ = false;
        indent_ = indent;
    }
    // The rule is a block without runs, marked so that Done keeps it. Closing the line makes the
    // following text open a new block instead of landing in the rule's.
    void Rule() {
        card_.blocks.push_back({0, {}, true});
        open_ = false;
    }
    // Sets the indent of the line being begun. A line that already has runs keeps its indent, and
    // the new value waits for the next block.
    void SetIndent(int indent) {
        indent_ = indent;
        // An open block has no runs when TrimLineEnd has taken its last one; it then still counts
        // as a line not yet begun.
        if (open_ && card_.blocks.back().runs.empty()) card_.blocks.back().indent = indent;
    }
    bool LineEmpty() const { return !open_ || card_.blocks.back().runs.empty(); }
    // The text of the last run, for blanks that a browser collapses.
    bool EndsInBlank() const {
        // The start of a line counts as a blank already written, so blanks there are dropped too.
        if (LineEmpty()) return true;
        const CardRun& r = card_.blocks.back().runs.back();
        // A picture's run has no text, so a blank that follows a picture is kept.
        return !r.text.empty() && r.text.back() == ' ';
    }
    // Removes the blanks before a line end. A run left with neither text nor picture goes as well,
    // which can empty the line and let Done drop it.
    void TrimLineEnd() {
        if (LineEmpty()) return;
        CardRun& r = card_.blocks.back().runs.back();
        while (!r.text.empty() && r.text.back() == ' ') r.text.pop_back();
        if (r.text.empty() && r.picture.empty()) card_.blocks.back().runs.pop_back();
    }
    // Callable on an rvalue, since it moves the card out and leaves the maker spent. Blocks
    // without runs are removed unless they are rules.
    Card Done() && {
        std::erase_if(card_.blocks, [](const CardBlock& b) { return !b.rule && b.runs.empty(); });
        return std::move(card_);
    }

  private:
    // The one place where a block of text begins. It is made as late as possible, so that an
    // indent set after Break still applies to it.
    CardBlock& Open() {
        if (!open_) {
            card_.blocks.push_back({indent_, {}, false});
            open_ = true;
        }
        return card_.blocks.back();
    }
    Card card_;
    // While this is true, `card_.blocks` is not empty and its last block is the line being
    // written. Whatever adds a block of another kind must set it to false, as Rule does.
    bool open_ = false;
    int indent_ = 0;
};

// The formatting bits of `counts`: a tag opened twice must be closed twice.
uint8_t FormatOf(const int (&counts)[5]) {
    // Bit k belongs to the k-th name of FormatIndex, so the two orders must agree. Counts
    // {1,0,2,0,0} give 1 + 4 = 5, that is b and u.
    uint8_t f = 0;
    for (int k = 0; k < 5; ++k)
        if (counts[k] > 0) f |= static_cast<uint8_t>(1u << k);
    return f;
}

// The position in the list is both the index into `counts` and the format bit, so reordering the
// names changes the meaning of the bits. The name must be in lower case already; -1 means the tag
// is no formatting tag.
int FormatIndex(std::string_view name) {
    static constexpr std::string_view kNames[] = {"b", "i", "u", "sub", "sup"};
    for (int k = 0; k < 5; ++k)
        if (name == kNames[k]) return k;
    return -1;
}

// Changes ASCII letters and leaves the bytes of other UTF-8 characters alone. The length stays the
// same, which lets Attribute use offsets found in the lowered copy on the original tag.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// ---- DSL

// A DSL heading as the reader shows it: escapes undone, the braces of unsorted parts dropped
// (their text stays).
std::string DslHeadingShown(std::string_view h) {
    std::string out;
    for (size_t i = 0; i < h.size(); ++i) {
        // The character after a backslash is taken literally, so an escaped brace survives. A
        // backslash at the very end has nothing to escape and is kept. For example co{lo}ur\~ is
        // shown as colour~.
        if (h[i] == '\\' && i + 1 < h.size()) {
            out += h[++i];
            continue;
        }
        if (h[i] == '{' || h[i] == '}') continue;
        out += h[i];
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Whether `line` is a heading line of a DSL: it does not begin with a blank or a tab.
bool IsDslHeadingLine(std::string_view line) {
    return !line.empty() && line[0] != ' ' && line[0] != '\t';
}

// The lines of `text` without their line ends.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
    // The callback also gets the line's offset in `text`, from which the decks build their spans:
    // "a\r\nb" gives "a" at 0 and "b" at 3. Empty lines in the middle are passed on too, but a
    // line end at the very end of the text adds no further line.
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line, at);
        at = end + 1;
    }
}

// Scans one body line and collects plain characters in `text`, which flush delivers under the
// state in force before the next tag. All tag state is local, so a tag left open ends with its
// line. `heading` must be the shown form, since it replaces each unescaped ~ as it stands.
void DslLine(std::string_view line, const std::string& heading, CardMaker& m) {
    int counts[5] = {};
    int italicLabel = 0;  // [p] labels are shown in italics
    std::string link;     // inside [ref] or <<...>>: its text so far
    bool inLink = false;
    std::string picture;
    bool inPicture = false;
    std::string text;
    // Sends the collected characters where the open tags say: to the link's text, to the picture's
    // file name, or straight to the card.
    auto flush = [&] {
        if (text.empty()) return;
        if (inLink) {
            link += text;
        } else if (inPicture) {
            picture += text;
        } else {
            uint8_t f = FormatOf(counts);
            if (italicLabel > 0) f |= kRunItalic;
            m.Text(text, f);
        }
        text.clear();
    };
    // The text of a link is also its target. It is gathered whole and added as one run in the
    // format in force at its end, so [ref]big [b]cat[/b][/ref] becomes a single plain run leading
    // to "big cat".
    auto endLink = [&] {
        // Must run while `inLink` is still true, or the last piece of the link's text would go to
        // the card instead.
        flush();
        uint8_t f = FormatOf(counts);
        if (italicLabel > 0) f |= kRunItalic;
        m.Text(link, f, link);
        link.clear();
        inLink = false;
    };
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // The blanks skipped before this only mark the line as body text; the visible indent comes
    // from [m0] to [m9]. Since every line starts again at 0, an [m2] holds for its own line.
    m.Break(0);
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            // An escaped character goes straight into the text, so \[ opens no tag and \~ is not
            // replaced. A backslash at the end of the line is dropped.
            if (i + 1 < line.size()) text += line[++i];
            continue;
        }
        if (c == '~') {
            // Added to the pending text rather than to the card, so it works inside links as well:
            // under the heading "give", <<~ up>> leads to "give up".
            text += heading;
            continue;
        }
        if (c == '{' && line.compare(i, 2, "{{") == 0) {  // a comment, to its end
            const size_t end = line.find("}}", i + 2);
            // Stops on the second brace, which the loop's own step then passes. A comment not
            // closed on this line hides the rest of it.
            i = end == std::string_view::npos ? line.size() : end + 1;
            continue;
        }
        // Inside a link a second << is ordinary text, as links do not nest.
        if (c == '<' && line.compare(i, 2, "<<") == 0 && !inLink) {
            flush();
            inLink = true;
            ++i;
            continue;
        }
        if (c == '>' && line.compare(i, 2, ">>") == 0 && inLink) {
            endLink();
            ++i;
            continue;
        }
        if (c != '[') {
            text += c;
            continue;
        }
        const size_t close = line.find(']', i);
        // A bracket that nothing closes on this line is shown as a character.
        if (close == std::string_view::npos) {
            text += c;
            continue;
        }
        std::string_view tag = line.substr(i + 1, close - i - 1);
        i = close;
        const bool closing = tag.starts_with('/');
        if (closing) tag.remove_prefix(1);
        // Parameters after the first blank are cut off, so "c darkred" is looked up as "c".
        const std::string name = Lower(tag.substr(0, tag.find(' ')));
        // The text so far belongs to the state before this tag, so it has to leave before the
        // counts and flags change.
        flush();
        if (const int k = FormatIndex(name); k >= 0) {
            // A closing tag with nothing open is ignored. A negative count would cancel the next
            // opening tag.
            counts[k] += closing ? (counts[k] > 0 ? -1 : 0) : 1;
        } else if (name == "p") {
            italicLabel += closing ? (italicLabel > 0 ? -1 : 0) : 1;
        } else if (name.size() == 2 && name[0] == 'm' && name[1] >= '0' && name[1] <= '9') {
            if (!closing) m.SetIndent(name[1] - '0');
        } else if (name == "m" && !closing) {
            m.SetIndent(0);
        } else if (name == "ref") {
            if (!closing) {
                inLink = true;
            } else if (inLink) {
                endLink();
            }
        } else if (name == "s") {
            // Until [/s] the text is a file name and not something to show; flush collects it in
            // `picture`.
            if (!closing) {
                inPicture = true;
            } else if (inPicture) {
                m.Picture(picture, FormatOf(counts));
                picture.clear();
                inPicture = false;
            }
        }
        // every other tag ([c], [trn], [ex], [com], [lang], [!trs], [*], ...) only goes
    }
    // A link still open at the end of the line is shown as a link all the same. This comes before
    // the final flush, because endLink needs the pending text for the link.
    if (inLink) endLink();
    flush();
}

// ---- HTML

// The character of an entity at `i` ("&amp;", "&#1078;", "&#x436;"), `i` moved past it; none
// when no entity of the few a writer of simple HTML uses stands there.
std::optional<std::string> Entity(std::string_view html, size_t& i) {
    // On failure `i` stays on the '&', so the caller can show that character itself and go on
    // after it.
    const size_t semi = html.find(';', i);
    // The limit keeps a '&' in running text from being paired with a distant ';'. The longest code
    // point, "&#x10FFFF;", has its ';' 9 bytes after the '&' and still fits.
    if (semi == std::string_view::npos || semi - i > 10) return std::nullopt;
    const std::string_view name = html.substr(i + 1, semi - i - 1);
    static const std::pair<std::string_view, char32_t> kNamed[] = {
        {"amp", '&'},    {"lt", '<'},     {"gt", '>'},       {"quot", '"'},
        {"apos", '\''},  {"nbsp", 0xA0},  {"mdash", 0x2014}, {"ndash", 0x2013},
        {"laquo", 0xAB}, {"raquo", 0xBB}, {"hellip", 0x2026}};
    char32_t cp = 0;
    bool found = false;
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return std::nullopt;
        for (char d : digits) {
            // Setting bit 0x20 turns A to F into a to f, so both cases share one test. Letters
            // count as digits in the hexadecimal form alone.
            int v = d >= '0' && d <= '9'                            ? d - '0'
                    : hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f' ? (d | 0x20) - 'a' + 10
                                                                    : -1;
            // Checking the value before it grows rules out overflow: at most 0x10FFFF * 16 + 15 is
            // computed, which fits 32 bits.
            if (v < 0 || cp > 0x10FFFF) return std::nullopt;
            cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
        }
        // Zero, values past the last code point and surrogates are no characters that UTF-8 can
        // carry here, so such an entity stays as plain text.
        found = cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    } else {
        for (const auto& [n, c] : kNamed)
            if (n == name) {
                cp = c;
                found = true;
            }
    }
    if (!found) return std::nullopt;
    // Leaves `i` on the ';', since the callers' loops take one more step themselves.
    i = semi;
    std::string out;
    AppendUtf8(out, cp);
    return out;
}

// The value of attribute `name` in a tag's text, entities left as they are.
std::string Attribute(std::string_view tag, std::string_view name) {
    // Looks for the name in a lowered copy and reads the value from the original, because file
    // names and link targets must keep their case.
    const std::string lower = Lower(tag);
    for (size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
        // The name must follow a blank or stand at the start, so asking for "src" does not find
        // the end of "data-src".
        if (at > 0 && lower[at - 1] != ' ' && lower[at - 1] != '\t' && lower[at - 1] != '\n')
            continue;
        size_t p = at + name.size();
        while (p < tag.size() && tag[p] == ' ') ++p;
        // Something other than '=' after the name means a longer name, such as "srcset" when "src"
        // is wanted, and the search goes on.
        if (p >= tag.size() || tag[p] != '=') continue;
        ++p;
        while (p < tag.size() && tag[p] == ' ') ++p;
        if (p >= tag.size()) return {};
        const char q = tag[p];
        // A quoted value may contain blanks. Without a closing quote it takes the rest of the tag,
        // because npos is then passed as the count.
        if (q == '"' || q == '\'') {
            const size_t end = tag.find(q, p + 1);
            return std::string(
                tag.substr(p + 1, end == std::string_view::npos ? end : end - p - 1));
        }
        size_t end = p;
        while (end < tag.size() && tag[end] != ' ' && tag[end] != '>') ++end;
        return std::string(tag.substr(p, end - p));
    }
    return {};
}

// These tags begin a new line both when they open and when they close. The name must be in lower
// case; HtmlCard handles br and hr before it asks.
bool IsBlockTag(std::string_view name) {
    static constexpr std::string_view kBlocks[] = {"p",  "div", "li",         "ul",    "ol", "dl",
                                                   "dt", "dd",  "tr",         "table", "h1", "h2",
                                                   "h3", "h4",  "blockquote", "h5",    "h6", "pre"};
    return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

// For attribute values, where "a&amp;b" has to become "a&b" before it can serve as a file name or
// a heading. A '&' that begins no known entity is copied.
std::string HtmlText(std::string_view html) {
    std::string out;
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '&')
            if (auto e = Entity(html, i)) {
                out += *e;
                continue;
            }
        out += html[i];
    }
    return out;
}

// ---- the table and CSV

std::string TableUnescape(std::string_view s) {
    // A backslash and its next character are consumed together in one pass, so an escaped
    // backslash followed by n gives a backslash and an n, not a line feed. A single backslash at
    // the end stays.
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char n = s[++i];
        out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
    }
    return out;
}

// Each line becomes a block of one unformatted run. Empty lines leave no trace, since neither
// Break nor empty text makes a block.
Card PlainCard(std::string heading, std::string_view text) {
    CardMaker m(std::move(heading));
    ForEachLine(text, [&](std::string_view line, size_t) {
        m.Break();
        m.Text(line, 0);
    });
    return std::move(m).Done();
}

// A CSV field as written: quoted with its quotes doubled, or plain.
std::string CsvUnquote(std::string_view raw) {
    // Expects a whole field as CsvFieldEnd marks it, with both outer quotes: "say ""hi""" gives
    // say "hi". A field that does not begin with a quote is returned unchanged.
    if (raw.size() < 2 || raw.front() != '"') return std::string(raw);
    std::string out;
    raw = raw.substr(1, raw.size() - 2);
    for (size_t i = 0; i < raw.size(); ++i) {
        out += raw[i];
        // The first quote of a pair has just been copied, so the second is stepped over.
        if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"') ++i;
    }
    return out;
}

// Where the CSV field that begins at `i` ends (at its ',' or line end, or the text's end).
size_t CsvFieldEnd(std::string_view text, size_t i) {
    // Inside quotes commas and line ends belong to the field, and a doubled quote does not close
    // it. For "a,""b""",c the result is 9, the place of the comma before c.
    if (i < text.size() && text[i] == '"') {
        for (++i; i < text.size(); ++i) {
            if (text[i] != '"') continue;
            if (i + 1 < text.size() && text[i + 1] == '"') {
                ++i;
                continue;
            }
            return i + 1;
        }
        // A quote left open takes everything to the end of the text.
        return text.size();
    }
    while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') ++i;
    return i;
}

// ---- files

uint32_t BigEndian32(std::string_view s, size_t at) {
    // The caller makes sure that four bytes are there. The cast to unsigned char matters, because
    // a signed char of 0x80 or more would fill the upper bits with ones. Bytes 00 00 01 2C give
    // 300.
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(s[at + k]);
    return v;
}

uint16_t Little16(std::string_view s, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                                 (static_cast<unsigned char>(s[at + 1]) << 8));
}

// As it does not return, code after a failed check may rely on what was checked, as Open does when
// it takes the value of `text`.
[[noreturn]] void NotOurs(const std::filesystem::path& file, const std::string& why) {
    throw std::runtime_error("Файл " + file.string() + " не прочитан: " + why);
}

// A whole gzip file inflated.
std::string Gunzip(const std::string& bytes, const std::filesystem::path& file) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer and verify the
    // checksum.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("zlib: inflateInit2");
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        const size_t before = out.size();
        // Grows the output by 1 MiB a round and cuts off what inflate left unused. Input that
        // stops early ends the loop with Z_BUF_ERROR, as inflate can make no more progress, and is
        // then reported.
        out.resize(before + (size_t{1} << 20));
        z.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        z.avail_out = 1u << 20;
        rc = inflate(&z, Z_NO_FLUSH);
        out.resize(out.size() - z.avail_out);
    }
    // Frees zlib's state before NotOurs can throw.
    inflateEnd(&z);
    if (rc != Z_STREAM_END) NotOurs(file, "сжатие gzip повреждено");
    return out;
}

// A .dict.dz read as StarDict readers read it: a chunk of its table at a time.
class DictzipFile {
  public:
    DictzipFile(std::string bytes, const std::filesystem::path& file) : bytes_(std::move(bytes)) {
        // A view of the member, because the parameter has been moved from by now.
        const std::string_view b = bytes_;
        // 1F 8B opens a gzip file, and bit 4 of the flags says that an extra field follows.
        // Dictzip keeps its chunk table there, so without that field there is nothing to read by.
        if (b.size() < 10 || b[0] != '\x1f' || b[1] != '\x8b' || (b[3] & 4) == 0)
            NotOurs(file, "это не файл dictzip");
        const uint8_t flags = static_cast<uint8_t>(b[3]);
        size_t at = 10;
        if (at + 2 > b.size()) NotOurs(file, "это не файл dictzip");
        const size_t xlen = Little16(b, at);
        at += 2;
        const size_t extraEnd = at + xlen;
        if (extraEnd > b.size()) NotOurs(file, "это не файл dictzip");
        // The extra field is a list of parts, each with a two-letter id, a 16-bit length and its
        // data. In the part "RA" the chunk length stands at 6, the number of chunks at 8 and the
        // packed sizes from 10 on.
        while (at + 4 <= extraEnd) {
            const size_t len = Little16(b, at + 2);
            if (b[at] == 'R' && b[at + 1] == 'A' && len >= 6 && at + 4 + len <= extraEnd) {
                chunk_ = Little16(b, at + 6);
                const size_t count = Little16(b, at + 8);
                // The part takes len + 4 bytes with its own head, and the table must end inside
                // it: 3 chunks need 10 + 6 = 16 bytes, so a len of at least 12.
                if (10 + 2 * count > len + 4) NotOurs(file, "таблица dictzip повреждена");
                for (size_t k = 0; k < count; ++k) sizes_.push_back(Little16(b, at + 10 + 2 * k));
            }
            at += 4 + len;
        }
        at = extraEnd;
        // Flag 8 announces the original file name and flag 16 a comment, in this order, each ended
        // by a zero byte.
        for (uint8_t flag : {uint8_t{8}, uint8_t{16}})
            if (flags & flag) {
                const size_t zero = b.find('\0', at);
                if (zero == std::string_view::npos) NotOurs(file, "это не файл dictzip");
                at = zero + 1;
            }
        // Flag 2 adds a 16-bit checksum of the header before the data.
        if (flags & 2) at += 2;
        // Read divides by the chunk length, so zero must not get past this point.
        if (chunk_ == 0 || sizes_.empty()) NotOurs(file, "в файле нет таблицы dictzip");
        // The packed chunks lie back to back, so each start is the sum of the sizes before it:
        // data at 100 with sizes 40 and 50 starts chunks at 100 and 140.
        size_t offset = at;
        for (size_t s : sizes_) {
            starts_.push_back(offset);
            offset += s;
        }
        // With this check done, Chunk can take starts_[k] and sizes_[k] without testing them
        // against the file again.
        if (offset > b.size()) NotOurs(file, "файл dictzip короче своей таблицы");
    }

    // Offsets count bytes of the unpacked text. With chunks of 100 bytes, 100 bytes from 250 need
    // chunks 2 and 3 and skip the first 50 of what they give. This works because the chunks before
    // the last unpack to exactly `chunk_` bytes. A range past the end comes back short or empty.
    std::string Read(uint64_t offset, uint64_t size) const {
        std::string out;
        // Without this, offset + size - 1 would wrap round at offset 0 and the loop would inflate
        // all the chunks.
        if (size == 0) return out;
        const size_t first = static_cast<size_t>(offset / chunk_);
        const size_t last = static_cast<size_t>((offset + size - 1) / chunk_);
        for (size_t k = first; k <= last && k < sizes_.size(); ++k) out += Chunk(k);
        const size_t skip = static_cast<size_t>(offset - uint64_t{first} * chunk_);
        return skip >= out.size() ? std::string() : out.substr(skip, static_cast<size_t>(size));
    }

  private:
    // The reference points into the cache and holds until a later call clears it, so Read copies
    // the text at once.
    const std::string& Chunk(size_t k) const {
        if (auto it = cache_.find(k); it != cache_.end()) return it->second;
        if (cache_.size() > 16) cache_.clear();  // a page of cards needs a few chunks
        std::string out(chunk_ + 1, '\0');
        z_stream z{};
        // Negative window bits mean raw deflate data without a header. Dictzip flushes the
        // compressor fully between chunks, so each can be inflated without the ones before it.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::runtime_error("zlib: inflateInit2");
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes_.data() + starts_[k]));
        z.avail_in = static_cast<uInt>(sizes_[k]);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&z, Z_SYNC_FLUSH);
        out.resize(out.size() - z.avail_out);
        inflateEnd(&z);
        // A chunk from the middle of the stream has no end mark, so Z_OK and Z_BUF_ERROR are
        // normal results here. Other errors leave the chunk empty.
        if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END) out.clear();
        return cache_.emplace(k, std::move(out)).first->second;
    }

    std::string bytes_;
    size_t chunk_ = 0;
    std::vector<size_t> sizes_, starts_;
    // Unpacked chunks by number, mutable because Read is const. It is emptied once it holds more
    // than 16, so it grows to 17 at most.
    mutable std::map<size_t, std::string> cache_;
};

// UTF-16LE without its BOM as UTF-8, straight (the DSL of a large dictionary is tens of
// megabytes); none for an odd length or a lone surrogate.
std::optional<std::string> Utf16LEToUtf8(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    // A guess of 1.5 bytes for each UTF-16 unit, between the 1 of Latin text and the 2 of
    // Cyrillic.
    out.reserve(bytes.size() / 2 * 3 / 2);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        char32_t u = static_cast<char32_t>(b[2 * i] | (b[2 * i + 1] << 8));
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            // A low surrogate may not come first, and a high one needs a unit after it.
            if (u >= 0xDC00 || i + 1 == n) return std::nullopt;
            const char32_t low = static_cast<char32_t>(b[2 * i + 2] | (b[2 * i + 3] << 8));
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // extra step of `i` passes the second unit.
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        AppendUtf8(out, u);
    }
    return out;
}

}  // namespace

// Makes the key by which headings are compared. Find passes both the stored headings and the query
// through it with the same fold, after which a plain comparison of bytes is enough. Bytes that
// NextUtf8 marks as raw are copied as they stand in the modes that decode.
std::string FoldHeading(std::string_view utf8, HeadingFold fold) {
    std::string out;
    out.reserve(utf8.size());
    if (fold == HeadingFold::Case) {
        for (size_t i = 0; i < utf8.size();) {
            const Utf8Char u = NextUtf8(utf8, i, Utf8Mode::Lenient);
            if (u.raw)
                out += static_cast<char>(u.codePoint);
            else
                AppendUtf8(out, FoldCase(u.codePoint));
        }
        return out;
    }
    if (fold == HeadingFold::AsciiCase) {
        // Bytes of characters outside ASCII pass unchanged, so in this mode a Cyrillic capital
        // differs from its small letter.
        for (char c : utf8) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return out;
    }
    for (size_t i = 0; i < utf8.size();) {
        const Utf8Char u = NextUtf8(utf8, i, Utf8Mode::Lenient);
        if (u.raw) {
            out += static_cast<char>(u.codePoint);
            continue;
        }
        if (IsCombiningMark(u.codePoint)) continue;
        AppendUtf8(out, FoldCase(WithoutAccent(FoldCase(u.codePoint))));
    }
    return out;
}

// Takes the raw heading and body of an entry. The shown heading serves twice, as the title of the
// card and as the text that replaces ~ in the body.
Card DslCard(std::string_view heading, std::string_view body) {
    const std::string shown = DslHeadingShown(heading);
    CardMaker m(shown);
    ForEachLine(body, [&](std::string_view line, size_t) { DslLine(line, shown, m); });
    return std::move(m).Done();
}

// One pass over the markup: tags change the format counts, the link and the lines, and everything
// else goes to the card. Tags it does not know vanish while their content stays. Unlike in
// DslLine, formatting and links last across lines until they are closed.
Card HtmlCard(std::string_view heading, std::string_view html) {
    CardMaker m{std::string(heading)};
    int counts[5] = {};
    std::string link;
    bool inLink = false;
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '<') {
            const size_t close = html.find('>', i);
            if (close == std::string_view::npos) break;
            std::string_view tag = html.substr(i + 1, close - i - 1);
            i = close;
            if (tag.starts_with("!--")) {  // a comment, to its end
                // The '>' found first may lie inside the comment, as in <!-- a>b -->, so the
                // search goes back to just after the opening "<!--". The index is then left on the
                // last character of "-->".
                const size_t end = html.find("-->", i - tag.size() + 3);
                i = end == std::string_view::npos ? html.size() : end + 2;
                continue;
            }
            const bool closing = tag.starts_with('/');
            if (closing) tag.remove_prefix(1);
            size_t nameEnd = 0;
            // Stopping at '/' as well makes "br/" the same tag as "br".
            while (nameEnd < tag.size() && tag[nameEnd] != ' ' && tag[nameEnd] != '/' &&
                   tag[nameEnd] != '\t' && tag[nameEnd] != '\n')
                ++nameEnd;
            std::string name = Lower(tag.substr(0, nameEnd));
            if (name == "strong") name = "b";
            if (name == "em") name = "i";
            if (name == "ins") name = "u";
            if (const int k = FormatIndex(name); k >= 0) {
                counts[k] += closing ? (counts[k] > 0 ? -1 : 0) : 1;
            } else if (name == "br") {
                m.TrimLineEnd();
                m.Break();
            } else if (name == "hr") {
                m.TrimLineEnd();
                m.Rule();
            } else if (IsBlockTag(name)) {
                m.TrimLineEnd();
                // Nested tags such as a div with a p inside meet an empty line at the second tag
                // and begin nothing new.
                if (!m.LineEmpty()) m.Break();
            } else if (name == "a") {
                if (!closing) {
                    link = HtmlText(Attribute(tag, "href"));
                    if (link.starts_with("bword://")) link.erase(0, 8);
                    inLink = !link.empty();
                } else {
                    inLink = false;
                    link.clear();
                }
            } else if (name == "img" && !closing) {
                m.Picture(HtmlText(Attribute(tag, "src")), FormatOf(counts));
            } else if ((name == "script" || name == "style") && !closing) {
                // What stands inside these two is code, not text, so everything up to the matching
                // end tag is skipped, whatever its case. Without an end tag the rest is skipped.
                const std::string end = "</" + name;
                size_t at = i;
                for (; at < html.size(); ++at)
                    if (Lower(html.substr(at, end.size())) == end) break;
                const size_t gt = html.find('>', at);
                i = gt == std::string_view::npos ? html.size() : gt;
            }
            continue;
        }
        std::string text;
        // An entity's character is not subject to the collapsing of blanks, so a no-break space
        // survives.
        if (c == '&') {
            if (auto e = Entity(html, i))
                text = *e;
            else
                text = "&";
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // A run of blanks becomes one even across tags: in "a <b> b</b>" the second blank is
            // dropped and "a b" is shown.
            if (m.EndsInBlank()) continue;
            text = " ";
        } else {
            text = c;
        }
        // A character of several bytes arrives here in pieces, which Text joins again, because the
        // format and the link can change only at a tag.
        m.Text(text, FormatOf(counts), inLink ? std::string_view(link) : std::string_view());
    }
    m.TrimLineEnd();
    return std::move(m).Done();
}

// Takes the fields still escaped. Undoing the escapes gives real line feeds, at which PlainCard
// splits the text into lines.
Card TableCard(std::string_view heading, std::string_view text) {
    return PlainCard(TableUnescape(heading), TableUnescape(text));
}

// Expects both fields already unquoted, as At passes them.
Card CsvCard(std::string_view heading, std::string_view text) {
    return PlainCard(std::string(heading), text);
}

Card ArticleCard(std::string_view heading, const RichText& body, UnicodeOutput output,
                 bool stardict) {
    if (stardict) {
        // The heading as the StarDict writer keeps it: one line.
        std::string line(heading);
        for (char& c : line)
            if (c == '\r' || c == '\n' || c == '\t') c = ' ';
        // Its links as the StarDict writer writes them, to the heading they lead to.
        return HtmlCard(line, RichTextToHtml(body, HtmlLinkForm{"bword://"}));
    }
    // The article is written in the chosen format and read back as a deck, so this card comes from
    // the same parsing as one from an opened dictionary. If no entry comes back, a card with the
    // heading alone is returned.
    UnicodeWriter writer(output);
    writer.Add(heading, body);
    const CardDeck deck = CardDeck::FromText(output, std::move(writer.Body()));
    return deck.Size() > 0 ? deck.At(0) : Card{std::string(heading), {}};
}

// ---- the deck

struct CardDeck::Data {
    // Whose entries: a Unicode output's file (`output`, `stardict`), or an exact road's.
    enum class Exact { None, Table, Csv, Bible };
    // With None, `stardict` and `output` decide how the text is read. With any other value they
    // play no part, so it has to be tested before them.
    Exact exact = Exact::None;
    std::string htm;  // the Bible program's .htm (Windows-1251)
    // or its file, read an article at a time, and its size
    mutable std::ifstream htmFile;
    uint64_t htmSize = 0;
    UnicodeOutput output = UnicodeOutput::Table;
    bool stardict = false;
    bool html = true;  // StarDict: the articles are HTML, else plain text
    std::string text;  // the file's text (UTF-8); of StarDict its .idx
    struct Entry {     // spans of `text`; of StarDict the body is in the .dict
        // Offsets rather than views, so that moving the deck leaves them valid. For Exact::Bible
        // the body counts bytes of the .htm in its own encoding, not of `text`.
        uint64_t headingBegin = 0, headingEnd = 0, bodyBegin = 0, bodyEnd = 0;
    };
    std::vector<Entry> entries;
    std::string dict;                      // a plain .dict
    std::unique_ptr<DictzipFile> dictzip;  // or a .dict.dz
    std::filesystem::path folder;
    // The entries in the order of the reader's index, by their folded headings: made at the
    // first search.
    // A key of a synonym (StarDict's .syn) leads to its entry: keyEntry[k] is key k's entry.
    mutable std::vector<std::string> keys;
    // `order` holds key numbers sorted by their keys, and `keyEntry` runs parallel to `keys`. All
    // are filled together once, so `entries` and `synonyms` must not change after the first
    // search.
    mutable std::vector<uint32_t> keyEntry, order;
    mutable bool indexed = false;
    std::vector<std::pair<std::string, uint32_t>> synonyms;  // word, entry

    // For spans that lie in `text`. The body of a StarDict or Bible entry does not, and must be
    // read from its own source.
    std::string_view Span(uint64_t b, uint64_t e) const {
        return std::string_view(text).substr(static_cast<size_t>(b), static_cast<size_t>(e - b));
    }
    std::string Heading(size_t i) const {
        const Entry& e = entries[i];
        const std::string_view raw = Span(e.headingBegin, e.headingEnd);
        // These formats are shown as stored, with nothing to unescape. The index is not checked
        // here, so `i` must be below Size().
        if (stardict || exact == Exact::Table || exact == Exact::Bible) return std::string(raw);
        if (exact == Exact::Csv) return CsvUnquote(raw);
        switch (output) {
            case UnicodeOutput::Dsl:
                return DslHeadingShown(raw);
            case UnicodeOutput::Csv:
                return CsvUnquote(raw);
            default:
                return TableUnescape(raw);
        }
    }
    // The heading as the index of the reader keeps it: a DSL's without its unsorted parts.
    std::string IndexHeading(size_t i) const {
        // What stands in unescaped braces is left out here, though DslHeadingShown keeps it, and
        // unescaped parentheses go while their content stays: colo{u}r(s) is found as "colors" but
        // shown as "colour(s)".
        if (stardict || output != UnicodeOutput::Dsl) return Heading(i);
        const Entry& e = entries[i];
        const std::string_view raw = Span(e.headingBegin, e.headingEnd);
        std::string out;
        int depth = 0;
        for (size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] == '\\' && k + 1 < raw.size()) {
                // An escaped character is consumed as a pair inside braces too, so \} does not
                // close the part.
                if (depth == 0)
                    out += raw[++k];
                else
                    ++k;
                continue;
            }
            if (raw[k] == '{')
                ++depth;
            else if (raw[k] == '}')
                depth = std::max(0, depth - 1);
            else if (depth == 0 && raw[k] != '(' && raw[k] != ')')
                out += raw[k];
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
};

CardDeck::CardDeck() : d_(std::make_unique<Data>()) {}
// These are defined here because destroying or moving the pointer to Data needs the complete type.
CardDeck::~CardDeck() = default;
CardDeck::CardDeck(CardDeck&&) noexcept = default;
CardDeck& CardDeck::operator=(CardDeck&&) noexcept = default;

// Finds the entries of a whole UTF-8 text and stores where they lie. Fields keep their escapes and
// quotes, which are undone when a heading or a card is asked for.
CardDeck CardDeck::FromText(UnicodeOutput output, std::string utf8) {
    CardDeck deck;
    Data& d = *deck.d_;
    d.output = output;
    // A byte order mark would otherwise become part of the first line. It goes before any offset
    // is taken.
    if (utf8.starts_with("\xEF\xBB\xBF")) utf8.erase(0, 3);
    d.text = std::move(utf8);
    const std::string_view t = d.text;
    switch (output) {
        case UnicodeOutput::Table:
            ForEachLine(t, [&](std::string_view line, size_t at) {
                if (line.empty()) return;
                // The first tab divides the line, and later ones belong to the body: "cat\tkot" at
                // 0 gives heading 0 to 3 and body 4 to 7. A line without a tab is a heading with
                // an empty body.
                const size_t tab = line.find('\t');
                const size_t h = tab == std::string_view::npos ? line.size() : tab;
                const size_t b = tab == std::string_view::npos ? line.size() : tab + 1;
                d.entries.push_back({at, at + h, at + b, at + line.size()});
            });
            break;
        case UnicodeOutput::Csv: {
            // ForEachLine will not do here, because a quoted field may run over several lines.
            bool first = true;
            for (size_t at = 0; at < t.size();) {
                if (t[at] == '\r' || t[at] == '\n') {
                    ++at;
                    continue;
                }
                const size_t hEnd = CsvFieldEnd(t, at);
                size_t bBegin = hEnd, bEnd = hEnd;
                if (hEnd < t.size() && t[hEnd] == ',') {
                    bBegin = hEnd + 1;
                    bEnd = CsvFieldEnd(t, bBegin);
                }
                size_t next = bEnd;
                while (next < t.size() && t[next] != '\n') ++next;  // fields past the second
                // The column title is skipped in the first record only, so a later entry called
                // "headword" is kept.
                const bool header = first && t.substr(at, hEnd - at) == "headword";
                if (!header) d.entries.push_back({at, hEnd, bBegin, bEnd});
                first = false;
                at = next;
            }
            break;
        }
        case UnicodeOutput::Dsl: {
            // Lines with '#' belong to the header until the first line without it, even a blank
            // one. After that a '#' can begin a heading.
            bool inHeader = true;
            // Heading lines that follow one another share the body after them: "color" and
            // "colour" above one text give two entries with the same body span.
            std::vector<std::pair<size_t, size_t>> headings;  // waiting for their body
            size_t bodyBegin = 0, bodyEnd = 0;
            auto finish = [&] {
                for (const auto& [b, e] : headings) d.entries.push_back({b, e, bodyBegin, bodyEnd});
                headings.clear();
            };
            ForEachLine(t, [&](std::string_view line, size_t at) {
                if (inHeader && line.starts_with('#')) return;
                inHeader = false;
                if (line.find_first_not_of(" \t") == std::string_view::npos) return;
                if (IsDslHeadingLine(line)) {
                    // A heading after a body begins a new card, so the waiting headings get the
                    // finished body first. Equal begin and end mean that no body line has been met
                    // yet.
                    if (bodyEnd > bodyBegin) finish();
                    if (headings.empty()) bodyBegin = bodyEnd = 0;
                    headings.emplace_back(at, at + line.size());
                    return;
                }
                if (headings.empty()) return;  // a card with no heading is no entry
                // The first body line fixes the begin and the later ones move the end, so the span
                // also covers blank lines between them.
                if (bodyEnd == bodyBegin) bodyBegin = at;
                bodyEnd = at + line.size();
            });
            // No heading follows the last card, so it must be closed here.
            finish();
            break;
        }
    }
    return deck;
}

CardDeck CardDeck::Open(const std::filesystem::path& file, UnicodeOutput output, bool stardict) {
    if (!stardict) {
        std::string bytes = ReadText(file);
        if (file.extension() == ".dz") bytes = Gunzip(bytes, file);
        // FF FE at the start marks UTF-16LE, and the two bytes are left out of the conversion.
        // Text without that mark is taken as UTF-8.
        if (output == UnicodeOutput::Dsl && bytes.starts_with("\xFF\xFE")) {
            auto text = Utf16LEToUtf8(std::string_view(bytes).substr(2));
            if (!text) NotOurs(file, "в нём не UTF-16LE");
            bytes = std::move(*text);
        }
        CardDeck deck = FromText(output, std::move(bytes));
        deck.d_->folder = file.parent_path();
        return deck;
    }
    CardDeck deck;
    Data& d = *deck.d_;
    d.stardict = true;
    d.folder = file.parent_path();
    const std::string ifo = ReadText(file);
    if (!ifo.starts_with("StarDict's dict ifo file")) NotOurs(file, "это не файл .ifo словаря");
    // Offsets in the .idx take 4 bytes unless the .ifo announces 64 bits. A wrong width would
    // misplace each record after the first.
    size_t offsetBytes = 4;
    if (ifo.find("\nidxoffsetbits=64") != std::string::npos) offsetBytes = 8;
    // 18 is the length of the key with its line feed and '='. The first type letter decides: h and
    // g are shown as HTML, others as plain text. Without this line the articles count as HTML.
    if (const size_t s = ifo.find("\nsametypesequence="); s != std::string::npos)
        d.html = ifo.compare(s + 18, 1, "h") == 0 || ifo.compare(s + 18, 1, "g") == 0;
    std::filesystem::path stem = file;
    // The endings are then added as text rather than by replacing an extension, so for
    // "my.dict.ifo" the index is "my.dict.idx" and not "my.idx".
    stem.replace_extension();
    d.text = ReadText(stem.string() + ".idx");
    const std::string_view idx = d.text;
    for (size_t at = 0; at < idx.size();) {
        const size_t zero = idx.find('\0', at);
        // The numbers after the word must lie wholly inside the data, as BigEndian32 does not
        // check. With 4-byte offsets the record of "cat" takes 3 + 1 + 4 + 4 = 12 bytes.
        if (zero == std::string_view::npos || zero + 1 + offsetBytes + 4 > idx.size())
            NotOurs(stem.string() + ".idx", "его запись обрезана");
        uint64_t offset = BigEndian32(idx, zero + 1);
        // In the 64-bit form the four bytes just read are the upper half.
        if (offsetBytes == 8) offset = (offset << 32) | BigEndian32(idx, zero + 5);
        const uint32_t size = BigEndian32(idx, zero + 1 + offsetBytes);
        d.entries.push_back({at, zero, offset, offset + size});
        at = zero + 1 + offsetBytes + 4;
    }
    // The .syn's words (each a word, NUL and the entry's number, 4 bytes big-endian) are found
    // by the search as the reader finds them.
    const std::filesystem::path syn = stem.string() + ".syn";
    std::error_code synError;
    if (std::filesystem::exists(syn, synError)) {
        const std::string words = ReadText(syn);
        const std::string_view w = words;
        for (size_t at = 0; at < w.size();) {
            const size_t zero = w.find('\0', at);
            if (zero == std::string_view::npos || zero + 5 > w.size())
                NotOurs(syn, "его запись обрезана");
            const uint32_t entry = BigEndian32(w, zero + 1);
            // A number with no entry behind it is passed over, since Find hands the stored number
            // to its caller as an index.
            if (entry < d.entries.size())
                d.synonyms.emplace_back(std::string(w.substr(at, zero - at)), entry);
            at = zero + 5;
        }
    }
    const std::filesystem::path dz = stem.string() + ".dict.dz";
    std::error_code ec;
    // The packed form is preferred when it exists. With the error code, a failed check counts as
    // "not there" and the plain .dict is read.
    if (std::filesystem::exists(dz, ec))
        d.dictzip = std::make_unique<DictzipFile>(ReadText(dz), dz);
    else
        d.dict = ReadText(stem.string() + ".dict");
    return deck;
}

// The conversion to UTF-8 comes first because the spans are offsets in the converted text. DSL
// needs nothing more than FromText; any type other than Dsl and Csv is read as a table.
CardDeck CardDeck::FromExactText(int outputType, std::string_view cp1251) {
    if (outputType == Dsl) return FromText(UnicodeOutput::Dsl, Cp1251ToUtf8(cp1251));
    CardDeck deck;
    Data& d = *deck.d_;
    d.exact = outputType == Csv ? Data::Exact::Csv : Data::Exact::Table;
    d.text = Cp1251ToUtf8(cp1251);
    const std::string_view t = d.text;
    ForEachLine(t, [&](std::string_view line, size_t at) {
        if (d.exact == Data::Exact::Table) {
            const size_t tab = line.find('\t');
            if (tab == std::string_view::npos) return;  // the name or the head
            d.entries.push_back({at, at + tab, at + tab + 1, at + line.size()});
            return;
        }
        // "HEADING","TEXT": a line of no two fields is the name or the head.
        const size_t hEnd = CsvFieldEnd(line, 0);
        // The length is tested first, so an empty line is not indexed. For "cat","a|b" the heading
        // is 0 to 5 and the body 6 to 11, quotes included.
        if (hEnd >= line.size() || line[hEnd] != ',' || line[0] != '"') return;
        d.entries.push_back({at, at + hEnd, at + hEnd + 1, at + line.size()});
    });
    return deck;
}

// The index has a name on its first line and then pairs of lines, a heading and the offset of its
// article. The offsets count bytes of the .htm as given, which is why it is kept unconverted while
// the index itself becomes UTF-8.
CardDeck CardDeck::FromBible(std::string_view idx, std::string htm,
                             const std::filesystem::path& folder) {
    CardDeck deck;
    Data& d = *deck.d_;
    d.exact = Data::Exact::Bible;
    d.htm = std::move(htm);
    d.folder = folder;
    d.text = Cp1251ToUtf8(idx);
    const std::string_view t = d.text;
    bool first = true;
    std::optional<std::pair<size_t, size_t>> heading;  // waiting for its offset
    ForEachLine(t, [&](std::string_view line, size_t at) {
        if (std::exchange(first, false)) return;  // the name
        size_t b = 0, e = line.size();
        while (b < e && line[b] == ' ') ++b;
        while (e > b && line[e - 1] == ' ') --e;
        if (b == e) return;
        const std::string_view v = line.substr(b, e - b);
        // Fewer than 16 digits cannot overflow std::stoull.
        const bool number = v.size() < 16 && std::all_of(v.begin(), v.end(), [](char c) {
                                return c >= '0' && c <= '9';
                            });
        // A number is an offset only while a heading waits for one, so a heading may itself
        // consist of digits. Text that comes instead of the offset replaces the waiting heading.
        if (!heading || !number) {
            heading.emplace(at + b, at + e);
            return;
        }
        const uint64_t offset = std::stoull(std::string(v));
        // The end is not known until the next article is, so the begin stands in for it until the
        // loop after this one.
        d.entries.push_back({heading->first, heading->second, offset, offset});
        heading.reset();
    });
    // An article runs to the next article's offset, the last to the end of the .htm.
    for (size_t i = 0; i < d.entries.size(); ++i)
        d.entries[i].bodyEnd = i + 1 < d.entries.size()
                                   ? std::max(d.entries[i + 1].bodyBegin, d.entries[i].bodyBegin)
                                   : d.htm.size();
    return deck;
}

// The .htm stays on disk, and At reads one article at a time from the open stream.
CardDeck CardDeck::FromBibleFile(std::string_view idx, const std::filesystem::path& htm) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(htm, ec);
    if (ec) throw FileError(htm, "прочитать файл", SystemMessage(ec.value()));
    CardDeck deck = FromBible(idx, {}, htm.parent_path());
    Data& d = *deck.d_;
    d.htmFile.open(htm, std::ios::binary);
    if (!d.htmFile) throw FileError(htm, "прочитать файл", SystemMessage(errno));
    d.htmSize = size;
    // FromBible was given an empty text and so ended the last article at 0. The other ends come
    // from the articles that follow and are right already.
    if (!d.entries.empty()) d.entries.back().bodyEnd = size;
    return deck;
}

size_t CardDeck::Size() const {
    return d_->entries.size();
}

CardLayout CardDeck::Layout() const {
    if (d_->exact == Data::Exact::Bible) return CardLayout::HeadingList;
    if (d_->exact != Data::Exact::None) return CardLayout::TwoColumns;
    return !d_->stardict && d_->output != UnicodeOutput::Dsl ? CardLayout::TwoColumns
                                                             : CardLayout::Article;
}

// The fold depends on the format and must stay the same for the life of a deck, because the keys
// built at the first search are compared with queries folded later.
HeadingFold CardDeck::Fold() const {
    if (d_->exact == Data::Exact::Bible) return HeadingFold::Case;
    return d_->stardict ? HeadingFold::AsciiCase : HeadingFold::CaseAndAccents;
}

const std::filesystem::path& CardDeck::Folder() const {
    return d_->folder;
}

std::string CardDeck::Heading(size_t i) const {
    return d_->Heading(i);
}

// Builds the card anew at each call. An index out of range throws std::out_of_range, unlike in
// Heading.
Card CardDeck::At(size_t i) const {
    const Data& d = *d_;
    const Data::Entry& e = d.entries.at(i);
    if (d.stardict) {
        std::string body;
        if (d.dictzip) {
            body = d.dictzip->Read(e.bodyBegin, e.bodyEnd - e.bodyBegin);
        } else if (e.bodyBegin <= d.dict.size()) {
            body = d.dict.substr(static_cast<size_t>(e.bodyBegin),
                                 static_cast<size_t>(e.bodyEnd - e.bodyBegin));
        }
        const std::string heading = d.Heading(i);
        return d.html ? HtmlCard(heading, body) : PlainCard(heading, body);
    }
    if (d.exact == Data::Exact::Bible) {
        const uint64_t size = d.htmFile.is_open() ? d.htmSize : d.htm.size();
        // The offsets come from the index and may not fit the .htm. With a size of 1000, an
        // article from 900 to 1200 is read from 900 to 1000. Limiting `from` first keeps the
        // bounds of the clamp in order.
        const uint64_t from = std::min(e.bodyBegin, size);
        const uint64_t to = std::clamp(e.bodyEnd, from, size);
        std::string html;
        if (!d.htmFile.is_open()) {
            html = d.htm.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
        } else {
            html.resize(static_cast<size_t>(to - from));
            // A read that came up short leaves the stream in a failed state, in which seekg does
            // nothing.
            d.htmFile.clear();
            d.htmFile.seekg(static_cast<std::streamoff>(from));
            d.htmFile.read(html.data(), static_cast<std::streamsize>(html.size()));
            // Keeps just the bytes that were really read.
            html.resize(static_cast<size_t>(std::max<std::streamsize>(0, d.htmFile.gcount())));
        }
        // The article is cut out as bytes and converted afterwards, because its offsets do not
        // hold in UTF-8.
        return HtmlCard(d.Heading(i), Cp1251ToUtf8(html));
    }
    const std::string_view heading = d.Span(e.headingBegin, e.headingEnd);
    const std::string_view body = d.Span(e.bodyBegin, e.bodyEnd);
    if (d.exact == Data::Exact::Table) return PlainCard(std::string(heading), body);
    if (d.exact == Data::Exact::Csv) {
        // In this format '|' stands for a line break inside the text, which keeps an entry on one
        // line.
        std::string text = CsvUnquote(body);
        std::replace(text.begin(), text.end(), '|', '\n');
        return PlainCard(CsvUnquote(heading), text);
    }
    // DslCard and TableCard take the raw spans and undo the escapes themselves, while CsvCard
    // wants its quotes removed beforehand.
    switch (d.output) {
        case UnicodeOutput::Dsl:
            return DslCard(heading, body);
        case UnicodeOutput::Csv:
            return CsvCard(CsvUnquote(heading), CsvUnquote(body));
        default:
            return TableCard(heading, body);
    }
}

// Returns the first entry, in the order of the folded keys, whose key begins with the folded
// query. Among "cat", "catalog" and "dog" the query "Ca" finds "cat". A shorter key sorts before
// its continuations, so an exact match wins.
std::optional<size_t> CardDeck::Find(std::string_view query) const {
    const Data& d = *d_;
    const HeadingFold fold = Fold();
    if (!d.indexed) {
        d.indexed = true;
        d.keys.clear();
        d.keys.reserve(d.entries.size() + d.synonyms.size());
        for (size_t i = 0; i < d.entries.size(); ++i) {
            d.keys.push_back(FoldHeading(d.IndexHeading(i), fold));
            d.keyEntry.push_back(static_cast<uint32_t>(i));
        }
        // Synonyms come after the headings, so under the stable sort a heading comes before an
        // equal synonym.
        for (const auto& [word, entry] : d.synonyms) {
            d.keys.push_back(FoldHeading(word, fold));
            d.keyEntry.push_back(entry);
        }
        d.order.resize(d.keys.size());
        for (size_t i = 0; i < d.order.size(); ++i) d.order[i] = static_cast<uint32_t>(i);
        // Equal keys keep the order of the file, as the reader lists them.
        std::stable_sort(d.order.begin(), d.order.end(),
                         [&](uint32_t a, uint32_t b) { return d.keys[a] < d.keys[b]; });
    }
    std::string key = FoldHeading(query, fold);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!key.empty() && key.front() == ' ') key.erase(0, 1);
    // Every key begins with the empty string, so a blank query would find the first entry.
    if (key.empty()) return std::nullopt;
    const auto it =
        std::lower_bound(d.order.begin(), d.order.end(), key,
                         [&](uint32_t a, const std::string& k) { return d.keys[a] < k; });
    // Keys that begin with the query stand together from the first key not less than it, so
    // testing that one is enough.
    if (it == d.order.end() || !d.keys[*it].starts_with(key)) return std::nullopt;
    return d.keyEntry[*it];
}

}  // namespace dravik
