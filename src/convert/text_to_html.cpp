#include "convert/text_to_html.h"

#include "convert/rtf_reader.h"
#include "convert/rtf_writer.h"
#include "text/compare.h"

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
    // 1. Load the file into the engine.
    RtfDocument loaded = LoadRtfFile(path);
    // 2. Read the document back as RTF; 3. the tag table.
    std::string rtf = ApplyRtfTagTable(WriteRtf(loaded));
    // 4. The engine's document becomes that RTF; 5. its plain text.
    RtfDocument converted = ReadRtf(rtf);
    std::string text = RtfPlainText(converted);
    if (engine) *engine = std::move(converted);
    return text;
}

std::string ConvertTextPiece(std::string text) {
    ReplaceAllInPlace(text, "\r\n\r\n", "<p>", Compare::Exact);
    ReplaceAllInPlace(text, "\r\n", "<br>", Compare::Exact);
    return text;
}

}  // namespace dravik
