// Links written in the forms of the outputs whose articles are marked-up text: a DSL's
// [ref]HEADING[/ref] and [url]ADDRESS[/url], a dictd database's {HEADING}. A link's text that
// is what the link form shows (the heading, the address; letter case aside) is written once, in
// that form; other text is kept and the form follows it: "text ([ref]HEADING[/ref])". A link to
// its own article goes with its text; a link to no article (or to a file) is its text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "convert/html_text.h"

namespace dravik {

// Adds a text to the end of `out`, escaped as the output needs.
using AppendLinkText = std::function<void(std::string_view utf8, std::string& out)>;

// For a run of `line` (of `rich`) that is the text of a link the DSL writes as a link or drops:
// true, and at its link's first run on the line the link in DSL form added to `out` (its text
// escaped by `escape`; the blanks that end the text stand behind the link). False for any other
// run, which the caller writes as text.
bool AppendDslLink(const RichText& rich, const RichText::Line& line, const RichText::Run& run,
                   const AppendLinkText& escape, std::string& out);

// RichTextToPlain with the links to articles as dictd's "{HEADING}" (the text before it when
// it is not the heading) and the text of a link to its own article left out.
std::string RichTextToPlainWithLinks(const RichText& rich);

// The lines that held nothing but the text of links to their own article (permalinks such as
// "¶", which every writer drops) and blanks go, so that no article begins, ends or goes on with
// a line the reader shows empty; the lines of the rest and their pictures stay as they were.
void DropSelfLinkLines(RichText& rich);

}  // namespace dravik
