// Reading RTF as written by word processors into an RtfDocument, and the document's plain text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "convert/rtf_document.h"

namespace dravik {

// Groups nested deeper than this end the reading: what was read before stays in the document.
inline constexpr size_t kRtfMaxDepth = 1000;

// True when the bytes begin with "{\rtf", the mark of an RTF document.
bool IsRtf(std::string_view bytes);

// The text and the bold, italic and underline styles of an RTF document. Never fails and takes
// time linear in the input: malformed or truncated input gives what could be read up to the
// fault. Text outside the outermost group is ignored.
RtfDocument ReadRtf(std::string_view rtf);
// The same document given to `sink` as it is read.
void ReadRtf(std::string_view rtf, RtfSink& sink);

// A Windows-1251 plain text as a document: a paragraph for every CR LF, every other byte kept,
// so that RtfPlainText gives the text back exactly.
RtfDocument DocumentFromText(std::string_view cp1251);
void DocumentFromText(std::string_view cp1251, RtfSink& sink);

// Loads a file into the engine as the preview shows it: an RTF document formatted, any other
// file as plain text. Throws FileError when the file cannot be read.
RtfDocument LoadRtfFile(const std::filesystem::path& path);

// The document as Windows-1251 text: paragraphs end in CR LF (the last has none), a line break
// is CR LF, and a character that the code page cannot hold becomes &#N; (N its decimal code
// point), so that merged HTML loses nothing.
std::string RtfPlainText(const RtfDocument& doc);

// RtfPlainText as a sink: appends the plain text of what it is given to `out`.
class RtfPlainTextSink : public RtfSink {
  public:
    explicit RtfPlainTextSink(std::string& out) : out_(out) {}
    void Text(char32_t c, RtfStyle style) override;
    void EndParagraph() override { out_ += "\r\n"; }

  private:
    std::string& out_;
};

}  // namespace dravik
