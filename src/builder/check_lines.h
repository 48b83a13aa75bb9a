// The pieces the checks of a build share: how a heading is named in a line, the count of
// duplicate headings, and the finds in a source's text that both checkers make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_types.h"
#include "text/compare.h"

namespace dravik::check {

// A heading named in a line is cut to about this many bytes.
inline constexpr size_t kShownBytes = 60;
// Headings are counted for duplicates on one thread below this many.
inline constexpr size_t kHeadingsForThreads = 50000;
// Threads counting duplicates at most.
inline constexpr size_t kDuplicateThreads = 16;

// Blanks and line ends at both ends left out.
std::string_view Trimmed(std::string_view s);
// A heading named in a line (UTF-8), cut at a character boundary when long.
std::string Shown(std::string_view utf8);
// A tag: "<" and a letter, "/" or "!", and a ">" behind it.
bool HoldsMarkup(std::string_view heading);
// `what` and `n`, when n is not 0.
void Say(std::vector<std::string>& lines, const char* what, long n);

// The heading at a place of a list.
using HeadingAt = std::function<std::string_view(size_t)>;
// The duplicate headings of `headings` (blanks at their ends left out, empty ones skipped):
// one line naming how many and the first few. `utf8` turns a heading into UTF-8. Many headings
// are hashed and counted on up to `threads` threads.
void SayDuplicates(std::vector<std::string>& lines, size_t count, const HeadingAt& heading,
                   const std::function<std::string(std::string_view)>& utf8, int threads);
// The same of a list of headings.
void SayDuplicates(std::vector<std::string>& lines, const std::vector<std::string>& headings,
                   const std::function<std::string(std::string_view)>& utf8, int threads);

// Numeric character references "&#N;" and "&#xH;" in `text`.
long NumericReferences(std::string_view text);
// The piece cuts of `text` that fall inside a heading (see check_lines.cpp).
long HeadingsCut(std::string_view text, const std::vector<size_t>& cuts, std::string_view start,
                 std::string_view end, Compare cmp);
// How the build compares the request's markers with the text.
Compare MarkerCompare(const BuildRequest& request);

}  // namespace dravik::check
