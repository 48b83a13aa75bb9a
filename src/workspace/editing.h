// What the editing keys and the marker commands of the source view put in place of the
// selection. Texts are Windows-1251.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// The selection framed by `otkr` and `zakr`; with `zakr` "*", `otkr` is a bare tag name and the
// frame is "<otkr>" ... "</otkr>". A selection that already carries the frame loses it: one that
// begins with the opening text and ends with the closing text becomes the text between them, one
// that only begins with the opening text loses every occurrence of both (case ignored).
std::string Fram(std::string_view selected, std::string otkr, std::string zakr);

// A selected Bible reference such as "1 Кор 13:4" as a link to itself; nothing for fewer than
// three characters.
std::optional<std::string> BibleLink(std::string_view selected);

// The tag asked for after a typed "<": what replaces the selection and how far the caret then
// moves back from the end of the new text.
struct TagInsertion {
    std::string text;
    size_t caretBack = 0;
};
// `answer` is the input box's answer, not empty.
TagInsertion InsertTag(std::string_view answer, std::string_view selected);

}  // namespace dravik
