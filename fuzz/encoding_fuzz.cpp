// The encoding of a source found and converted: on any bytes the detection gives an encoding the
// bytes are valid in, a Windows-1251 source is kept byte for byte, a converted one loses no
// character, and the decoders the replace command uses give back the same bytes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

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
