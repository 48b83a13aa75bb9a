// Serialising an RtfDocument as RTF.
#pragma once

#include <string>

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

}  // namespace dravik
