// The encoding of a source found and converted: on any bytes the detection gives an encoding the
// bytes are valid in, or a UTF-8 or UTF-16 that they bear out with a few bad sequences, each as
// a plain reading gives it; a Windows-1251 source is kept byte for byte, a converted one loses no
// character, and the decoders the replace command uses give back the same bytes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "text/codepage.h"
#include "text/encoding.h"

namespace dravik {
namespace {

constexpr const char* kGiven[] = {"utf-8",  "utf-16le", "utf-16be",    "utf-16",
                                  "koi8-r", "cp866",    "windows-1251"};

// The characters a converted text stands for: each byte through the code page, each &#N;
// (decimal, up to U+10FFFF) as that character.
std::u32string Characters(std::string_view text) {
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '#') {
            size_t j = i + 2;
            char32_t n = 0;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9' && n <= 0x10FFFF)
                n = n * 10 + static_cast<char32_t>(text[j++] - '0');
            if (j > i + 2 && j < text.size() && text[j] == ';' && n <= 0x10FFFF) {
                out.push_back(n);
                i = j;
                continue;
            }
        }
        out.push_back(Cp1251ToUnicode(static_cast<unsigned char>(text[i])));
    }
    return out;
}

// The one well-formed UTF-8 sequence at the start of `s`: its length, 0 for none.
size_t WellFormed(std::string_view s) {
    for (size_t n = 1; n <= 4 && n <= s.size(); ++n) {
        const auto c = Utf8ToUnicode(s.substr(0, n));
        if (c && c->size() == 1) return n;
    }
    return 0;
}

// Whether some continuation bytes after `prefix` make a well-formed sequence of it. The bytes
// tried are the ends of every range a continuation byte may have to fall in.
bool Extends(std::string prefix) {
    if (WellFormed(prefix) == prefix.size()) return true;
    if (prefix.size() >= 4) return false;
    for (const char c : {'\x80', '\x8F', '\x90', '\x9F', '\xA0', '\xBF'})
        if (Extends(prefix + c)) return true;
    return false;
}

// UTF-8 read past its bad sequences, plainly: at each place the well-formed sequence there, else
// the longest start of one (at least its one byte) as one U+FFFD.
std::u32string PlainUtf8(std::string_view s, size_t& bad, size_t& multiByte) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        if (const size_t n = WellFormed(s.substr(i))) {
            out += *Utf8ToUnicode(s.substr(i, n));
            if (n > 1) ++multiByte;
            i += n;
            continue;
        }
        size_t k = 1;
        while (k < 3 && i + k < s.size() && Extends(std::string(s.substr(i, k + 1)))) ++k;
        out += U'\uFFFD';
        ++bad;
        i += k;
    }
    return out;
}

// UTF-16 read past its bad units: a lone surrogate and a last odd byte each one U+FFFD.
std::u32string PlainUtf16(std::string_view s, bool bigEndian, size_t& bad) {
    std::vector<char32_t> units;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
        units.push_back(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    std::u32string out;
    for (size_t i = 0; i < units.size(); ++i) {
        const char32_t u = units[i];
        const bool high = u >= 0xD800 && u <= 0xDBFF, low = u >= 0xDC00 && u <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out += 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (high || low) {
            out += U'\uFFFD';
            ++bad;
        } else {
            out += u;
        }
    }
    if (s.size() % 2 != 0) {
        out += U'\uFFFD';
        ++bad;
    }
    return out;
}

bool HasReferenceOrCharset(std::string_view bytes) {
    if (bytes.find('&') != std::string_view::npos) return true;
    std::string lower(bytes);
    for (char& c : lower) c = static_cast<char>(c | 0x20);
    return lower.find("charset") != std::string::npos;
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dravik;
    if (size == 0) return 0;
    const std::string bytes(fuzz::Bytes(data + 1, size - 1));

    if (const auto meta = FindMetaCharset(bytes))
        DRAVIK_FUZZ_CHECK(meta->length > 0 && meta->pos + meta->length <= bytes.size());

    const SourceText found = ToProgramText(bytes);  // never throws without a given name
    const Encoding& e = found.detection.encoding;
    DRAVIK_FUZZ_CHECK(found.convertedAtLoad == !e.IsCp1251());
    if (e.IsCp1251()) {
        DRAVIK_FUZZ_CHECK(found.text == bytes);
    } else if (e.kind == EncodingKind::Utf8 || e.kind == EncodingKind::Utf16LE ||
               e.kind == EncodingKind::Utf16BE) {
        // Read past the bad sequences, as the plain reading reads them.
        size_t bad = 0, multiByte = 0;
        std::u32string plain;
        if (e.kind == EncodingKind::Utf8) {
            plain = PlainUtf8(std::string_view(bytes).substr(e.bom ? 3 : 0), bad, multiByte);
            DRAVIK_FUZZ_CHECK(bad == 0 || multiByte >= kWellFormedPerBad * bad);
        } else {
            plain = PlainUtf16(std::string_view(bytes).substr(e.bom ? 2 : 0),
                               e.kind == EncodingKind::Utf16BE, bad);
        }
        DRAVIK_FUZZ_CHECK(found.bad.count == bad);
        DRAVIK_FUZZ_CHECK(bad == 0 || found.bad.first < bytes.size());
        if (!HasReferenceOrCharset(bytes)) DRAVIK_FUZZ_CHECK(Characters(found.text) == plain);
        const auto decoded = DecodeText(bytes, e);
        DRAVIK_FUZZ_CHECK(decoded.has_value() == (bad == 0));
        if (decoded) DRAVIK_FUZZ_CHECK(*decoded == plain && EncodeText(*decoded, e) == bytes);
    } else {
        const auto decoded = DecodeText(bytes, e);
        DRAVIK_FUZZ_CHECK(decoded.has_value());
        if (!HasReferenceOrCharset(bytes)) DRAVIK_FUZZ_CHECK(Characters(found.text) == *decoded);
        if (e.kind != EncodingKind::CodePage) DRAVIK_FUZZ_CHECK(EncodeText(*decoded, e) == bytes);
    }

    const char* given = kGiven[data[0] % std::size(kGiven)];
    try {
        const SourceText forced = ToProgramText(bytes, given);
        DRAVIK_FUZZ_CHECK(forced.detection.by == FoundBy::Given);
        if (forced.detection.encoding.IsCp1251()) DRAVIK_FUZZ_CHECK(forced.text == bytes);
    } catch (const std::runtime_error&) {
        // Bytes not valid in the named encoding; the one-byte code pages take any byte.
        const std::string_view g = given;
        DRAVIK_FUZZ_CHECK(g != "koi8-r" && g != "cp866" && g != "windows-1251");
    }
    return 0;
}
