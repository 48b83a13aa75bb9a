#include "convert/text_to_html.h"

#include "convert/rtf_reader.h"
#include "convert/rtf_writer.h"
#include "text/compare.h"
#include "workspace/file_store.h"

namespace dravik {

// In rows 1, 6 and 11 the star is an ordinary asterisk: a group that opens with a switch gets a
// one-character marker in that style's tags instead of tags around its text.
// clang-format off
const RtfTagRow kRtfTagTable[16] = {
    {"{\\i\\",  "{<i>*</i>\\"},   // 1
    {"\\i0 ",   "</i> "},         // 2
    {"\\i0\\",  "</i>\\"},        // 3
    {"\\i ",    "<i> "},          // 4
    {"\\i\\",   "<i>\\"},         // 5
    {"{\\b\\",  "{<b>*</b>\\"},   // 6
    {"\\b0 ",   "</b> "},         // 7
    {"\\b0\\",  "</b>\\"},        // 8
    {"\\b ",    "<b> "},          // 9
    {"\\b\\",   "<b>\\"},         // 10
    {"{\\u\\",  "{<u>*</u>\\"},   // 11
    {"\\u0 ",   "</u> "},         // 12
    {"\\u0\\",  "</u>\\"},        // 13
    {"\\u ",    "<u> "},          // 14
    {"\\u\\",   "<u>\\"},         // 15
    {"\\par ",  "\\par <p>"},     // 16
};
// clang-format on

std::string ApplyRtfTagTable(std::string rtf) {
    for (const RtfTagRow& row : kRtfTagTable)
        ReplaceAllInPlace(rtf, row.find, row.replace, Compare::Exact);
    return rtf;
}

std::string ConvertRtfPiece(const std::filesystem::path& path, RtfDocument* engine) {
    // 1. Load the file into the engine and 2. read the document back as RTF, in one pass: the
    // reader hands each character to the writer, so that no document of the whole file is held
    // beside its bytes. The bytes at 0x80 and above stay bytes (RtfWriter).
    std::string rtf;
    {
        const std::string bytes = ReadText(path);
        // Room for what the writer gives, which is seldom longer than the file: memory not
        // written to is not taken, and a buffer that grows copies itself.
        rtf.reserve(bytes.size() + bytes.size() / 4 + 4096);
        RtfWriter writer(rtf, true);
        if (IsRtf(bytes)) {
            ReadRtf(bytes, writer);
        } else {
            DocumentFromText(bytes, writer);
        }
        writer.Finish();
    }
    // 3. The tag table.
    rtf = ApplyRtfTagTable(std::move(rtf));
    // 4. The engine's document becomes that RTF; 5. its plain text.
    std::string text;
    if (engine) {
        *engine = ReadRtf(rtf);
        text = RtfPlainText(*engine);
    } else {
        text.reserve(rtf.size() + 4096);  // the plain text is never much longer than the RTF
        RtfPlainTextSink plain(text);
        ReadRtf(rtf, plain);
    }
    return text;
}

std::string ConvertTextPiece(std::string text) {
    ReplaceAllInPlace(text, "\r\n\r\n", "<p>", Compare::Exact);
    ReplaceAllInPlace(text, "\r\n", "<br>", Compare::Exact);
    return text;
}

}  // namespace dravik
