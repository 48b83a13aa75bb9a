// A rich-text document as the RTF reader gives it and the RTF writer takes it: paragraphs of runs,
// each run one stretch of text with one set of the three character styles the merge cares about.
//
// The text is Unicode (UTF-32) inside the document, whatever code page the RTF file used; it
// becomes Windows-1251 only in the plain-text reading (RtfPlainText), where a character the code
// page cannot hold is written as the HTML reference &#N;.
#pragma once

#include <string>
#include <vector>

namespace dravik {

// A line break inside a paragraph (\line); the plain-text reading gives CR LF for it.
inline constexpr char32_t kRtfLineBreak = U'\u2028';

struct RtfStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const RtfStyle&) const = default;
};

struct RtfRun {
    std::u32string text;  // never empty in a document the reader made
    RtfStyle style;
    bool operator==(const RtfRun&) const = default;
};

struct RtfParagraph {
    std::vector<RtfRun> runs;  // neighbouring runs differ in style
    bool operator==(const RtfParagraph&) const = default;
};

// Paragraphs in order; the reader always gives at least one. Every paragraph but the last ended
// with a paragraph mark: a file whose text ends with \par has an empty last paragraph.
struct RtfDocument {
    std::vector<RtfParagraph> paragraphs = std::vector<RtfParagraph>(1);
    bool operator==(const RtfDocument&) const = default;

    // Adds text in the given style to the last paragraph, joining it to a last run of that style.
    void Append(std::u32string_view text, RtfStyle style);
    void Append(char32_t c, RtfStyle style) { Append(std::u32string_view(&c, 1), style); }
    void EndParagraph() { paragraphs.emplace_back(); }
};

// What reads a document character by character, as the reader finds them, without holding the
// whole document: the merge's conversion goes from reader to writer to plain text this way.
// The calls give exactly the document the reader would have made.
class RtfSink {
  public:
    virtual ~RtfSink() = default;
    virtual void Text(char32_t c, RtfStyle style) = 0;
    virtual void EndParagraph() = 0;
};

}  // namespace dravik
