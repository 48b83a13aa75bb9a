// The RTF writer on documents made from the input, any character of Unicode in any style:
// the reader gives each of them back unchanged. And a plain text read as a document (as the
// merge's preview reads a file that is not RTF) gives its bytes back exactly.
#include <cstddef>
#include <cstdint>

#include "convert/rtf_reader.h"
#include "convert/rtf_writer.h"
#include "fuzz_support.h"
#include "text/codepage.h"

namespace dravik {
namespace {

// Bytes 0xF0-0xFF steer: 0xFF ends a paragraph, 0xFE sets the style from the next byte's low
// three bits, 0xFD takes the next three bytes as a code point. Any other byte is a character
// of Windows-1251.
RtfDocument MakeDocument(std::string_view in) {
    RtfDocument doc;
    RtfStyle style;
    for (size_t i = 0; i < in.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(in[i]);
        if (b == 0xFF) {
            doc.EndParagraph();
        } else if (b == 0xFE && i + 1 < in.size()) {
            const unsigned bits = static_cast<unsigned char>(in[++i]);
            style = {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
        } else if (b == 0xFD && i + 3 < in.size()) {
            char32_t c = 0;
            for (int k = 0; k < 3; ++k) c = c << 8 | static_cast<unsigned char>(in[++i]);
            c %= 0x110000;
            // Surrogates are halves of characters, not characters: no document holds one.
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            doc.Append(c, style);
        } else {
            doc.Append(Cp1251ToUnicode(b), style);
        }
    }
    return doc;
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dravik;
    const RtfDocument doc = MakeDocument(fuzz::Bytes(data, size));
    const std::string rtf = WriteRtf(doc);
    for (char c : rtf) DRAVIK_FUZZ_CHECK(c > 0 && c != '\r' && c != '\n');
    DRAVIK_FUZZ_CHECK(ReadRtf(rtf) == doc);

    const std::string_view text = fuzz::Bytes(data, size);
    const RtfDocument plain = DocumentFromText(text);
    DRAVIK_FUZZ_CHECK(RtfPlainText(plain) == text);
    DRAVIK_FUZZ_CHECK(ReadRtf(WriteRtf(plain)) == plain);
    return 0;
}
