/*
 * Builds the text that replaces a selection: a frame put on or taken off, a reference made into a
 * link, or a tag with a caret offset. The three public functions do not call each other, keep no
 * state and touch no editor, so the caller puts the result in place. Lengths and offsets count
 * bytes, one per character in Windows-1251.
 */
#include "workspace/editing.h"

#include "text/compare.h"

namespace dravik {
namespace {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::string Fram(std::string_view selected, std::string otkr, std::string zakr) {
    if (zakr == "*") {
        // Copied because otkr is overwritten before zakr is built from the same name.
        const std::string given = otkr;
        otkr = "<" + given + ">";
        zakr = "</" + given + ">";
    }
    // Strictly longer than both markers: a bare "<b></b>" (7 against 3 + 4) is framed again, not
    // emptied.
    if (selected.size() > otkr.size() + zakr.size() && StartsWith(selected, otkr, Compare::Text)) {
        std::string_view tail = selected.substr(selected.size() - zakr.size());
        if (Find(tail, zakr, Compare::Text) == 0)
            return std::string(
                selected.substr(otkr.size(), selected.size() - otkr.size() - zakr.size()));
        std::string bare(selected);
        ReplaceAllInPlace(bare, otkr, "", Compare::Text);
        ReplaceAllInPlace(bare, zakr, "", Compare::Text);
        return bare;
    }
    return otkr + std::string(selected) + zakr;
}

std::optional<std::string> BibleLink(std::string_view selected) {
    if (selected.size() < 3) return std::nullopt;
    std::string ref(selected);
    // Colons turn into dots first so that they too get a blank after them; the third step drops
    // the double blank where one already stood. "1 Кор 13:4" ends as "1Кор 13. 4".
    ReplaceAllInPlace(ref, ":", ".");
    ReplaceAllInPlace(ref, ".", ". ");
    ReplaceAllInPlace(ref, "  ", " ");
    // The blank between a book's number and these abbreviations goes (Windows-1251 bytes of
    // " Цар", " Пар", " Кор", " Фес", " Тим").
    for (std::string_view book :
         {"\xD6\xE0\xF0", "\xCF\xE0\xF0", "\xCA\xEE\xF0", "\xD4\xE5\xF1", "\xD2\xE8\xEC"})
        ReplaceAllInPlace(ref, " " + std::string(book), book);
    return "<A Href=\"" + ref + "\">" + std::string(selected) + "</A>";
}

TagInsertion InsertTag(std::string_view answer, std::string_view selected) {
    if (answer.back() == '>') return {"<" + std::string(answer) + std::string(selected), 0};
    std::string_view name = answer;
    std::string attrs;
    // Searched from 1, so that a leading blank does not end the name.
    size_t blank = answer.find(' ', 1);
    if (blank != std::string_view::npos) {
        name = TrimBlanks(answer.substr(0, blank));
        std::string_view rest = TrimBlanks(answer.substr(blank));
        attrs = " " + std::string(rest);
    }
    // For "b" around "word" the text has 11 bytes and the caret goes back 9, to before the first
    // ">".
    std::string text = "<" + std::string(name) + attrs + ">" + std::string(selected) + "</" +
                       std::string(name) + ">";
    // Back over the closing tag and the enclosed text; with text enclosed, one more, to stand
    // before the ">" of the opening tag.
    size_t back = name.size() + 3 + selected.size() + (selected.empty() ? 0 : 1);
    return {std::move(text), back};
}

}  // namespace dravik
