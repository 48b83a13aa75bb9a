#include "text/encoding.h"

#include <iconv.h>
#include <uchardet.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "text/codepage.h"
#include "text/program_message.h"

namespace dravik {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEBom = "\xFF\xFE";
constexpr std::string_view kUtf16BEBom = "\xFE\xFF";
// Bounds the search for a meta tag; a charset declared further into the text is not found.
constexpr size_t kHeadLimit = size_t{64} * 1024;
constexpr size_t kSampleLimit = kDetectionSample;
// With fewer high bytes than this ImplausibleAs gives no verdict, as the shares it compares would
// mean little.
constexpr size_t kMinHighBytes = 16;

// Calls f for every character; false at the first malformed sequence (overlong forms,
// surrogates and characters above U+10FFFF included).
template <class F>
bool ForEachUtf8(std::string_view s, F&& f) {
    for (size_t i = 0; i < s.size();) {
        const Utf8Char c = NextUtf8(s, i, Utf8Mode::Lenient);
        // By now f has been called for every character before the malformed one, so a caller that
        // collects them must drop its result on false.
        if (c.raw) return false;
        f(c.codePoint);
    }
    return true;
}

// Joins surrogate pairs and calls f once for each character; false for an odd number of bytes or a
// surrogate without its partner. As with ForEachUtf8, f may already have run when false is
// returned.
template <class F>
bool ForEachUtf16(std::string_view s, bool bigEndian, F&& f) {
    if (s.size() % 2 != 0) return false;
    auto unit = [&](size_t i) -> char32_t {
        const unsigned char a = static_cast<unsigned char>(s[i]);
        const unsigned char b = static_cast<unsigned char>(s[i + 1]);
        // The bytes 16 04 are U+0416 when little-endian and U+1604 when big-endian.
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (size_t i = 0; i < s.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            // The size is even, so a unit that starts before the end has both its bytes.
            if (i + 2 >= s.size()) return false;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, in hexadecimal.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            // Passes the low half; the loop's own step passes the high one.
            i += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        f(c);
    }
    return true;
}

// The program's reading of UTF-8 that goes on past bad sequences, a byte at a time so that a
// sequence may cross from one part of a text into the next. Each well-formed sequence is its
// character; each ill-formed one is its maximal subpart (the longest start of a well-formed
// sequence there, else its one byte), read as one U+FFFD, and the byte that showed it
// ill-formed is read again as the start of what follows, as the Unicode standard recommends.
class Utf8Reader {
  public:
    // onChar(c, bytes, at): a character of `bytes` bytes (0 for an ill-formed sequence, then c is
    // U+FFFD) beginning `at` bytes into the text; onAscii(run): a run of ASCII bytes.
    template <class Char, class Ascii>
    void Add(std::string_view s, Char&& onChar, Ascii&& onAscii) {
        constexpr uint64_t kHigh = 0x8080808080808080u;
        const size_t n = s.size();
        size_t i = 0;
        while (i < n) {
            if (needed_ == 0) {
                // ASCII 32 bytes at a time, then 8: most sources are mostly ASCII.
                size_t j = i;
                for (uint64_t w[4]; n - j >= 32; j += 32) {
                    std::memcpy(w, s.data() + j, 32);
                    if (((w[0] | w[1] | w[2] | w[3]) & kHigh) != 0) break;
                }
                for (uint64_t w = 0; n - j >= 8; j += 8) {
                    std::memcpy(&w, s.data() + j, 8);
                    if ((w & kHigh) != 0) break;
                }
                while (j < n && static_cast<unsigned char>(s[j]) < 0x80) ++j;
                if (j > i) onAscii(s.substr(i, j - i));
                i = j;
                if (i == n) break;
                const auto b = static_cast<unsigned char>(s[i]);
                start_ = offset_ + i++;
                if (b >= 0xC2 && b <= 0xDF) {
                    Begin(1, b & 0x1F);
                } else if (b >= 0xE0 && b <= 0xEF) {
                    Begin(2, b & 0x0F);
                    if (b == 0xE0) lower_ = 0xA0;  // no overlong form
                    if (b == 0xED) upper_ = 0x9F;  // no surrogate
                } else if (b >= 0xF0 && b <= 0xF4) {
                    Begin(3, b & 0x07);
                    if (b == 0xF0) lower_ = 0x90;  // no overlong form
                    if (b == 0xF4) upper_ = 0x8F;  // nothing above U+10FFFF
                } else {
                    onChar(kReplacement, 0, start_);
                }
                continue;
            }
            const auto b = static_cast<unsigned char>(s[i]);
            if (b < lower_ || b > upper_) {
                needed_ = 0;  // b is read again
                onChar(kReplacement, 0, start_);
                continue;
            }
            ++i;
            lower_ = 0x80;
            upper_ = 0xBF;
            c_ = (c_ << 6) | (b & 0x3F);
            if (++seen_ == needed_) {
                onChar(c_, needed_ + 1, start_);
                needed_ = 0;
            }
        }
        offset_ += n;
    }
    // The end of the text: a sequence it cuts short is ill-formed.
    template <class Char>
    void Finish(Char&& onChar) {
        if (needed_ != 0) onChar(kReplacement, 0, start_);
        needed_ = 0;
    }

  private:
    static constexpr char32_t kReplacement = 0xFFFD;
    void Begin(int needed, char32_t bits) {
        needed_ = needed;
        seen_ = 0;
        c_ = bits;
        lower_ = 0x80;
        upper_ = 0xBF;
    }
    int needed_ = 0, seen_ = 0;
    unsigned char lower_ = 0x80, upper_ = 0xBF;
    char32_t c_ = 0;
    size_t start_ = 0, offset_ = 0;
};

bool Utf8BorneOut(std::string_view s) {
    const std::string_view parts[] = {s};
    return ReadAsUtf8(parts).borneOut;
}

// What a character of UTF-16 read past bad units is.
enum class Utf16Unit {
    Char,
    LoneSurrogate,  // read as U+FFFD
    OddByte,        // the last byte of an odd length, read as U+FFFD
};

// Every character of UTF-16, a lone surrogate and the last byte of an odd length each one
// U+FFFD: f(c, unit, at), `at` the offset of its first byte in `s`.
template <class F>
void ReadUtf16(std::string_view s, bool bigEndian, F&& f) {
    auto unit = [&](size_t i) -> char32_t {
        const unsigned char a = static_cast<unsigned char>(s[i]);
        const unsigned char b = static_cast<unsigned char>(s[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    const size_t even = s.size() - s.size() % 2;
    for (size_t i = 0; i < even; i += 2) {
        const char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 2 < even) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                f(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), Utf16Unit::Char, i);
                i += 2;
                continue;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF)
            f(char32_t{0xFFFD}, Utf16Unit::LoneSurrogate, i);
        else
            f(c, Utf16Unit::Char, i);
    }
    if (even < s.size()) f(char32_t{0xFFFD}, Utf16Unit::OddByte, even);
}

// A byte order mark of UTF-16 is borne out by the rest unless its lone surrogates are more than
// one to kWellFormedPerBad characters; the last byte of an odd length (a file cut or joined
// carelessly) never stands against it.
bool Utf16BorneOut(std::string_view s, bool bigEndian) {
    size_t chars = 0, lone = 0;
    ReadUtf16(s, bigEndian, [&](char32_t, Utf16Unit u, size_t) {
        if (u == Utf16Unit::Char) ++chars;
        if (u == Utf16Unit::LoneSurrogate) ++lone;
    });
    return lone == 0 || chars >= kWellFormedPerBad * lone;
}

// The reverse of ForEachUtf16 for one character: above U+FFFF, the 20 bits left after subtracting
// 10000 (hexadecimal) are split in two halves of ten, so U+1F600 becomes D83D DE00.
void AppendUtf16(std::string& out, char32_t c, bool bigEndian) {
    auto unit = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    };
    if (c < 0x10000) {
        unit(c);
    } else {
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
}

// The bytes converted by iconv; nullopt when it does not know a name or meets a byte sequence
// it cannot convert.
std::optional<std::string> Iconv(std::string_view in, const std::string& from,
                                 const std::string& to) {
    // iconv_open takes the target first, the opposite of this function's parameters.
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    // iconv_open says "no such conversion" with the pointer value -1.
    if (cd == reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr)
        return std::nullopt;
    // Closes the converter on every way out, the early returns included.
    std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
    std::string out;
    // A first guess that the loop doubles when it proves too small; the 16 keeps the buffer from
    // being empty for an empty input, where doubling would stay at zero.
    out.resize(in.size() + in.size() / 2 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t done = 0;
    for (;;) {
        // Worked out anew on each turn from the offset `done`, because resize may have moved the
        // buffer.
        char* dst = out.data() + done;
        size_t dstLeft = out.size() - done;
        const size_t r = iconv(cd, srcLeft ? &src : nullptr, &srcLeft, &dst, &dstLeft);
        done = out.size() - dstLeft;
        if (r != static_cast<size_t>(-1)) {
            if (srcLeft == 0) break;
            continue;
        }
        // A full output buffer is the one failure to go on from: iconv has already advanced `src`
        // and `srcLeft` past what it converted, so the next call continues there. An invalid
        // sequence or one cut short at the end gives nullopt.
        if (errno != E2BIG) return std::nullopt;
        out.resize(out.size() * 2);
    }
    out.resize(done);
    return out;
}

// Names the program knows itself, lower case, without blanks.
struct KnownName {
    std::string_view name;
    EncodingKind kind;
    std::string_view shown;
};
// Several spellings lead to one shown name, and a name found here is not looked up in iconv. Plain
// "utf-16" counts as little-endian; ToProgramText switches it when the bytes begin with the
// big-endian mark.
constexpr KnownName kKnownNames[] = {
    {"windows-1251", EncodingKind::Cp1251, "Windows-1251"},
    {"cp1251", EncodingKind::Cp1251, "Windows-1251"},
    {"x-cp1251", EncodingKind::Cp1251, "Windows-1251"},
    {"win-1251", EncodingKind::Cp1251, "Windows-1251"},
    {"utf-8", EncodingKind::Utf8, "UTF-8"},
    {"utf8", EncodingKind::Utf8, "UTF-8"},
    {"utf-16", EncodingKind::Utf16LE, "UTF-16LE"},
    {"utf-16le", EncodingKind::Utf16LE, "UTF-16LE"},
    {"utf-16be", EncodingKind::Utf16BE, "UTF-16BE"},
    {"koi8-r", EncodingKind::CodePage, "KOI8-R"},
    {"koi8r", EncodingKind::CodePage, "KOI8-R"},
    {"cp866", EncodingKind::CodePage, "CP866"},
    {"ibm866", EncodingKind::CodePage, "CP866"},
    {"866", EncodingKind::CodePage, "CP866"},
};

// Dropping blanks and folding ASCII capitals makes " UTF-8 " and "utf-8" the same key for
// kKnownNames.
std::string Normalised(std::string_view name) {
    std::string n;
    for (char c : name) {
        if (c == ' ' || c == '\t') continue;
        n.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return n;
}

bool IsValueChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

// Changes no lengths, so a position in the result is also a position in `s`; FindMetaCharset
// relies on that.
std::string AsciiLower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool HasHighBytes(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return (c & 0x80) != 0; });
}

Encoding Utf8Encoding(bool bom) {
    return {EncodingKind::Utf8, "UTF-8", bom};
}

// The meta's claim, when it holds (rule 3 of DetectEncoding).
std::optional<Encoding> MetaEncoding(std::string_view bytes) {
    const auto value = FindMetaCharset(bytes);
    if (!value) return std::nullopt;
    auto named = EncodingNamed(bytes.substr(value->pos, value->length));
    if (!named) return std::nullopt;
    switch (named->kind) {
        case EncodingKind::Cp1251:
            return named;
        case EncodingKind::Utf8:
            if (Utf8BorneOut(bytes)) return named;
            return std::nullopt;
        case EncodingKind::Utf16LE:
        case EncodingKind::Utf16BE:
            return std::nullopt;
        case EncodingKind::CodePage:
            if (!DecodeText(bytes, *named)) return std::nullopt;
            if (DetectorGuess(bytes) == "WINDOWS-1251") return std::nullopt;
            return named;
    }
    return std::nullopt;
}

// The code page of rule 5 that the detector's guess names, "" for any other. Either of the two
// is taken whichever way the Windows-1251 reading failed: box drawing, which both code pages
// hold, can tip a KOI8-R text to look like CP866 read as Windows-1251, and back.
std::string RussianCodePage(const std::string& guess) {
    if (guess == "KOI8-R") return "KOI8-R";
    // Two spellings of one code page; the result is the shown name that kKnownNames uses.
    if (guess == "IBM866" || guess == "CP866") return "CP866";
    return "";
}

// The sample without the bytes from `low` to `high`.
std::string Without(std::string_view bytes, unsigned char low, unsigned char high) {
    std::string kept;
    // Both ends of the range are dropped too. Only the sample is copied, as DetectorGuess reads no
    // further.
    for (unsigned char b : bytes.substr(0, kSampleLimit))
        if (b < low || b > high) kept.push_back(static_cast<char>(b));
    return kept;
}

std::string NotInName(char32_t c, const std::string& encoding) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return std::string("символ ") + code + " не входит в кодировку " + encoding;
}

ProgramMessage NotIn(const Encoding& e) {
    return ProgramMessage("текст файла не в кодировке " + e.name +
                          " (или в ней есть неверные байты)");
}

}  // namespace

Utf8Reading ReadAsUtf8(std::span<const std::string_view> parts) {
    size_t left = 0;
    for (std::string_view part : parts) left += part.size();
    Utf8Reader reader;
    size_t valid = 0, bad = 0;
    auto onChar = [&](char32_t, int bytes, size_t) {
        if (bytes == 0)
            ++bad;
        else if (bytes > 1)
            ++valid;
    };
    auto onAscii = [](std::string_view) {};
    // Looked at in slices, so that a text in a single-byte code page is given up on early.
    constexpr size_t kSlice = size_t{64} * 1024;
    for (std::string_view part : parts) {
        for (size_t at = 0; at < part.size(); at += kSlice) {
            const std::string_view slice = part.substr(at, kSlice);
            reader.Add(slice, onChar, onAscii);
            left -= slice.size();
            // A well-formed sequence still to come takes two bytes at least, the one begun
            // counted among them.
            if (bad > 0 && valid + (left + 4) / 2 < kWellFormedPerBad * bad) return {true, false};
        }
    }
    reader.Finish(onChar);
    return {valid + bad > 0, bad == 0 || valid >= kWellFormedPerBad * bad};
}

// Reads the sample as Windows-1251 and names the code page it resembles if that reading looks
// unlike Russian text; "" when it looks plausible or has too few high bytes. Ordinary Russian text
// there is mostly small letters, E0 to FF. The answer is a suspicion from byte counts alone, which
// DetectEncoding uses only to decide whether to ask the detector.
std::string ImplausibleAs(std::string_view bytes) {
    std::array<size_t, 256> count{};
    for (unsigned char b : bytes.substr(0, kSampleLimit)) ++count[b];
    size_t letters = 0, capitals = 0, symbols = 0;
    for (int b = 0x80; b < 0xC0; ++b) symbols += count[b];
    for (int b = 0xC0; b < 0xE0; ++b) capitals += count[b];
    for (int b = 0xC0; b < 0x100; ++b) letters += count[b];
    const size_t high = symbols + letters;
    if (high < kMinHighBytes) return "";
    // CP866 keeps its capitals and the first half of its small letters below C0, where
    // Windows-1251 has mostly signs. Of 20 high bytes, 11 below C0 are enough (22 > 20) and 10 are
    // not.
    if (symbols * 2 > high) return "CP866";
    // KOI8-R has its small letters at C0 to DF, the place of the Windows-1251 capitals. A
    // Windows-1251 text written all in capitals ends up here as well, so this result needs
    // confirming.
    if (capitals * 2 > letters) return "KOI8-R";
    return "";
}

// The answer is "" alike when the detector cannot be created, refuses the data or has no guess, so
// callers treat all three as not knowing.
std::string DetectorGuess(std::string_view bytes) {
    uchardet_t ud = uchardet_new();
    if (!ud) return "";
    const std::string_view sample = bytes.substr(0, kSampleLimit);
    std::string guess;
    if (uchardet_handle_data(ud, sample.data(), sample.size()) == 0) {
        // The detector must be told that the data has ended before it is asked for its result.
        uchardet_data_end(ud);
        // Copied into `guess` at once, because the name belongs to the detector, which is deleted
        // below.
        if (const char* name = uchardet_get_charset(ud)) guess = name;
    }
    uchardet_delete(ud);
    // Capitals throughout, as the callers compare with fixed spellings such as "WINDOWS-1251".
    for (char& c : guess)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return guess;
}

Detection DetectEncoding(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Bom) && Utf8BorneOut(bytes.substr(3)))
        return {Utf8Encoding(true), FoundBy::Bom};
    if (bytes.starts_with(kUtf16LEBom) && Utf16BorneOut(bytes.substr(2), false))
        return {{EncodingKind::Utf16LE, "UTF-16LE", true}, FoundBy::Bom};
    if (bytes.starts_with(kUtf16BEBom) && Utf16BorneOut(bytes.substr(2), true))
        return {{EncodingKind::Utf16BE, "UTF-16BE", true}, FoundBy::Bom};
    if (!HasHighBytes(bytes)) return {};
    if (auto meta = MetaEncoding(bytes)) return {*meta, FoundBy::Meta};
    if (Utf8BorneOut(bytes)) return {Utf8Encoding(false), FoundBy::Utf8};
    if (!ImplausibleAs(bytes).empty()) {
        std::string named = RussianCodePage(DetectorGuess(bytes));
        // Box drawing misleads the detector: asked again on the letters alone, without the
        // bytes that are box drawing in the code page it is asked about.
        if (named.empty() && DetectorGuess(Without(bytes, 0xB0, 0xDF)) == "IBM866") named = "CP866";
        if (named.empty() && DetectorGuess(Without(bytes, 0x80, 0xBF)) == "KOI8-R")
            named = "KOI8-R";
        if (!named.empty()) {
            Encoding e{EncodingKind::CodePage, named, false};
            if (DecodeText(bytes, e)) return {e, FoundBy::Detector};
        }
    }
    return {};
}

std::optional<Encoding> EncodingNamed(std::string_view name) {
    const std::string n = Normalised(name);
    // iconv reads a slash as the start of options such as //TRANSLIT, which change how it
    // converts, so a name that contains one is refused.
    if (n.empty() || n.find('/') != std::string::npos) return std::nullopt;
    for (const KnownName& k : kKnownNames)
        if (k.name == n) return Encoding{k.kind, std::string(k.shown), false};
    // Opened only to learn whether iconv knows the name, and closed again at once.
    iconv_t cd = iconv_open("UTF-8", n.c_str());
    // iconv_open says "no such conversion" with the pointer value -1.
    if (cd == reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr)
        return std::nullopt;
    iconv_close(cd);
    // This spelling is what messages show and also what DecodeText and EncodeText pass to iconv.
    std::string shown = n;
    for (char& c : shown)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return Encoding{EncodingKind::CodePage, shown, false};
}

// Finds the charset value in the first meta tag that has one and returns its place in `text`, not
// a copy, so that ToProgramText can overwrite it. In a text that begins with <meta
// charset="utf-8"> the place is position 15, length 5.
std::optional<CharsetValue> FindMetaCharset(std::string_view text) {
    std::string head = AsciiLower(text.substr(0, kHeadLimit));
    // npos is the largest size_t, so the minimum is whichever tag comes first, or npos when
    // neither is there.
    const size_t body = std::min(head.find("<body"), head.find("</head"));
    if (body != std::string::npos) head.resize(body);
    for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
        // A tag without its closing bracket runs to the end of the searched head.
        const size_t end = std::min(head.find('>', at), head.size());
        const std::string_view tag = std::string_view(head).substr(at, end - at);
        // Tries each "charset" in the tag: one not followed by an equals sign, or with an empty
        // value, does not hide a later one.
        for (size_t c = tag.find("charset"); c != std::string_view::npos;
             c = tag.find("charset", c + 7)) {
            size_t p = c + 7;
            while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\t')) ++p;
            if (p >= tag.size() || tag[p] != '=') continue;
            ++p;
            while (p < tag.size() &&
                   (tag[p] == ' ' || tag[p] == '\t' || tag[p] == '"' || tag[p] == '\''))
                ++p;
            size_t q = p;
            while (q < tag.size() && IsValueChar(tag[q])) ++q;
            // `p` counts from the tag's start; adding `at` turns it into a position in the text.
            if (q > p) return CharsetValue{at + p, q - p};
        }
    }
    return std::nullopt;
}

std::optional<std::u32string> DecodeText(std::string_view bytes, const Encoding& encoding) {
    std::u32string out;
    auto push = [&out](char32_t c) { out.push_back(c); };
    switch (encoding.kind) {
        case EncodingKind::Cp1251:
            for (unsigned char b : bytes) out.push_back(Cp1251ToUnicode(b));
            return out;
        case EncodingKind::Utf8:
            // The mark is not part of the text, so it is skipped whether or not `encoding` says
            // there is one.
            if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(3);
            if (!ForEachUtf8(bytes, push)) return std::nullopt;
            return out;
        case EncodingKind::Utf16LE:
        case EncodingKind::Utf16BE: {
            const bool be = encoding.kind == EncodingKind::Utf16BE;
            if (bytes.starts_with(be ? kUtf16BEBom : kUtf16LEBom)) bytes.remove_prefix(2);
            if (!ForEachUtf16(bytes, be, push)) return std::nullopt;
            return out;
        }
        case EncodingKind::CodePage: {
            const auto utf8 = Iconv(bytes, encoding.name, "UTF-8");
            if (!utf8) return std::nullopt;
            return Utf8ToUnicode(*utf8);
        }
    }
    return std::nullopt;
}

// Unlike ToCp1251WithReferences, this replaces nothing: a character the encoding lacks ends the
// call with an EncodingError that carries it, and the output built so far is lost.
std::string EncodeText(std::u32string_view text, const Encoding& encoding) {
    std::string out;
    switch (encoding.kind) {
        case EncodingKind::Cp1251:
            for (char32_t c : text) {
                const int b = UnicodeToCp1251(c);
                if (b < 0) throw EncodingError(NotInName(c, "Windows-1251"), c);
                out.push_back(static_cast<char>(b));
            }
            return out;
        case EncodingKind::Utf8:
            if (encoding.bom) out += kUtf8Bom;
            for (char32_t c : text) AppendUtf8(out, c);
            return out;
        case EncodingKind::Utf16LE:
        case EncodingKind::Utf16BE: {
            const bool be = encoding.kind == EncodingKind::Utf16BE;
            if (encoding.bom) out += be ? kUtf16BEBom : kUtf16LEBom;
            for (char32_t c : text) AppendUtf16(out, c, be);
            return out;
        }
        case EncodingKind::CodePage: {
            // One character at a time where iconv refuses, so that the error names it.
            if (auto all = Iconv(UnicodeToUtf8(text), "UTF-8", encoding.name)) return *all;
            // Runs only after the whole text was refused, since it opens a converter for every
            // character. The first character refused on its own is the one reported.
            for (char32_t c : text)
                if (!Iconv(UnicodeToUtf8(std::u32string(1, c)), "UTF-8", encoding.name))
                    throw EncodingError(NotInName(c, encoding.name), c);
            // Reached when each character converts alone but the text as a whole does not; the
            // code point 0 says that no single character is to blame.
            throw EncodingError("текст не переводится в кодировку " + encoding.name, 0);
        }
    }
    return out;
}

std::optional<std::u32string> Utf8ToUnicode(std::string_view utf8) {
    std::u32string out;
    // A character takes at least one byte, so the byte count is an upper bound for the result.
    out.reserve(utf8.size());
    if (!ForEachUtf8(utf8, [&out](char32_t c) { out.push_back(c); })) return std::nullopt;
    return out;
}

std::string UnicodeToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) AppendUtf8(out, c);
    return out;
}

// Maps one character to one character by a binary search, so the table must stay sorted by its
// first members. A character not listed there is returned as it is.
char32_t FoldCase(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> kFold[] = {
#include "text/case_folding_table.inc"
    };
    // Characters before the capital A have no case, and digits, blanks and most punctuation skip
    // the search this way.
    if (c < 0x41) return c;
    const auto* end = std::end(kFold);
    const auto* it = std::lower_bound(std::begin(kFold), end, c,
                                      [](const auto& p, char32_t v) { return p.first < v; });
    return it != end && it->first == c ? it->second : c;
}

std::string ToCp1251WithReferences(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) AppendCp1251(out, c);
    return out;
}

SourceText ToProgramText(std::string bytes, std::string_view given) {
    SourceText source;
    if (given.empty()) {
        source.detection = DetectEncoding(bytes);
    } else {
        auto named = EncodingNamed(given);
        if (!named) throw ProgramMessage("неизвестная кодировка: " + std::string(given));
        if (named->kind == EncodingKind::Utf16LE && bytes.starts_with(kUtf16BEBom))
            named = Encoding{EncodingKind::Utf16BE, "UTF-16BE", false};
        named->bom = (named->kind == EncodingKind::Utf8 && bytes.starts_with(kUtf8Bom)) ||
                     (named->kind == EncodingKind::Utf16LE && bytes.starts_with(kUtf16LEBom)) ||
                     (named->kind == EncodingKind::Utf16BE && bytes.starts_with(kUtf16BEBom));
        source.detection = {*named, FoundBy::Given};
    }
    const Encoding& e = source.detection.encoding;
    if (e.IsCp1251()) {
        source.text = std::move(bytes);
        return source;
    }

    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    auto append = [&out](char32_t c) { AppendCp1251(out, c); };
    // A bad sequence is one U+FFFD, "&#65533;" in the text, counted.
    BadSequences& bad = source.bad;
    auto note = [&bad](size_t at) {
        if (bad.count++ == 0) bad.first = at;
    };
    bool ok = false;
    std::string_view in = bytes;
    switch (e.kind) {
        case EncodingKind::Utf8: {
            const size_t base = in.starts_with(kUtf8Bom) ? 3 : 0;
            in.remove_prefix(base);
            auto onChar = [&](char32_t c, int length, size_t at) {
                if (length == 0) note(base + at);
                append(c);
            };
            Utf8Reader reader;
            reader.Add(in, onChar, [&out](std::string_view run) { out.append(run); });
            reader.Finish(onChar);
            ok = true;
            break;
        }
        case EncodingKind::Utf16LE:
        case EncodingKind::Utf16BE: {
            const bool be = e.kind == EncodingKind::Utf16BE;
            const size_t base = in.starts_with(be ? kUtf16BEBom : kUtf16LEBom) ? 2 : 0;
            in.remove_prefix(base);
            ReadUtf16(in, be, [&](char32_t c, Utf16Unit u, size_t at) {
                if (u != Utf16Unit::Char) note(base + at);
                append(c);
            });
            ok = true;
            break;
        }
        case EncodingKind::CodePage:
            if (auto utf8 = Iconv(in, e.name, "UTF-8")) ok = ForEachUtf8(*utf8, append);
            break;
        case EncodingKind::Cp1251:
            break;
    }
    // A named encoding must hold throughout: the user is told, not guessed for.
    if (!ok || (source.detection.by == FoundBy::Given && bad.count > 0)) throw NotIn(e);
    std::string().swap(bytes);
    if (auto value = FindMetaCharset(out)) out.replace(value->pos, value->length, "windows-1251");
    source.text = std::move(out);
    source.convertedAtLoad = true;
    return source;
}

}  // namespace dravik
