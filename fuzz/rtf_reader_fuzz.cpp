// The RTF reader on any bytes: it never fails, the document it gives keeps its shape, and the
// writer gives that document back through the reader unchanged. The merge's conversion of an
// RTF piece (writer, tag table, reader, plain text) runs on it too, and its streamed form
// (reader into the eight-bit writer, tag table, reader into the plain text) gives the same.
#include <cstddef>
#include <cstdint>

#include "convert/rtf_reader.h"
#include "convert/rtf_writer.h"
#include "convert/text_to_html.h"
#include "fuzz_support.h"

namespace dravik {
namespace {

void CheckShape(const RtfDocument& doc) {
    DRAVIK_FUZZ_CHECK(!doc.paragraphs.empty());
    for (const RtfParagraph& p : doc.paragraphs) {
        for (size_t r = 0; r < p.runs.size(); ++r) {
            DRAVIK_FUZZ_CHECK(!p.runs[r].text.empty());
            if (r > 0) DRAVIK_FUZZ_CHECK(p.runs[r].style != p.runs[r - 1].style);
        }
    }
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dravik;
    const RtfDocument doc = ReadRtf(fuzz::Bytes(data, size));
    CheckShape(doc);
    (void)RtfPlainText(doc);

    const std::string rtf = WriteRtf(doc);
    DRAVIK_FUZZ_CHECK(IsRtf(rtf));
    DRAVIK_FUZZ_CHECK(ReadRtf(rtf) == doc);

    const RtfDocument tagged = ReadRtf(ApplyRtfTagTable(rtf));
    CheckShape(tagged);
    const std::string plain = RtfPlainText(tagged);

    std::string streamed;
    RtfWriter writer(streamed, true);
    ReadRtf(fuzz::Bytes(data, size), writer);
    writer.Finish();
    DRAVIK_FUZZ_CHECK(ReadRtf(streamed) == doc);
    std::string streamedPlain;
    RtfPlainTextSink sink(streamedPlain);
    ReadRtf(ApplyRtfTagTable(streamed), sink);
    DRAVIK_FUZZ_CHECK(streamedPlain == plain);
    return 0;
}
