// Where the text of an article's heading and of its body begin when a marker ends inside a tag,
// and the heading's blanks as a browser shows them: the Unicode road reads the source as a
// browser does, so that a heading is the words themselves.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dravik {

// Where the tag that `marker` leaves open begins in it: its last "<" when no ">" stands behind
// it and the "<" begins a tag (a letter, "/", "!" or "?" follows it; for a "<" at the marker's
// end, `next` is the character after the marker in the text, 0 at its end). npos when the
// marker leaves no tag open. With the start marker `<dt id="term-` the text behind it is the
// rest of a <dt> tag, so the heading begins at that "<" and the tag's attributes go with the
// markup (`abstract-base-class">abstract base class` shows "abstract base class").
size_t OpenTagStart(std::string_view marker, char next);

// Where the HTML of a heading begins in `text`: at the tag its start marker (at `p`, `startSize`
// bytes long) leaves open, or behind the marker. `headingEnd` is where the end marker stands. A
// tag that the end marker itself closes (the marked text holds no ">": an attribute's value
// marked as the heading) keeps the marked text as the heading.
size_t HeadingHtmlBegin(std::string_view text, size_t p, size_t startSize, size_t headingEnd);

// Where the HTML of a body begins in `text`: at the tag its heading's end marker (at `q`,
// `endSize` bytes long) leaves open, or behind the marker.
size_t BodyHtmlBegin(std::string_view text, size_t q, size_t endSize);

// Every run of blanks (spaces) one blank, as a browser shows the blanks of a heading whose
// lines were joined.
void CollapseBlanks(std::string& line);

}  // namespace dravik
