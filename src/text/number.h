// Numbers typed as text, read the way the program's boxes read them.
#pragma once

#include <string_view>

namespace dravik {

// The number at the start of a text, read the way the status line and the character codes of
// the replace box are read: blanks, tabs and line feeds are skipped wherever they stand (also
// between digits); then an optional sign and a decimal number with optional point and exponent
// ("E" or "e"), or "&H" and hexadecimal digits, or "&O" and octal digits. Reading stops at the
// first character that does not fit; no number reads as 0.
double ReadNumber(std::string_view text);

}  // namespace dravik
