// A plain text wrapped at a fixed width (the lines of its paragraphs end where the next word would
// not fit, as a text editor's or a mail program's filling leaves them): its wrapped lines are
// read as the paragraphs they were cut from. Blank lines, indented blocks and lists stay as they
// are.
#pragma once

#include <cstddef>
#include <string_view>

namespace dravik {

// How a text is wrapped. A text that is not (too few lines, or lines of no usual length) has
// width 0, and its lines are read as they stand.
struct LineWrap {
    size_t width = 0;   // the usual long-line length, in characters, its indent included
    size_t indent = 0;  // the blanks before the usual line of the paragraphs
    bool On() const { return width != 0; }
};

// The wrap of a plain Windows-1251 text, found once from `sample` (the beginning of the text, a
// megabyte or so, is enough): the usual long-line length is the length that the longest twentieth
// of its non-blank lines reach, taken only when many lines end just below it and next to none
// above, as a fixed-width wrap leaves them. A "&#N;" counts as one character.
LineWrap FindLineWrap(std::string_view sample);

// The line end after `line` (its text without the line end) is a wrap of `wrap`, `next` being the
// text that follows the line end (at least the next line's first word; more is not looked at):
// - both lines hold text, and the next one stands at the paragraphs' indent; the line too, or
//   deeper when it begins a paragraph (`firstOfParagraph`: after a blank line or at the start);
// - the next line begins no list item ("- ", "* ", "• ", "1. ", "2) ", "a) ", ...) and the line
// does
//   not end in ":" (which brings in a block or a list);
// - the line ends near the usual long-line length: the next line's first word would not have fit
//   on it, or it ends within an eighth of the width and the next line goes on its sentence (it
//   begins with a small letter, a digit or a sign, or the line ends no sentence).
bool IsWrap(const LineWrap& wrap, std::string_view line, std::string_view next,
            bool firstOfParagraph);

// What joins a wrapped line to the next: nothing after a blank or after a hyphen that ends a
// word ("time-" + "consuming"), else one blank.
std::string_view WrapJoint(std::string_view line);

// The joining of a text's wrapped lines as a reader of it goes through the text once, from its
// start: at each line end it says whether the line goes on in the next one.
class WrapJoiner {
  public:
    explicit WrapJoiner(const LineWrap& wrap) : wrap_(wrap) {}
    // At the line end from `lineEnd` to `next` of `text` (which holds the whole text read):
    // false for a line end that stays; for a wrap, true with the joint (WrapJoint) written at `w`
    // (moved behind it) and `next` moved behind the next line's indent. A joint is never longer
    // than the line end it stands for.
    bool Join(std::string_view text, size_t lineEnd, size_t& next, char*& w);

  private:
    LineWrap wrap_;
    size_t lineBegin_ = 0;          // of the line the reader is in
    bool firstOfParagraph_ = true;  // that line follows a blank line or begins the text
};

}  // namespace dravik
