// The encodings a source may come in, how the program finds which one a source is in, and the
// conversion of such a source into the program's Windows-1251 text.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dravik {

enum class EncodingKind {
    Cp1251,    // the program's own code page: taken byte for byte
    Utf8,      // decoded by the program, strictly
    Utf16LE,   // the same
    Utf16BE,   // the same
    CodePage,  // any other, through the system's iconv by its name
};

struct Encoding {
    EncodingKind kind = EncodingKind::Cp1251;
    std::string name = "Windows-1251";  // as shown to the user; for CodePage iconv's name of it
    bool bom = false;                   // the bytes begin with a byte order mark

    bool IsCp1251() const { return kind == EncodingKind::Cp1251; }
};

// What told the program the encoding.
enum class FoundBy {
    Default,   // nothing else held: Windows-1251
    Bom,       // a byte order mark
    Meta,      // the charset of an HTML <meta> in the head
    Utf8,      // UTF-8 that holds bytes above 0x7F, borne out (Utf8Reading)
    Detector,  // the Windows-1251 reading is implausible and the detector names a code page
    Given,     // the user named it
};

struct Detection {
    Encoding encoding;
    FoundBy by = FoundBy::Default;
};

// How many well-formed sequences of more than one byte a UTF-8 text must hold for each
// ill-formed one to be read as UTF-8 all the same, each ill-formed sequence one U+FFFD (and how
// many characters UTF-16 after its mark to each lone surrogate): a real dictionary cut or joined
// carelessly keeps a few bad sequences among its millions of letters, while a text in a
// single-byte code page holds ill-formed sequences in nearly every word.
inline constexpr size_t kWellFormedPerBad = 1000;

// What a look at a text as UTF-8 found, over its parts in order as if they were joined.
struct Utf8Reading {
    bool highBytes = false;  // a byte above 0x7F
    bool borneOut = false;   // no ill-formed sequence, or kWellFormedPerBad good ones to each
};
// The look stops once no rest could bear the text out.
Utf8Reading ReadAsUtf8(std::span<const std::string_view> parts);

// The rules, in their order:
// 1. a byte order mark of UTF-8, UTF-16LE or UTF-16BE, when the rest bears it out: UTF-8 as
//    ReadAsUtf8 bears it out; UTF-16 when it has no lone surrogate or kWellFormedPerBad characters
//    to each (a last byte of an odd length is one U+FFFD and never stands against the mark);
// 2. text of ASCII bytes only is Windows-1251 (there is nothing to convert);
// 3. the charset of the first <meta> of the head that has one: Windows-1251 as it says; UTF-8
//    when ReadAsUtf8 bears it out; another code page when iconv knows it, the bytes are valid
//    in it and the detector does not take the text for Windows-1251 (a Russian text mislabelled
//    as a Latin code page stays Windows-1251); a UTF-16 charset in a head readable as ASCII, or
//    a name nothing knows, is passed over;
// 4. UTF-8 as ReadAsUtf8 bears it out;
// 5. KOI8-R or CP866 when the text read as Windows-1251 is implausible (ImplausibleAs) and the
//    detector names one of these two code pages;
// 6. else Windows-1251.
Detection DetectEncoding(std::string_view bytes);

// How far ImplausibleAs and DetectorGuess read.
inline constexpr size_t kDetectionSample = size_t{1024} * 1024;

// The code page that the Windows-1251 reading of `bytes` suggests instead: "KOI8-R" when more
// than half of the Cyrillic letters come out as capitals, "CP866" when more than half of the
// bytes above 0x7F come out as symbols (0x80-0xBF), "" when the reading is plausible or there
// are fewer than 16 bytes above 0x7F to judge by.
std::string ImplausibleAs(std::string_view bytes);

// The detector's name of the bytes' encoding (uchardet's, "KOI8-R", "IBM866", "WINDOWS-1251",
// ...), "" when it has none. It reads the first MiB.
std::string DetectorGuess(std::string_view bytes);

// The encoding that `name` names (case and blanks ignored; windows-1251, cp1251, utf-8,
// utf-16le, utf-16be, utf-16 (little endian unless a BOM says otherwise), koi8-r, cp866, ibm866,
// and any other name iconv knows), nullopt when nothing knows it.
std::optional<Encoding> EncodingNamed(std::string_view name);

// Where the charset value of the head's first <meta> that declares one lies: both
// <meta charset="x"> and <meta http-equiv=... content="text/html; charset=x">. The head is the
// text before the first "<body" or "</head", within the first 64 KiB.
struct CharsetValue {
    size_t pos = 0;
    size_t length = 0;
};
std::optional<CharsetValue> FindMetaCharset(std::string_view text);

// Every character of `bytes` in `encoding` as UTF-32, a leading BOM of it dropped; nullopt when
// the bytes are not valid in it (a malformed sequence, a lone surrogate, a byte the code page
// leaves undefined).
std::optional<std::u32string> DecodeText(std::string_view bytes, const Encoding& encoding);
// The characters in `encoding`, with its BOM first when encoding.bom. Throws EncodingError for a
// character the encoding cannot hold.
std::string EncodeText(std::u32string_view text, const Encoding& encoding);

// UTF-8 of the command line and of the program's messages.
std::optional<std::u32string> Utf8ToUnicode(std::string_view utf8);
std::string UnicodeToUtf8(std::u32string_view text);

// Unicode's simple case folding (one character to one character).
char32_t FoldCase(char32_t c);

// The byte sequences of a source that are not valid in the encoding it was read in (UTF-8 or
// UTF-16), each read as one U+FFFD: an ill-formed UTF-8 sequence, a lone surrogate, the last
// byte of a UTF-16 text of odd length.
struct BadSequences {
    size_t count = 0;
    size_t first = 0;  // the byte offset in the file of the first one, counted from 0
};

// A source as the program works on it.
struct SourceText {
    std::string text;     // Windows-1251
    Detection detection;  // the encoding the bytes were in and what told it
    // The text is not the source's bytes: it was converted from another encoding.
    bool convertedAtLoad = false;
    BadSequences bad;  // each is "&#65533;" in the text
};

// The source's bytes as Windows-1251 text. Windows-1251 bytes are kept as they are. Bytes in
// another encoding are converted: every character the code page lacks becomes the numeric
// character reference &#N; (decimal), U+FFFD of a bad sequence of a detected encoding too
// ("&#65533;"), and the charset of the head's <meta> becomes windows-1251. `given` (a name for
// EncodingNamed) overrides the detection; an unknown name, or bytes that are not all valid in
// the encoding it names, throw std::runtime_error (Russian).
SourceText ToProgramText(std::string bytes, std::string_view given = {});

// The characters as Windows-1251, &#N; for each one the code page lacks.
std::string ToCp1251WithReferences(std::u32string_view text);

}  // namespace dravik
