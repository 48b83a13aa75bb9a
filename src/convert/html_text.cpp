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
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<uint8_t, 256> size{};
};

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

constexpr std::array<uint8_t, 256> kClass = [] {
    std::array<uint8_t, 256> c{};
    for (int b = 0x80; b < 256; ++b) c[b] = kHigh;
    c['<'] = kLess;
    c['&'] = kAmp;
    for (unsigned char b : {' ', '\t', '\n', '\f', '\r'}) c[b] = kBlank;
    c[0] = kNul;
    return c;
}();

bool IsAsciiAlpha(unsigned char c) {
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

char32_t NumericReferenceValue(uint32_t value) {
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F) return kC1[value - 0x80];
    return value;
}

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
};

struct TagName {
    std::string_view name;
    Tag tag;
};

constexpr TagName kTags[] = {
    {"p", Tag::kBlock},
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
    {"style", Tag::kDropped},
    {"aside", Tag::kBlock},
    {"strong", Tag::kBold},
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
constexpr size_t kLongestTag = 10;

// A name of at most 8 bytes as one number, so that the look-up compares numbers.
constexpr uint64_t PackName(std::string_view name) {
    uint64_t key = 0;
    for (size_t i = 0; i < name.size() && i < 8; ++i)
        key |= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    return key;
}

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
    auto empty = [](const RichText::Line& line) { return line.firstRun == line.endRun; };
    size_t kept = 0;
    if (goesOn) {
        lines.push_back({lineFirstRun, out.runs.size()});
    } else {
        while (kept < lines.size() && empty(lines[lines.size() - 1 - kept])) ++kept;
        lines.resize(lines.size() - kept);
    }
    if (!handedOn) {
        size_t first = 0;
        while (first < lines.size() && empty(lines[first])) ++first;
        lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(first));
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
            if (sink_ && static_cast<size_t>(w_ - base_) >= partBytes_) Flush();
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
    bool InPre() const { return pre_ > 0 || p_ < literalEnd_; }

    void BeforeVisible() {
        skipLineEnd_ = false;
        if (pendingBlank_) {
            *w_++ = ' ';
            pendingBlank_ = false;
        }
        if (format_ != runFormat_) {
            CloseRun();
            runFormat_ = format_;
        }
        lineHasText_ = true;
    }

    void PutAscii(char c) {
        BeforeVisible();
        *w_++ = c;
    }

    void CloseRun() {
        const size_t at = static_cast<size_t>(w_ - base_);
        if (at > runBegin_) out_.runs.push_back({runBegin_, at, runFormat_});
        runBegin_ = at;
    }

    void EndLine() {
        CloseRun();
        out_.lines.push_back({lineFirstRun_, out_.runs.size()});
        lineFirstRun_ = out_.runs.size();
        lineHasText_ = false;
        pendingBlank_ = false;
    }

    void BlockBreak() {
        if (lineHasText_) EndLine();
        pendingBlank_ = false;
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
        if (!InPre()) {
            skipLineEnd_ = false;
            if (lineHasText_) pendingBlank_ = true;
            return;
        }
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
        if (run > 0 && run < kLongestEntity && nameEnd < end_ && *nameEnd == ';') {
            found = FindEntity(std::string_view(q, run + 1));
            used = run + 1;
        }
        for (size_t n = std::min(run, kLongestLegacy); !found && n >= 2; --n) {
            found = FindEntity(std::string_view(q, n));
            used = n;
        }
        if (!found) {
            PutAscii('&');
            ++p_;
            return;
        }
        PutEntity(found->utf8);
        p_ = q + used;
    }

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
            value = std::min<uint32_t>(value * (hex ? 16 : 10) + v, 0x110000);
            ++q;
        }
        if (q == digits) {
            // No digits: "&#" (and the "x") are text.
            PutAscii('&');
            ++p_;
            return;
        }
        if (q < end_ && *q == ';') ++q;
        ++out_.numericReferences;
        PutCodePoint(NumericReferenceValue(value));
        p_ = q;
    }

    // At a "<" outside the literal text of textarea, xmp and plaintext.
    void LessThan() {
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
        // The attributes, up to the ">" that ends the tag.
        while (q < end_ && *q != '>') {
            const unsigned char c = static_cast<unsigned char>(*q);
            if (IsBlank(c) || c == '/') {
                ++q;
                continue;
            }
            // A name (its first character may be "="), then perhaps "=" and a value.
            ++q;
            while (q < end_ && !IsBlank(static_cast<unsigned char>(*q)) && *q != '/' && *q != '>' &&
                   *q != '=')
                ++q;
            while (q < end_ && IsBlank(static_cast<unsigned char>(*q))) ++q;
            if (q >= end_ || *q != '=') continue;
            ++q;
            while (q < end_ && IsBlank(static_cast<unsigned char>(*q))) ++q;
            if (q >= end_) break;
            if (*q == '"' || *q == '\'') {
                const void* close = std::memchr(q + 1, *q, static_cast<size_t>(end_ - q - 1));
                q = close ? static_cast<const char*>(close) + 1 : end_;
            } else {
                while (q < end_ && !IsBlank(static_cast<unsigned char>(*q)) && *q != '>') ++q;
            }
        }
        if (q >= end_) {
            p_ = end_;
            return;
        }
        p_ = q + 1;
        skipLineEnd_ = false;
        if (!tooLong)
            ApplyTag(LookUpTag(std::string_view(name, size)), endTag, std::string_view(name, size));
    }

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
        for (const char* q = p_; q < end_;) {
            const void* hit = std::memchr(q, '<', static_cast<size_t>(end_ - q));
            if (!hit) break;
            const char* lt = static_cast<const char*>(hit);
            const char* n = lt + 2;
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
        enum class State { kData, kEscaped, kDoubleEscaped } state = State::kData;
        for (const char* q = p_; q < end_; ++q) {
            if (*q == '<') {
                if (ScriptTagAt(q, true)) {
                    if (state != State::kDoubleEscaped) return q;
                    state = State::kEscaped;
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

    // Hands the lines made so far to the sink, the line being made as one that goes on.
    void Flush() {
        CloseRun();
        HandOnPart(out_, static_cast<size_t>(w_ - base_), lineHasText_, lineFirstRun_, handedOn_,
                   *sink_);
        base_ = out_.text.data();
        w_ = base_;
        runBegin_ = 0;
        lineFirstRun_ = 0;
    }

    void Finish() {
        if (lineHasText_) EndLine();
        out_.text.resize(static_cast<size_t>(w_ - base_));
        auto& lines = out_.lines;
        size_t first = 0;  // after a part handed on, no line is at the start of the text
        while (!handedOn_ && first < lines.size() && lines[first].firstRun == lines[first].endRun)
            ++first;
        size_t last = lines.size();
        while (last > first && lines[last - 1].firstRun == lines[last - 1].endRun) --last;
        lines.resize(last);
        lines.erase(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(first));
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
    int bold_ = 0, italic_ = 0, underline_ = 0, sub_ = 0, sup_ = 0;
    int pre_ = 0;
    bool lineHasText_ = false;
    bool pendingBlank_ = false;
    bool skipLineEnd_ = false;
};

}  // namespace

void RichText::Clear() {
    text.clear();
    runs.clear();
    lines.clear();
    numericReferences = 0;
    hiddenText = 0;
    joinedLines = 0;
}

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

void OpenHtmlTags(uint8_t format, std::string& out) {
    for (const auto& t : kHtmlTags)
        if (format & t.bit) out += t.open;
}

void CloseHtmlTags(uint8_t format, std::string& out) {
    for (size_t k = std::size(kHtmlTags); k-- > 0;)
        if (format & kHtmlTags[k].bit) out += kHtmlTags[k].close;
}

}  // namespace

std::string RichTextToHtml(const RichText& rich) {
    std::string out;
    out.reserve(rich.text.size() + rich.text.size() / 8);
    for (size_t i = 0; i < rich.lines.size(); ++i) {
        if (i > 0) out += "<br>";
        for (const RichText::Run& run : rich.RunsOf(rich.lines[i])) {
            OpenHtmlTags(run.format, out);
            AppendMarkupEscaped(rich.TextOf(run), out);
            CloseHtmlTags(run.format, out);
        }
    }
    return out;
}

void HtmlInParts::Add(const RichText& part, bool goesOn, std::string& out) {
    for (size_t i = 0; i < part.lines.size(); ++i) {
        const bool joined = i == 0 && goesOn_;
        if (!joined) {
            CloseHeld(out);
            if (lineBefore_) out += "<br>";
        }
        lineBefore_ = true;
        const auto runs = part.RunsOf(part.lines[i]);
        for (size_t k = 0; k < runs.size(); ++k) {
            const RichText::Run& run = runs[k];
            // A run cut by the end of the last part goes on in the same format: one run.
            if (!(joined && k == 0 && held_ && heldFormat_ == run.format)) {
                CloseHeld(out);
                OpenHtmlTags(run.format, out);
            }
            held_ = false;
            AppendMarkupEscaped(part.TextOf(run), out);
            if (goesOn && i + 1 == part.lines.size() && k + 1 == runs.size()) {
                held_ = true;
                heldFormat_ = run.format;
            } else {
                CloseHtmlTags(run.format, out);
            }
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
