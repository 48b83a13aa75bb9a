// RTF files and plain texts as HTML pieces for the merge.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "convert/rtf_document.h"

namespace dravik {

// The sixteen replacements that write <i>, <b>, <u> and <p> into RTF text as ordinary text,
// in order, each over the result of the one before, exact and case-sensitive.
struct RtfTagRow {
    std::string_view find;
    std::string_view replace;
};
extern const RtfTagRow kRtfTagTable[16];

std::string ApplyRtfTagTable(std::string rtf);

// Loads the file into the RTF engine (LoadRtfFile), writes the document back as RTF (WriteRtf),
// applies the tag table, reads the result (ReadRtf) and returns its plain text (RtfPlainText):
// Windows-1251 with the tags as text. When `engine` is given it receives the converted
// document, as the preview is left holding it. Throws FileError when the file cannot be read.
std::string ConvertRtfPiece(const std::filesystem::path& path, RtfDocument* engine = nullptr);

// Every CR LF CR LF becomes "<p>", then every remaining CR LF "<br>".
std::string ConvertTextPiece(std::string text);

}  // namespace dravik
