#include "convert/html_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "convert/html_entities.h"
#include "text/codepage.h"
#include "text/plain_text.h"

namespace dravik {
namespace {

// The UTF-8 of every Windows-1251 byte.
struct Utf8Table {
    // Four bytes per entry let the writers copy a fixed four bytes for every character; only the
    // first size[b] of them count, and the next character overwrites the rest.
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<uint8_t, 256> size{};
};

// Built on the first call and shared afterwards; the language makes the initialization of a local
// static safe when several threads arrive at once.
const Utf8Table& Cp1251Utf8() {
    static const Utf8Table table = [] {
        Utf8Table t;
        for (int b = 0; b < 256; ++b)
            t.size[b] = static_cast<uint8_t>(
                PutUtf8(t.bytes[b].data(), Cp1251ToUnicode(static_cast<unsigned char>(b))));
        return t;
    }();
    return table;
}

// What a byte of the text is to the tokenizer's data state.
enum ByteClass : uint8_t { kText, kHigh, kLess, kAmp, kBlank, kNul };

// The order of ByteClass matters here: the fast loop in Run() tests "next > kHigh" to find a byte
// that is not plain text, so a new class that needs handling must come after kHigh.
constexpr std::array<uint8_t, 256> kClass = [] {
    std::array<uint8_t, 256> c{};
    for (int b = 0x80; b < 256; ++b) c[b] = kHigh;
    c['<'] = kLess;
    c['&'] = kAmp;
    // These are the same five bytes that IsBlank() accepts, and the two must agree. A vertical tab
    // is not among them and passes as text.
    for (unsigned char b : {' ', '\t', '\n', '\f', '\r'}) c[b] = kBlank;
    c[0] = kNul;
    return c;
}();

bool IsAsciiAlpha(unsigned char c) {
    // Setting bit 0x20 folds upper case onto lower case, and no other byte lands between "a" and
    // "z": "@" becomes 0x60 and "[" becomes 0x7B, both just outside.
    return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}
bool IsAsciiDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiAlnum(unsigned char c) {
    return IsAsciiAlpha(c) || IsAsciiDigit(c);
}
bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
unsigned char Lower(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
}

// HTML5's reading of a numeric reference to 0x80-0x9F: the characters of Windows-1252; the
// five it lacks stay as they are.
constexpr char32_t kC1[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                              0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Zero, surrogates and values past the end of Unicode become U+FFFD, so the result can always be
// encoded. For example 150 is 0x96, index 22 of kC1, which gives U+2013, the en dash.
char32_t NumericReferenceValue(uint32_t value) {
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F) return kC1[value - 0x80];
    return value;
}

// A binary search, so it depends on the table's byte order. Case counts, and the ";" is part of
// the name: "amp" and "amp;" are different entries. Returns null when the name is not in the
// table.
const HtmlEntity* FindEntity(std::string_view name) {
    const HtmlEntity* first = kHtmlEntities;
    const HtmlEntity* last = kHtmlEntities + kHtmlEntityCount;
    const HtmlEntity* at = std::lower_bound(
        first, last, name, [](const HtmlEntity& e, std::string_view n) { return e.name < n; });
    return at != last && at->name == name ? at : nullptr;
}

// The longest name of the table, ";" included.
constexpr size_t kLongestEntity = 32;
// The longest legacy name (without ";").
constexpr size_t kLongestLegacy = 6;

enum class Tag : uint8_t {
    kOther,
    kBlock,
    kBreak,
    kCell,
    kBold,
    kItalic,
    kUnderline,
    kSub,
    kSup,
    kPre,        // pre, listing: blanks kept, a line end right after the tag dropped
    kDropped,    // raw text whose contents go
    kTextarea,   // text with references, no tags, blanks kept
    kXmp,        // text as it is, no tags, blanks kept
    kPlaintext,  // the rest of the text as it is
    kLink,       // a
    kImage,      // img
    kAudio,      // audio
    kVideo,      // video
    kSource,     // source
};

struct TagName {
    std::string_view name;
    Tag tag;
};

constexpr TagName kTags[] = {
    {"p", Tag::kBlock},
    {"a", Tag::kLink},
    {"b", Tag::kBold},
    {"i", Tag::kItalic},
    {"u", Tag::kUnderline},
    {"br", Tag::kBreak},
    {"em", Tag::kItalic},
    {"li", Tag::kBlock},
    {"tr", Tag::kBlock},
    {"td", Tag::kCell},
    {"th", Tag::kCell},
    {"dt", Tag::kBlock},
    {"dd", Tag::kBlock},
    {"dl", Tag::kBlock},
    {"ul", Tag::kBlock},
    {"ol", Tag::kBlock},
    {"hr", Tag::kBlock},
    {"h1", Tag::kBlock},
    {"h2", Tag::kBlock},
    {"h3", Tag::kBlock},
    {"h4", Tag::kBlock},
    {"h5", Tag::kBlock},
    {"h6", Tag::kBlock},
    {"div", Tag::kBlock},
    {"pre", Tag::kPre},
    {"sub", Tag::kSub},
    {"sup", Tag::kSup},
    {"ins", Tag::kUnderline},
    {"dir", Tag::kBlock},
    {"nav", Tag::kBlock},
    {"xmp", Tag::kXmp},
    {"img", Tag::kImage},
    {"body", Tag::kBlock},
    {"form", Tag::kBlock},
    {"html", Tag::kBlock},
    {"main", Tag::kBlock},
    {"menu", Tag::kBlock},
    {"table", Tag::kBlock},
    {"tbody", Tag::kBlock},
    {"thead", Tag::kBlock},
    {"tfoot", Tag::kBlock},
    {"title", Tag::kDropped},
    {"audio", Tag::kAudio},
    {"video", Tag::kVideo},
    {"style", Tag::kDropped},
    {"aside", Tag::kBlock},
    {"strong", Tag::kBold},
    {"source", Tag::kSource},
    {"script", Tag::kDropped},
    {"center", Tag::kBlock},
    {"header", Tag::kBlock},
    {"footer", Tag::kBlock},
    {"figure", Tag::kBlock},
    {"hgroup", Tag::kBlock},
    {"dialog", Tag::kBlock},
    {"iframe", Tag::kDropped},
    {"legend", Tag::kBlock},
    {"article", Tag::kBlock},
    {"section", Tag::kBlock},
    {"address", Tag::kBlock},
    {"caption", Tag::kBlock},
    {"details", Tag::kBlock},
    {"summary", Tag::kBlock},
    {"listing", Tag::kPre},
    {"noembed", Tag::kDropped},
    {"fieldset", Tag::kBlock},
    {"noframes", Tag::kDropped},
    {"noscript", Tag::kDropped},
    {"textarea", Tag::kTextarea},
    {"plaintext", Tag::kPlaintext},
    {"blockquote", Tag::kBlock},
    {"figcaption", Tag::kBlock},
};
// The length of "blockquote" and "figcaption". StartOrEndTag() gives up on longer names, so a
// longer entry in kTags would never be found unless this grows too.
constexpr size_t kLongestTag = 10;

// A name of at most 8 bytes as one number, so that the look-up compares numbers.
constexpr uint64_t PackName(std::string_view name) {
    // The first character goes into the lowest byte: "br" gives 0x7262. Characters after the
    // eighth are ignored, so a key alone does not identify a name.
    uint64_t key = 0;
    for (size_t i = 0; i < name.size() && i < 8; ++i)
        key |= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    return key;
}

// The size is compared along with the key because keys can coincide: "blockquo" packs like
// "blockquote", and a name with a trailing NUL packs like the name without it.
struct PackedTag {
    uint64_t key;
    uint8_t size;
    Tag tag;
};

constexpr auto kPackedTags = [] {
    std::array<PackedTag, std::size(kTags)> packed{};
    for (size_t i = 0; i < std::size(kTags); ++i)
        packed[i] = {PackName(kTags[i].name), static_cast<uint8_t>(kTags[i].name.size()),
                     kTags[i].tag};
    return packed;
}();

// Expects a lowered name. Up to 8 bytes the packed key and the size decide together; longer names,
// such as "plaintext", are compared as strings. Both ways end in kOther when nothing matches.
Tag LookUpTag(std::string_view lowered) {
    if (lowered.size() > 8) {
        for (const TagName& t : kTags)
            if (t.name == lowered) return t.tag;
        return Tag::kOther;
    }
    const uint64_t key = PackName(lowered);
    for (const PackedTag& t : kPackedTags)
        if (t.key == key && t.size == lowered.size()) return t.tag;
    return Tag::kOther;
}

// A line with no runs and no media point.
bool EmptyLine(const RichText& rich, size_t line) {
    const RichText::Line& l = rich.lines[line];
    if (l.firstRun != l.endRun) return false;
    if (rich.media.empty()) return true;
    const auto at = std::lower_bound(rich.media.begin(), rich.media.end(), line,
                                     [](const RichText::Media& m, size_t n) { return m.line < n; });
    return at == rich.media.end() || at->line != line;
}

// Drops the first `n` lines (empty ones); the media points' lines follow.
void DropFirstLines(RichText& rich, size_t n) {
    if (n == 0) return;
    rich.lines.erase(rich.lines.begin(), rich.lines.begin() + static_cast<ptrdiff_t>(n));
    for (RichText::Media& m : rich.media) m.line -= n;
}

// Drops the empty lines at the start (unless a part was handed on before) and at the end.
void TrimLines(RichText& rich, bool handedOn) {
    auto& lines = rich.lines;
    size_t first = 0;  // after a part handed on, no line is at the start of the text
    while (!handedOn && first < lines.size() && EmptyLine(rich, first)) ++first;
    size_t last = lines.size();
    while (last > first && EmptyLine(rich, last - 1)) --last;
    lines.resize(last);
    DropFirstLines(rich, first);
}

// After a "&" of an attribute's value (`in` begins with it): a character reference decoded as
// HTML5 decodes it in an attribute, added to `out` as UTF-8; the bytes it took, 0 for none.
size_t AttributeReference(std::string_view in, std::string& out) {
    char utf8[4];
    if (in.size() > 1 && in[1] == '#') {
        size_t k = 2;
        bool hex = false;
        if (k < in.size() && (in[k] == 'x' || in[k] == 'X')) {
            hex = true;
            ++k;
        }
        const size_t digits = k;
        uint32_t value = 0;
        for (; k < in.size(); ++k) {
            const unsigned char d = static_cast<unsigned char>(in[k]);
            uint32_t v;
            if (IsAsciiDigit(d)) {
                v = d - '0';
            } else if (hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f') {
                v = (d | 0x20) - 'a' + 10;
            } else {
                break;
            }
            value = std::min<uint32_t>(value * (hex ? 16 : 10) + v, 0x110000);
        }
        if (k == digits) return 0;
        if (k < in.size() && in[k] == ';') ++k;
        out.append(utf8, PutUtf8(utf8, NumericReferenceValue(value)));
        return k;
    }
    size_t nameEnd = 1;
    while (nameEnd < in.size() && IsAsciiAlnum(static_cast<unsigned char>(in[nameEnd]))) ++nameEnd;
    const size_t run = nameEnd - 1;
    if (run > 0 && run < kLongestEntity && nameEnd < in.size() && in[nameEnd] == ';') {
        if (const HtmlEntity* e = FindEntity(in.substr(1, run + 1))) {
            out += e->utf8;
            return run + 2;
        }
    }
    // A legacy name without ";" is no reference in an attribute when a letter, a digit or a "="
    // follows it.
    for (size_t n = std::min(run, kLongestLegacy); n >= 2; --n) {
        const HtmlEntity* e = FindEntity(in.substr(1, n));
        if (!e) continue;
        if (n < run || (1 + n < in.size() && in[1 + n] == '=')) return 0;
        out += e->utf8;
        return n + 1;
    }
    return 0;
}

bool EqualsLowered(std::string_view s, std::string_view lowered) {
    if (s.size() != lowered.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (Lower(static_cast<unsigned char>(s[i])) != static_cast<unsigned char>(lowered[i]))
            return false;
    return true;
}

// In parts, a text run is read this much at a time at most, so that what one step writes is
// bounded.
constexpr size_t kPartStep = size_t{1} << 14;

// Hands the lines of `out` (its text `used` bytes long) to `sink` as one part: the line being
// made (its runs from `lineFirstRun` on) as one that goes on when `goesOn`. Empty lines at the
// end are kept back (they go when nothing follows them), and those at the start of the text
// (nothing handed on yet) are dropped. `out` keeps its memory and the kept empty lines.
void HandOnPart(RichText& out, size_t used, bool goesOn, size_t lineFirstRun, bool& handedOn,
                const RichTextSink& sink) {
    auto& lines = out.lines;
    size_t kept = 0;
    if (goesOn) {
        lines.push_back({lineFirstRun, out.runs.size()});
    } else {
        while (kept < lines.size() && EmptyLine(out, lines.size() - 1 - kept)) ++kept;
        lines.resize(lines.size() - kept);
    }
    if (!handedOn) {
        size_t first = 0;
        while (first < lines.size() && EmptyLine(out, first)) ++first;
        DropFirstLines(out, first);
        if (lines.empty()) kept = 0;  // empty lines at the start of the text
    }
    if (!lines.empty()) {
        const size_t room = out.text.size();
        out.text.resize(used);
        sink(out, goesOn);
        handedOn = true;
        out.text.resize(room);
    }
    out.runs.clear();
    out.links.clear();
    out.media.clear();
    out.refs.clear();
    lines.assign(kept, RichText::Line{});
}

class HtmlConverter {
  public:
    // With `sink`, the text goes to it in parts each time `partBytes` of it are made (see
    // HtmlToRichTextInParts), and `out` holds only a part at a time.
    HtmlConverter(std::string_view in, RichText& out, size_t partBytes = 0,
                  const RichTextSink* sink = nullptr)
        : out_(out), sink_(sink), partBytes_(std::max<size_t>(partBytes, 1)) {
        p_ = in.data();
        end_ = in.data() + in.size();
        // No input byte gives more than three bytes of UTF-8 (see PutVisible's callers).
        size_t room = in.size() * 3 + 16;
        if (sink_) room = std::min(room, partBytes_ + 3 * kPartStep + 64);
        out_.text.resize(room);
        base_ = out_.text.data();
        w_ = base_;
    }

    void Run() {
        const Utf8Table& utf8 = Cp1251Utf8();
        while (p_ < end_) {
            if (sink_ && static_cast<size_t>(w_ - base_) >= partBytes_) EndPart();
            const unsigned char c = static_cast<unsigned char>(*p_);
            switch (kClass[c]) {
                case kText:
                case kHigh: {
                    BeforeVisible();
                    // A single blank between two characters of text needs none of the
                    // bookkeeping of Blank() when blanks collapse: it is written as it is.
                    const bool collapse = pre_ == 0 && p_ >= literalEnd_;
                    char* w = w_;
                    const char* p = p_;
                    const char* stop = sink_ && end_ - p_ > static_cast<ptrdiff_t>(kPartStep)
                                           ? p_ + kPartStep
                                           : end_;
                    for (;;) {
                        const unsigned char b = static_cast<unsigned char>(*p);
                        std::memcpy(w, utf8.bytes[b].data(), 4);
                        w += utf8.size[b];
                        if (++p >= stop) break;
                        uint8_t next = kClass[static_cast<unsigned char>(*p)];
                        if (next > kHigh) {
                            if (!collapse || *p != ' ' || p + 1 == end_ ||
                                kClass[static_cast<unsigned char>(p[1])] > kHigh)
                                break;
                            *w++ = ' ';
                            ++p;
                        }
                    }
                    w_ = w;
                    p_ = p;
                    break;
                }
                case kBlank:
                    Blank(c, true);
                    ++p_;
                    break;
                case kLess:
                    if (p_ < literalEnd_) {
                        PutAscii('<');
                        ++p_;
                    } else {
                        LessThan();
                    }
                    break;
                case kAmp:
                    if (p_ < literalEnd_ && !literalReferences_) {
                        PutAscii('&');
                        ++p_;
                    } else {
                        Reference();
                    }
                    break;
                case kNul:
                    ++p_;
                    break;
            }
        }
        Finish();
    }

  private:
    // True where blanks and line ends are kept. literalEnd_ needs no reset after the literal text,
    // because p_ simply moves past it.
    bool InPre() const { return pre_ > 0 || p_ < literalEnd_; }

    void BeforeVisible() {
        skipLineEnd_ = false;
        if (pendingBlank_) {
            *w_++ = ' ';
            pendingBlank_ = false;
        }
        if (format_ != runFormat_ || link_ != runLink_) {
            CloseRun();
            runFormat_ = format_;
            runLink_ = link_;
        }
        lineHasText_ = true;
    }

    // Also used for the blanks kept in preformatted text, which therefore count as visible
    // characters of the line.
    void PutAscii(char c) {
        BeforeVisible();
        *w_++ = c;
    }

    void CloseRun() {
        const size_t at = static_cast<size_t>(w_ - base_);
        if (at > runBegin_) out_.runs.push_back({runBegin_, at, runFormat_, runLink_});
        runBegin_ = at;
    }

    void EndLine() {
        CloseRun();
        out_.lines.push_back({lineFirstRun_, out_.runs.size()});
        lineFirstRun_ = out_.runs.size();
        lineHasText_ = false;
        lineHasPoint_ = false;
        pendingBlank_ = false;
    }

    void BlockBreak() {
        if (lineHasText_ || lineHasPoint_) EndLine();
        pendingBlank_ = false;
    }

    // A picture, sound or video, or a link to a file, stands here: it keeps its line, and the
    // blank before it (if any) waits for the text after it.
    void Point(MediaKind kind, std::string_view src, std::string_view alt, uint32_t link) {
        skipLineEnd_ = false;
        CloseRun();  // a point stands between runs
        RichText::Media m;
        m.line = out_.lines.size();
        m.at = static_cast<size_t>(w_ - base_);
        m.kind = kind;
        m.link = link;
        m.src = out_.refs.size();
        AppendAttributeUtf8(src, out_.refs);
        m.srcSize = out_.refs.size() - m.src;
        m.alt = out_.refs.size();
        AppendAttributeUtf8(alt, out_.refs);
        m.altSize = out_.refs.size() - m.alt;
        out_.media.push_back(m);
        lineHasPoint_ = true;
    }

    // A link from here on, to `href` (raw, of the text).
    void OpenLink(std::string_view href) {
        RichText::Link l;
        l.href = out_.refs.size();
        AppendAttributeUtf8(href, out_.refs);
        l.hrefSize = out_.refs.size() - l.href;
        l.kind = KindOfHref(out_.HrefOf(l));
        out_.links.push_back(l);
        link_ = static_cast<uint32_t>(out_.links.size());
        linkHref_ = href;
    }

    // A blank, tab, form feed or line end of the text or of a reference. A CR of the text and
    // its LF are one line end; a CR made by a reference is a blank, as a browser shows it.
    void Blank(unsigned char c, bool ofText) {
        if (c == '\r') {
            if (ofText) {
                if (p_ + 1 < end_ && p_[1] == '\n') ++p_;
                c = '\n';
            } else {
                c = ' ';
            }
        }
        // Collapsing: however many blanks follow each other, one flag remembers them, and
        // BeforeVisible() writes a single blank if more text comes. At the start of a line there
        // is no text yet, so nothing is remembered.
        if (!InPre()) {
            skipLineEnd_ = false;
            if (lineHasText_) pendingBlank_ = true;
            return;
        }
        // In kept text each line end closes a line, so two in a row leave an empty one.
        if (c == '\n') {
            // The first line end right after <pre>, <listing> or <textarea> goes.
            if (skipLineEnd_) {
                skipLineEnd_ = false;
                return;
            }
            EndLine();
            return;
        }
        PutAscii(static_cast<char>(c));
    }

    // Blanks made by a reference follow the same rules as blanks of the text. U+00A0 is not one of
    // them: it is written as a visible character and does not collapse.
    void PutCodePoint(char32_t c) {
        if (c < 0x80 && IsBlank(static_cast<unsigned char>(c))) {
            Blank(static_cast<unsigned char>(c), false);
            return;
        }
        BeforeVisible();
        w_ += PutUtf8(w_, c);
    }

    // At a "&": a reference, or a "&" of the text.
    void Reference() {
        // The name with its ";" is tried first, then ever shorter names without it. For "&amp;"
        // the run is 3, "amp;" is found and 4 characters are used. For "&notit;" the full name
        // fails, then "notit" and "noti" fail and "not" matches, which leaves "it;" as text.
        const char* q = p_ + 1;
        if (q < end_ && *q == '#') {
            NumericReference(q + 1);
            return;
        }
        const char* nameEnd = q;
        while (nameEnd < end_ && IsAsciiAlnum(static_cast<unsigned char>(*nameEnd))) ++nameEnd;
        const size_t run = static_cast<size_t>(nameEnd - q);
        const HtmlEntity* found = nullptr;
        size_t used = 0;
        // The bound keeps the name with its ";" within kLongestEntity, so longer runs skip a
        // search that could not succeed.
        if (run > 0 && run < kLongestEntity && nameEnd < end_ && *nameEnd == ';') {
            found = FindEntity(std::string_view(q, run + 1));
            used = run + 1;
        }
        for (size_t n = std::min(run, kLongestLegacy); !found && n >= 2; --n) {
            found = FindEntity(std::string_view(q, n));
            used = n;
        }
        // Only the "&" is consumed here; the letters after it are read as ordinary text by Run().
        if (!found) {
            PutAscii('&');
            ++p_;
            return;
        }
        PutEntity(found->utf8);
        // p_ moves only after the output, because InPre() compares it with literalEnd_. If it
        // moved first, a "&#32;" just before "</textarea>" would count as outside the literal text
        // and its blank would collapse.
        p_ = q + used;
    }

    // A single byte may be a blank, as for "&Tab;" or "&NewLine;", and so takes the way through
    // PutCodePoint(). Longer values are copied as visible text.
    void PutEntity(std::string_view utf8) {
        if (utf8.size() == 1) {
            PutCodePoint(static_cast<unsigned char>(utf8[0]));
            return;
        }
        BeforeVisible();
        std::memcpy(w_, utf8.data(), utf8.size());
        w_ += utf8.size();
    }

    // After "&#".
    void NumericReference(const char* q) {
        // p_ still points at the "&" while q reads ahead, so the method can fall back to plain
        // text if no digits follow.
        bool hex = false;
        if (q < end_ && (*q == 'x' || *q == 'X')) {
            hex = true;
            ++q;
        }
        uint32_t value = 0;
        const char* digits = q;
        while (q < end_) {
            const unsigned char d = static_cast<unsigned char>(*q);
            uint32_t v;
            if (IsAsciiDigit(d)) {
                v = d - '0';
            } else if (hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f') {
                v = (d | 0x20) - 'a' + 10;
            } else {
                break;
            }
            // The cap stops long digit strings from overflowing: 0x110000 * 16 + 15 still fits in
            // 32 bits. Once reached, the cap is never left, and being above 0x10FFFF it ends as
            // U+FFFD.
            value = std::min<uint32_t>(value * (hex ? 16 : 10) + v, 0x110000);
            ++q;
        }
        if (q == digits) {
            // No digits: "&#" (and the "x") are text.
            PutAscii('&');
            ++p_;
            return;
        }
        // The ";" may be missing: "&#65 " gives "A" and leaves the blank to be read as text.
        if (q < end_ && *q == ';') ++q;
        ++out_.numericReferences;
        PutCodePoint(NumericReferenceValue(value));
        p_ = q;
    }

    // At a "<" outside the literal text of textarea, xmp and plaintext.
    void LessThan() {
        // The character after the "<" decides. A letter starts a tag, "/" an end tag, "!" and "?"
        // something to skip; before anything else, as in "a < b", the "<" is text. "</>"
        // disappears completely.
        const char* q = p_ + 1;
        if (q >= end_) {
            PutAscii('<');
            ++p_;
            return;
        }
        const unsigned char c = static_cast<unsigned char>(*q);
        if (IsAsciiAlpha(c)) {
            StartOrEndTag(q, false);
        } else if (c == '/') {
            if (q + 1 >= end_) {
                // "</" at the end is text.
                PutAscii('<');
                PutAscii('/');
                p_ = end_;
            } else if (IsAsciiAlpha(static_cast<unsigned char>(q[1]))) {
                StartOrEndTag(q + 1, true);
            } else if (q[1] == '>') {
                p_ = q + 2;
            } else {
                BogusComment(q + 1);
            }
        } else if (c == '!') {
            if (end_ - q >= 3 && q[1] == '-' && q[2] == '-') {
                Comment(q + 3);
            } else {
                BogusComment(q + 1);
            }
        } else if (c == '?') {
            BogusComment(q);
        } else {
            PutAscii('<');
            ++p_;
        }
    }

    // Up to and with the next ">", or to the end.
    void BogusComment(const char* q) {
        // Takes a doctype, a processing instruction or a malformed end tag out of the text. A
        // pending blank is left alone, so words on both sides stay apart.
        skipLineEnd_ = false;
        const void* close = std::memchr(q, '>', static_cast<size_t>(end_ - q));
        p_ = close ? static_cast<const char*>(close) + 1 : end_;
    }

    // After "<!--".
    void Comment(const char* q) {
        skipLineEnd_ = false;
        const std::string_view rest(q, static_cast<size_t>(end_ - q));
        if (rest.starts_with(">")) {
            p_ = q + 1;
            return;
        }
        if (rest.starts_with("->")) {
            p_ = q + 2;
            return;
        }
        // The first "-->" or "--!>", found in one pass: a search for each of them ran to the
        // end of the text at every comment where the other one stood.
        for (size_t dash = rest.find("--"); dash != std::string_view::npos;
             dash = rest.find("--", dash + 1)) {
            const std::string_view after = rest.substr(dash + 2);
            if (after.starts_with(">") || after.starts_with("!>")) {
                CountHidden(q, q + dash);
                p_ = q + dash + (after[0] == '>' ? 3 : 4);
                return;
            }
        }
        CountHidden(q, end_);
        p_ = end_;
    }

    // Text in [a, b) that the conversion leaves out, blanks and NULs aside.
    void CountHidden(const char* a, const char* b) {
        size_t n = 0;
        for (; a < b; ++a) {
            const uint8_t c = kClass[static_cast<unsigned char>(*a)];
            n += c != kBlank && c != kNul;
        }
        out_.hiddenText += n;
    }

    // At the first letter of a tag's name. A tag cut by the end of the text goes, as HTML5
    // drops it.
    void StartOrEndTag(const char* q, bool endTag) {
        char name[kLongestTag + 1];
        size_t size = 0;
        bool tooLong = false;
        while (q < end_ && !IsBlank(static_cast<unsigned char>(*q)) && *q != '/' && *q != '>') {
            if (size < kLongestTag) {
                name[size++] = static_cast<char>(Lower(static_cast<unsigned char>(*q)));
            } else {
                tooLong = true;
            }
            ++q;
        }
        const Tag tag = tooLong ? Tag::kOther : LookUpTag(std::string_view(name, size));
        // Only these start tags have attributes the text takes.
        const bool wants =
            !endTag && (tag == Tag::kLink || tag == Tag::kImage || tag == Tag::kAudio ||
                        tag == Tag::kVideo || tag == Tag::kSource);
        if (wants) attrs_ = Wanted{};
        // The attributes, up to the ">" that ends the tag.
        while (q < end_ && *q != '>') {
            const unsigned char c = static_cast<unsigned char>(*q);
            if (IsBlank(c) || c == '/') {
                ++q;
                continue;
            }
            // A name (its first character may be "="), then perhaps "=" and a value.
            const char* attrName = q;
            ++q;
            while (q < end_ && !IsBlank(static_cast<unsigned char>(*q)) && *q != '/' && *q != '>' &&
                   *q != '=')
                ++q;
            const std::string_view attr(attrName, static_cast<size_t>(q - attrName));
            while (q < end_ && IsBlank(static_cast<unsigned char>(*q))) ++q;
            if (q >= end_ || *q != '=') {
                if (wants) Keep(attr, {});
                continue;
            }
            ++q;
            while (q < end_ && IsBlank(static_cast<unsigned char>(*q))) ++q;
            if (q >= end_) break;
            const char* value = q;
            const char* valueEnd;
            if (*q == '"' || *q == '\'') {
                const void* close = std::memchr(q + 1, *q, static_cast<size_t>(end_ - q - 1));
                ++value;
                valueEnd = close ? static_cast<const char*>(close) : end_;
                q = close ? static_cast<const char*>(close) + 1 : end_;
            } else {
                while (q < end_ && !IsBlank(static_cast<unsigned char>(*q)) && *q != '>') ++q;
                valueEnd = q;
            }
            if (wants) Keep(attr, std::string_view(value, static_cast<size_t>(valueEnd - value)));
        }
        if (q >= end_) {
            p_ = end_;
            return;
        }
        p_ = q + 1;
        skipLineEnd_ = false;
        if (!tooLong) ApplyTag(tag, endTag, std::string_view(name, size));
    }

    // An attribute of a tag that a link or media point takes: the first of each name counts.
    void Keep(std::string_view attr, std::string_view value) {
        if (EqualsLowered(attr, "href")) {
            if (!attrs_.hasHref) attrs_.href = value;
            attrs_.hasHref = true;
        } else if (EqualsLowered(attr, "src")) {
            if (!attrs_.hasSrc) attrs_.src = value;
            attrs_.hasSrc = true;
        } else if (EqualsLowered(attr, "alt") && !attrs_.hasAlt) {
            attrs_.alt = value;
            attrs_.hasAlt = true;
        }
    }

    // Counts the open elements for each format, since several tags share a bit: in
    // "<b><strong>x</strong>y</b>" the count goes 1, 2, 1, 0 and "y" is still bold. End tags
    // without a start are ignored. Only format_ changes here; the run changes at the next visible
    // character.
    void Format(uint8_t bit, int& count, bool endTag) {
        if (endTag) {
            if (count > 0 && --count == 0) format_ &= static_cast<uint8_t>(~bit);
        } else if (count++ == 0) {
            format_ |= bit;
        }
    }

    // Where the literal or dropped text of a raw text element ends: at its end tag, or at the
    // end of the text.
    const char* RawTextEnd(std::string_view name) const {
        // The result points at the "<" of the end tag, not past it, so Run() reads that tag in the
        // usual way. The name must be in lower case; the text may be in either.
        for (const char* q = p_; q < end_;) {
            const void* hit = std::memchr(q, '<', static_cast<size_t>(end_ - q));
            if (!hit) break;
            const char* lt = static_cast<const char*>(hit);
            const char* n = lt + 2;
            // Requires one byte beyond "</" and the name, since that byte is read below. It keeps
            // "</styles>" from ending a style element.
            if (end_ - lt > static_cast<ptrdiff_t>(name.size() + 2) && lt[1] == '/') {
                size_t k = 0;
                while (k < name.size() && Lower(static_cast<unsigned char>(n[k])) ==
                                              static_cast<unsigned char>(name[k]))
                    ++k;
                if (k == name.size()) {
                    const unsigned char after = static_cast<unsigned char>(n[k]);
                    if (IsBlank(after) || after == '/' || after == '>') return lt;
                }
            }
            q = lt + 1;
        }
        return end_;
    }

    // At q, a "<": "</script" (or with `end` false, "<script") and a blank, "/" or ">".
    bool ScriptTagAt(const char* q, bool end) const {
        const char* n = q + 1;
        if (end) {
            if (n >= end_ || *n != '/') return false;
            ++n;
        }
        // Needs the six letters and the byte after them, so n[6] is always inside the text.
        if (end_ - n <= 6) return false;
        for (size_t k = 0; k < 6; ++k)
            if (Lower(static_cast<unsigned char>(n[k])) != static_cast<unsigned char>("script"[k]))
                return false;
        const unsigned char after = static_cast<unsigned char>(n[6]);
        return IsBlank(after) || after == '/' || after == '>';
    }

    // Where a script ends, as HTML5 reads script data: a "<!--" escapes it up to a "-->", and
    // inside the escape a "<script" starts a part, up to the next "</script", in which the
    // script's end tag does not end it.
    const char* ScriptEnd() const {
        // With "<!-- <script> </script> --></script>" the states run kEscaped, kDoubleEscaped,
        // kEscaped, kData, and only the last end tag is returned. If no such tag comes, the script
        // reaches to the end of the text.
        enum class State { kData, kEscaped, kDoubleEscaped } state = State::kData;
        for (const char* q = p_; q < end_; ++q) {
            if (*q == '<') {
                if (ScriptTagAt(q, true)) {
                    if (state != State::kDoubleEscaped) return q;
                    state = State::kEscaped;
                    // Together with the loop's own increment this passes the 8 characters of
                    // "</script"; below, 6 and the increment pass "<script".
                    q += 7;
                } else if (state == State::kData && end_ - q >= 4 && q[1] == '!' && q[2] == '-' &&
                           q[3] == '-') {
                    state = State::kEscaped;
                    ++q;  // its "--" may be the start of a "-->"
                } else if (state == State::kEscaped && ScriptTagAt(q, false)) {
                    state = State::kDoubleEscaped;
                    q += 6;
                }
            } else if (*q == '-' && state != State::kData && end_ - q >= 3 && q[1] == '-' &&
                       q[2] == '>') {
                state = State::kData;
                q += 2;
            }
        }
        return end_;
    }

    void ApplyTag(Tag tag, bool endTag, std::string_view name) {
        switch (tag) {
            case Tag::kOther:
                break;
            case Tag::kBlock:
                BlockBreak();
                break;
            case Tag::kBreak:
                EndLine();
                break;
            case Tag::kCell:
                if (!endTag && lineHasText_) pendingBlank_ = true;
                break;
            case Tag::kBold:
                Format(kRunBold, bold_, endTag);
                break;
            case Tag::kItalic:
                Format(kRunItalic, italic_, endTag);
                break;
            case Tag::kUnderline:
                Format(kRunUnderline, underline_, endTag);
                break;
            case Tag::kSub:
                Format(kRunSub, sub_, endTag);
                break;
            case Tag::kSup:
                Format(kRunSup, sup_, endTag);
                break;
            case Tag::kPre:
                BlockBreak();
                if (endTag) {
                    if (pre_ > 0) --pre_;
                } else {
                    ++pre_;
                    skipLineEnd_ = true;
                }
                break;
            case Tag::kDropped:
                if (!endTag) {
                    const char* contents = p_;
                    p_ = name == "script" ? ScriptEnd() : RawTextEnd(name);
                    CountHidden(contents, p_);
                }
                break;
            case Tag::kLink:
                // A start tag of an a ends the link open, as HTML5 reads nested links.
                link_ = 0;
                if (endTag || !attrs_.hasHref) break;
                OpenLink(attrs_.href);
                if (out_.links.back().kind == LinkKind::kFile)
                    Point(MediaKind::kFile, attrs_.href, {}, link_);
                break;
            case Tag::kImage:
                if (!endTag && attrs_.hasSrc) Point(MediaKind::kPicture, attrs_.src, attrs_.alt, 0);
                break;
            case Tag::kAudio:
            case Tag::kVideo: {
                int& open = tag == Tag::kAudio ? audio_ : video_;
                if (endTag) {
                    if (open > 0) --open;
                    break;
                }
                ++open;
                if (attrs_.hasSrc)
                    Point(tag == Tag::kAudio ? MediaKind::kSound : MediaKind::kVideo, attrs_.src,
                          {}, 0);
                break;
            }
            case Tag::kSource:
                // A source of a picture element gives a srcset, which an img beside it repeats.
                if (!endTag && attrs_.hasSrc && (audio_ > 0 || video_ > 0))
                    Point(video_ > 0 ? MediaKind::kVideo : MediaKind::kSound, attrs_.src, {}, 0);
                break;
            case Tag::kTextarea:
            case Tag::kXmp:
            case Tag::kPlaintext:
                BlockBreak();
                if (endTag) break;
                literalEnd_ = tag == Tag::kPlaintext ? end_ : RawTextEnd(name);
                literalReferences_ = tag == Tag::kTextarea;
                skipLineEnd_ = tag == Tag::kTextarea;
                break;
        }
    }

    // What the writers read whole does not run over the end of a part: a part ends outside
    // any link and its last run (so that each link is written and looked up once, with its
    // whole text and the blank behind it), not before a blank that goes with the run before it,
    // and not inside or right behind an
    // italic run short enough to be a label of the abbreviations. The text made goes on
    // growing until such a place comes, up to kHeldBytes behind the part's size, where the
    // part ends as it stands (a link of that many bytes is cut, as a part cuts any run).
    static constexpr size_t kLabelRunBytes = 4096;
    bool RunsOverEnd() const {
        if (link_ != 0 || runLink_ != 0 || pendingBlank_) return true;
        return (runFormat_ & kRunItalic) != 0 &&
               static_cast<size_t>(w_ - base_) - runBegin_ <= kLabelRunBytes;
    }

    void EndPart() {
        const size_t used = static_cast<size_t>(w_ - base_);
        const size_t held = std::max(3 * partBytes_, 4 * kPartStep);
        if (used - partBytes_ >= held || !RunsOverEnd()) {
            Flush();
            return;
        }
        // Room for one more step of the reading (see the constructor).
        const size_t step = 3 * kPartStep + 64;
        if (out_.text.size() - used < step) {
            out_.text.resize(std::max(out_.text.size() * 2, used + step));
            base_ = out_.text.data();
            w_ = base_ + used;
        }
    }

    // Hands the lines made so far to the sink, the line being made as one that goes on.
    void Flush() {
        CloseRun();
        const uint32_t open = link_;
        const LinkKind openKind = link_ ? out_.links[link_ - 1].kind : LinkKind::kText;
        HandOnPart(out_, static_cast<size_t>(w_ - base_), lineHasText_ || lineHasPoint_,
                   lineFirstRun_, handedOn_, *sink_);
        base_ = out_.text.data();
        w_ = base_;
        runBegin_ = 0;
        lineFirstRun_ = 0;
        // A link still open goes on in the next part as its first link.
        if (open) {
            OpenLink(linkHref_);
            out_.links.back().kind = openKind;
        } else {
            link_ = 0;
        }
        runLink_ = runLink_ != 0 && runLink_ == open ? link_ : 0;
    }

    void Finish() {
        if (lineHasText_ || lineHasPoint_) EndLine();
        out_.text.resize(static_cast<size_t>(w_ - base_));
        TrimLines(out_, handedOn_);
    }

    RichText& out_;
    const RichTextSink* sink_;
    const size_t partBytes_;
    bool handedOn_ = false;  // a part went to the sink
    const char* p_;
    const char* end_;
    char* base_;
    char* w_;
    // The literal text of textarea, xmp or plaintext runs up to here.
    const char* literalEnd_ = nullptr;
    bool literalReferences_ = false;
    size_t runBegin_ = 0;
    size_t lineFirstRun_ = 0;
    uint8_t runFormat_ = 0;
    uint8_t format_ = 0;
    uint32_t runLink_ = 0;       // the link of the run being made (RichText::Run::link)
    uint32_t link_ = 0;          // the link open, 0 for none
    std::string_view linkHref_;  // its href as the text has it
    int bold_ = 0, italic_ = 0, underline_ = 0, sub_ = 0, sup_ = 0;
    int pre_ = 0;
    int audio_ = 0, video_ = 0;  // open audio and video elements
    // The attributes of the tag being read that a link or a media point takes.
    struct Wanted {
        std::string_view href, src, alt;
        bool hasHref = false, hasSrc = false, hasAlt = false;
    } attrs_;
    bool lineHasPoint_ = false;  // the line being made holds a media point
    bool lineHasText_ = false;
    bool pendingBlank_ = false;
    bool skipLineEnd_ = false;
};

}  // namespace

void RichText::Clear() {
    text.clear();
    runs.clear();
    lines.clear();
    links.clear();
    media.clear();
    refs.clear();
    numericReferences = 0;
    hiddenText = 0;
    joinedLines = 0;
}

// Whatever out held is discarded first, so the input must not be a view of out.text.
void HtmlToRichText(std::string_view cp1251, RichText& out) {
    out.Clear();
    HtmlConverter(cp1251, out).Run();
}

void HtmlToRichTextInParts(std::string_view cp1251, RichText& out, size_t partBytes,
                           const RichTextSink& sink) {
    out.Clear();
    HtmlConverter converter(cp1251, out, partBytes, &sink);
    converter.Run();
    sink(out, false);
    out.text.clear();
    out.runs.clear();
    out.lines.clear();
    out.links.clear();
    out.media.clear();
    out.refs.clear();
}

RichText HtmlToRichText(std::string_view cp1251) {
    RichText out;
    HtmlToRichText(cp1251, out);
    return out;
}

namespace {

void PlainConversion(std::string_view in, RichText& out, size_t partBytes, const RichTextSink* sink,
                     const LineWrap& wrap) {
    out.Clear();
    const Utf8Table& utf8 = Cp1251Utf8();
    // A character gives four bytes at most.
    out.text.resize(sink ? std::min(in.size() * 3 + 16, partBytes + 16) : in.size() * 3 + 16);
    char* base = out.text.data();
    char* w = base;
    size_t lineBegin = 0;
    bool handedOn = false;
    WrapJoiner joiner(wrap);
    auto endLine = [&] {
        const size_t at = static_cast<size_t>(w - base);
        const size_t first = out.runs.size();
        if (at > lineBegin) out.runs.push_back({lineBegin, at, 0});
        out.lines.push_back({first, out.runs.size()});
        lineBegin = at;
    };
    for (size_t i = 0; i < in.size();) {
        // Not between a CR and its LF (of "&#13;&#10;"), which a writer reads as one line end;
        // the room behind `partBytes` holds a few characters more.
        const auto made = static_cast<size_t>(w - base);
        if (sink && made >= partBytes && (w[-1] != '\r' || made >= partBytes + 8)) {
            const size_t at = static_cast<size_t>(w - base);
            const bool goesOn = at > lineBegin;
            if (goesOn) out.runs.push_back({lineBegin, at, 0});
            HandOnPart(out, at, goesOn, out.runs.size() - (goesOn ? 1 : 0), handedOn, *sink);
            base = out.text.data();
            w = base;
            lineBegin = 0;
        }
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '\r' || c == '\n') {
            const size_t lineEnd = i;
            i += c == '\r' && i + 1 < in.size() && in[i + 1] == '\n' ? 2 : 1;
            if (wrap.On() && joiner.Join(in, lineEnd, i, w)) {
                ++out.joinedLines;
                continue;
            }
            endLine();
            continue;
        }
        if (c == '&' && i + 1 < in.size() && in[i + 1] == '#') {
            size_t k = i + 2;
            uint32_t value = 0;
            while (k < in.size() && k - i < 10 && IsAsciiDigit(static_cast<unsigned char>(in[k])))
                value = value * 10 + static_cast<uint32_t>(in[k++] - '0');
            if (k > i + 2 && k < in.size() && in[k] == ';' && value != 0 && value <= 0x10FFFF &&
                !(value >= 0xD800 && value <= 0xDFFF)) {
                w += PutUtf8(w, value);
                ++out.numericReferences;
                i = k + 1;
                continue;
            }
        }
        std::memcpy(w, utf8.bytes[c].data(), 4);
        w += utf8.size[c];
        ++i;
    }
    if (static_cast<size_t>(w - base) > lineBegin) endLine();
    out.text.resize(static_cast<size_t>(w - base));
    auto& lines = out.lines;
    size_t first = 0;  // after a part handed on, no line is at the start of the text
    while (!handedOn && first < lines.size() && lines[first].firstRun == lines[first].endRun)
        ++first;
    size_t last = lines.size();
    while (last > first && lines[last - 1].firstRun == lines[last - 1].endRun) --last;
    lines.resize(last);
    lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(first));
}

}  // namespace

void RichText::SetTarget(Link& link, std::string_view heading) {
    link.kind = LinkKind::kArticle;
    link.target = refs.size();
    link.targetSize = heading.size();
    refs += heading;
}

LinkKind KindOfHref(std::string_view href) {
    auto blank = [](char c) { return IsBlank(static_cast<unsigned char>(c)); };
    while (!href.empty() && blank(href.front())) href.remove_prefix(1);
    while (!href.empty() && blank(href.back())) href.remove_suffix(1);
    if (href.empty()) return LinkKind::kText;
    // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
    if (IsAsciiAlpha(static_cast<unsigned char>(href[0]))) {
        size_t k = 1;
        while (k < href.size() && (IsAsciiAlnum(static_cast<unsigned char>(href[k])) ||
                                   href[k] == '+' || href[k] == '-' || href[k] == '.'))
            ++k;
        if (k < href.size() && href[k] == ':') {
            const std::string_view scheme = href.substr(0, k);
            for (std::string_view known : {"http", "https", "ftp", "mailto"})
                if (EqualsLowered(scheme, known)) return LinkKind::kExternal;
            return LinkKind::kText;
        }
    }
    if (href.starts_with("//")) return LinkKind::kText;  // another host, without its scheme
    const std::string_view path = href.substr(0, href.find_first_of("#?"));
    const std::string_view name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return LinkKind::kUnresolved;
    const std::string_view ext = name.substr(dot + 1);
    for (std::string_view page : {"htm", "html", "xhtml", "shtml", "php", "asp", "aspx", "jsp"})
        if (EqualsLowered(ext, page)) return LinkKind::kUnresolved;
    return LinkKind::kFile;
}

void AppendAttributeUtf8(std::string_view in, std::string& out) {
    const Utf8Table& utf8 = Cp1251Utf8();
    for (size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '&') {
            if (const size_t used = AttributeReference(in.substr(i), out)) {
                i += used;
                continue;
            }
        }
        if (c == 0) {
            out += "\xEF\xBF\xBD";  // HTML5 reads a NUL of an attribute as U+FFFD
        } else {
            out.append(utf8.bytes[c].data(), utf8.size[c]);
        }
        ++i;
    }
}

void PlainToRichText(std::string_view in, RichText& out) {
    WrappedPlainToRichText(in, LineWrap{}, out);
}

void PlainToRichTextInParts(std::string_view cp1251, RichText& out, size_t partBytes,
                            const RichTextSink& sink) {
    WrappedPlainToRichTextInParts(cp1251, LineWrap{}, out, partBytes, sink);
}

void WrappedPlainToRichText(std::string_view in, const LineWrap& wrap, RichText& out) {
    PlainConversion(in, out, 0, nullptr, wrap);
}

void WrappedPlainToRichTextInParts(std::string_view cp1251, const LineWrap& wrap, RichText& out,
                                   size_t partBytes, const RichTextSink& sink) {
    PlainConversion(cp1251, out, std::max<size_t>(partBytes, 1), &sink, wrap);
    sink(out, false);
    out.text.clear();
    out.runs.clear();
    out.lines.clear();
}

// Needs the extension ".txt" in any case and no "<html" or "<body" in the first 4096 bytes. Only
// these five characters are compared, so attributes after the name make no difference.
bool IsPlainTextSource(const std::filesystem::path& name, std::string_view text) {
    std::string ext = name.extension().string();
    for (char& c : ext) c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
    if (ext != ".txt") return false;
    const std::string_view head = text.substr(0, 4096);
    for (size_t i = 0; i + 5 <= head.size(); ++i) {
        if (head[i] != '<') continue;
        char word[4];
        for (size_t k = 0; k < 4; ++k)
            word[k] = static_cast<char>(Lower(static_cast<unsigned char>(head[i + 1 + k])));
        const std::string_view w(word, 4);
        if (w == "html" || w == "body") return false;
    }
    return true;
}

// Adds to out without clearing it. Since the runs of a line touch, the bytes from the first begin
// to the last end are copied in one piece. Line ends go between lines only, and an empty line adds
// nothing else.
void AppendPlain(const RichText& rich, std::string& out) {
    for (size_t i = 0; i < rich.lines.size(); ++i) {
        if (i > 0) out.push_back('\n');
        const auto runs = rich.RunsOf(rich.lines[i]);
        if (!runs.empty())
            out.append(rich.text, runs.front().begin, runs.back().end - runs.front().begin);
    }
}

std::string RichTextToPlain(const RichText& rich) {
    std::string out;
    // Enough for the whole result, which has one line end fewer than there are lines.
    out.reserve(rich.text.size() + rich.lines.size());
    AppendPlain(rich, out);
    return out;
}

namespace {

constexpr struct {
    uint8_t bit;
    std::string_view open, close;
} kHtmlTags[] = {{kRunBold, "<b>", "</b>"},
                 {kRunItalic, "<i>", "</i>"},
                 {kRunUnderline, "<u>", "</u>"},
                 {kRunSub, "<sub>", "</sub>"},
                 {kRunSup, "<sup>", "</sup>"}};

// Ends the open link's <a> (`open`, 0 for none) and opens the run's link `link` (0 for none)
// where the output's form can write it: `open` is then the link whose <a> is open.
void SwitchLink(const RichText& rich, const RichText::Run& run, uint32_t link,
                const HtmlLinkForm& form, uint32_t& open, std::string& out) {
    if (open) out += "</a>";
    open = 0;
    if (!link) return;
    const size_t at = out.size();
    out += "<a href=\"";
    if (AppendLinkHref(rich, *rich.LinkOf(run), form, out)) {
        out += "\">";
        open = link;
    } else {
        out.resize(at);
    }
}

void OpenHtmlTags(uint8_t format, std::string& out) {
    for (const auto& t : kHtmlTags)
        if (format & t.bit) out += t.open;
}

void CloseHtmlTags(uint8_t format, std::string& out) {
    for (size_t k = std::size(kHtmlTags); k-- > 0;)
        if (format & kHtmlTags[k].bit) out += kHtmlTags[k].close;
}

// Whether the run is written at all: the text of a link to its own article goes.
bool Dropped(const RichText& rich, const RichText::Run& run) {
    const RichText::Link* link = rich.LinkOf(run);
    return link && link->kind == LinkKind::kSelf;
}

// Whether a link is written as a link (else as its text).
bool Written(const RichText::Link& link) {
    return link.kind == LinkKind::kArticle || link.kind == LinkKind::kExternal;
}

// The link that runs[k] is written in as a link, 0 for none: a run of blanks that ends a link's
// text on its line stands behind the link.
uint32_t WrittenLink(const RichText& rich, std::span<const RichText::Run> runs, size_t k) {
    const RichText::Run& run = runs[k];
    if (!run.link || !Written(*rich.LinkOf(run))) return 0;
    if (k + 1 < runs.size() && runs[k + 1].link == run.link) return run.link;
    const std::string_view text = rich.TextOf(run);
    return text.find_first_not_of(' ') == std::string_view::npos ? 0 : run.link;
}

}  // namespace

bool AppendLinkHref(const RichText& rich, const RichText::Link& link, const HtmlLinkForm& form,
                    std::string& out) {
    if (link.kind == LinkKind::kExternal) {
        std::string_view href = rich.HrefOf(link);
        while (!href.empty() && IsBlank(static_cast<unsigned char>(href.front())))
            href.remove_prefix(1);
        while (!href.empty() && IsBlank(static_cast<unsigned char>(href.back())))
            href.remove_suffix(1);
        AppendMarkupEscaped(href, out);
        return true;
    }
    if (link.kind != LinkKind::kArticle) return false;
    out += form.articlePrefix;
    std::string heading;
    for (const char c : rich.TargetOf(link)) {
        if (c == '%')
            heading += "%25";
        else if (c == '#')
            heading += "%23";
        else if (c == '?')
            heading += "%3F";
        else
            heading.push_back(c);
    }
    AppendMarkupEscaped(heading, out);
    return true;
}

std::string RichTextToHtml(const RichText& rich) {
    std::string out;
    AppendHtml(rich, out);
    return out;
}

void AppendHtml(const RichText& rich, std::string& out) {
    out.reserve(out.size() + rich.text.size() + rich.text.size() / 8);
    for (size_t i = 0; i < rich.lines.size(); ++i) {
        if (i > 0) out += "<br>";
        for (const RichText::Run& run : rich.RunsOf(rich.lines[i])) {
            OpenHtmlTags(run.format, out);
            AppendMarkupEscaped(rich.TextOf(run), out);
            CloseHtmlTags(run.format, out);
        }
    }
}

void MediaCursor::Upto(size_t line, size_t at, std::string& out) {
    if (!media) return;
    for (; next < rich.media.size() && rich.media[next].line <= line &&
           (rich.media[next].line < line || rich.media[next].at <= at);
         ++next)
        (*media)(rich, rich.media[next], out);
}

bool MediaCursor::Before(size_t line, size_t at) const {
    return media && next < rich.media.size() && rich.media[next].line == line &&
           rich.media[next].at <= at;
}

std::string RichTextToHtml(const RichText& rich, const HtmlLinkForm& form) {
    std::string out;
    AppendHtml(rich, form, out);
    return out;
}

void AppendHtml(const RichText& rich, const HtmlLinkForm& form, std::string& out) {
    if (rich.links.empty() && (!form.media || rich.media.empty())) return AppendHtml(rich, out);
    out.reserve(out.size() + rich.text.size() + rich.text.size() / 8);
    MediaCursor points{rich, form.media};
    for (size_t i = 0; i < rich.lines.size(); ++i) {
        if (i > 0) out += "<br>";
        uint32_t open = 0;  // the link whose <a> is open
        const auto runs = rich.RunsOf(rich.lines[i]);
        for (size_t k = 0; k < runs.size(); ++k) {
            const RichText::Run& run = runs[k];
            if (points.Before(i, run.begin)) {
                if (open) out += "</a>";
                open = 0;
                points.Upto(i, run.begin, out);
            }
            if (Dropped(rich, run)) continue;
            const uint32_t link = WrittenLink(rich, runs, k);
            if (link != open) SwitchLink(rich, run, link, form, open, out);
            OpenHtmlTags(run.format, out);
            std::string_view text = rich.TextOf(run);
            // The blank that ends a link's text stands behind it, as the reader underlines it.
            const bool last =
                open && (k + 1 == runs.size() || WrittenLink(rich, runs, k + 1) != open);
            const size_t blank = last && text.size() > 1 && text.back() == ' ' ? 1 : 0;
            text.remove_suffix(blank);
            AppendMarkupEscaped(text, out);
            CloseHtmlTags(run.format, out);
            if (blank) {
                out += "</a> ";
                open = 0;
            }
        }
        if (open) out += "</a>";
        points.Upto(i, std::string::npos, out);
    }
}

void HtmlInParts::Add(const RichText& part, bool goesOn, std::string& out) {
    MediaCursor points{part, links_ ? form_.media : nullptr};
    for (size_t i = 0; i < part.lines.size(); ++i) {
        const bool joined = i == 0 && goesOn_;
        if (!joined) {
            CloseHeld(out);
            if (lineBefore_) out += "<br>";
        }
        lineBefore_ = true;
        const auto runs = part.RunsOf(part.lines[i]);
        uint32_t open = 0;  // the link whose <a> is open
        for (size_t k = 0; k < runs.size(); ++k) {
            const RichText::Run& run = runs[k];
            // A point before the run ends the run held from the last part, and an open link.
            if (points.Before(i, run.begin)) {
                CloseHeld(out);
                if (open) out += "</a>";
                open = 0;
                points.Upto(i, run.begin, out);
            }
            if (links_ && Dropped(part, run)) continue;
            // A run cut by the end of the last part goes on in the same format: one run (a run
            // of a link written is never held).
            const uint32_t link = links_ ? WrittenLink(part, runs, k) : 0;
            if (!(joined && k == 0 && held_ && heldFormat_ == run.format && !link)) {
                CloseHeld(out);
                if (links_ && link != open) SwitchLink(part, run, link, form_, open, out);
                OpenHtmlTags(run.format, out);
            }
            held_ = false;
            std::string_view text = part.TextOf(run);
            // The blank that ends a link's text stands behind it, as the reader underlines it.
            const bool last =
                open && (k + 1 == runs.size() || WrittenLink(part, runs, k + 1) != open);
            const size_t blank = last && text.size() > 1 && text.back() == ' ' ? 1 : 0;
            text.remove_suffix(blank);
            AppendMarkupEscaped(text, out);
            // The last run of a part is held open, unless its link is: the link closes here.
            if (goesOn && i + 1 == part.lines.size() && k + 1 == runs.size() && open == 0) {
                held_ = true;
                heldFormat_ = run.format;
            } else {
                CloseHtmlTags(run.format, out);
                if (blank) {
                    out += "</a> ";
                    open = 0;
                }
            }
        }
        if (open) out += "</a>";
        // So too a point at the line's end: the HTML of the parts is that of the whole text.
        if (points.Before(i, std::string::npos)) {
            CloseHeld(out);
            points.Upto(i, std::string::npos, out);
        }
    }
    goesOn_ = goesOn;
    if (!goesOn) CloseHeld(out);
}

void HtmlInParts::CloseHeld(std::string& out) {
    if (held_) CloseHtmlTags(heldFormat_, out);
    held_ = false;
}

}  // namespace dravik
