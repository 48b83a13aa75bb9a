// Serialising an RtfDocument as RTF.
#pragma once

#include <string>
#include <vector>

#include "convert/rtf_document.h"

namespace dravik {

// The document as RTF, 7-bit, on one line, in the spelling that the merge's tag table expects:
//
// - \ansicpg1251 and one font \f0 with \fcharset204; a character of Windows-1251 outside
//   printable ASCII, and every backslash and brace, is written as \'hh; any other character as
//   \uN? (\uc1), so that ReadRtf gives the document back unchanged.
// - Style switches \b \b0, \i \i0, \ul \ulnone are written without a delimiting space, each
//   followed directly by the neutral control word \f0 (the one font), which takes a space only
//   when text follows: "\b\f0 word\b0\f0 ". So every switch is followed by a backslash that is
//   not another switch's, whatever the order of the table's rows. Switches nest (a style ends
//   before the ones opened after it, which are opened again), every style ends at the end of
//   its paragraph, and no group ever opens with a switch.
// - A paragraph end is \par followed by a space when another paragraph follows; the empty last
//   paragraph of a document whose text ends with a paragraph mark gives \par and the closing
//   brace.
// - A tab is \tab, a line break \line, each with its space.
std::string WriteRtf(const RtfDocument& doc);

// The writer as a sink: the RTF of what a reader gives, appended to `out` as it comes, the same
// bytes as WriteRtf of the whole document once Finish has been called. With `eightBit`, a
// character of Windows-1251 at 0x80 and above is written as its byte itself instead of \'hh:
// the reader takes the byte in the code page of the font, so the document read back is the
// same, and the tag table finds the same switches (its rows hold no such byte, and no
// backslash that could begin or end one of them is left out), at a quarter of the length.
class RtfWriter : public RtfSink {
  public:
    explicit RtfWriter(std::string& out, bool eightBit = false);
    void Text(char32_t c, RtfStyle style) override;
    void EndParagraph() override;
    // The end of the document; nothing may be given after it.
    void Finish();

  private:
    std::string& out_;
    bool eightBit_;
    std::vector<unsigned char> open_;  // the switches in the order they were turned on
    bool inRun_ = false;               // the paragraph has text, the last in style_
    RtfStyle style_;
    bool parPending_ = false;  // a paragraph ended; its \par waits to know whether text follows
};

}  // namespace dravik
