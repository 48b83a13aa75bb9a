// How long a heading each reader of the Unicode outputs takes, and the check's lines that count
// and name the headings past it. The limits were measured with the readers themselves:
// - GoldenDict 1.5 (Debian 12), DSL (.dsl and .dsl.dz) and MDict (.mdx): a heading of more than
//   256 characters is left out of the index with the log line "Skipped too long headword";
//   found by bisection under Xvfb with headings of one repeated letter (256 taken, 257
//   skipped), the same for Cyrillic and for characters outside the BMP (so characters, not
//   bytes nor UTF-16 units), counted on the heading as read (escapes undone, blanks folded).
//   js-mdict 7 and PyGlossary 4.5 read MDict headings of 20,000 characters as written.
// - StarDict: the format's keys are shorter than 256 bytes, and sdcv 0.5.2 compares a longer
//   key by its first 256 bytes (of two keys whose first 256 bytes agree it found only one); the
//   writer cuts a heading to 255 bytes (StarDictResult::cutHeadings).
// - dictd 1.13 with its client dict 1.13: the answer line `151 "HEADING" DATABASE "NAME"` must be
//   shorter than 2048 bytes, else dict reads the heading into the article or finds nothing
//   (bisection with the database named as the files' stem: 2047 bytes read well, 2048 not).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "builder/heading_list.h"
#include "text/heading_length.h"

namespace dravik {

inline constexpr size_t kGoldenDictHeadingChars = 256;
inline constexpr size_t kStarDictHeadingBytes = 255;
inline constexpr size_t kDictAnswerLineBytes = 2047;

// The check's line on the headings (UTF-8) past the limit of the readers of the output of
// --type `type` ("dsl", "mdict", "dictd"), naming the first few; none when there are none or
// the output's readers take any heading. `name` is the dictionary's name and `stem` the name of
// its files (a dictd answer line holds them).
void SayHeadingsPastReaders(std::vector<std::string>& lines, std::string_view type,
                            const HeadingList& headings, std::string_view name,
                            std::string_view stem);

// The line naming the first few headings over `bytes` bytes, as ", например: «…»" (empty when
// there are none): the StarDict headings its writer cuts.
std::string FirstHeadingsOverBytes(const HeadingList& headings, size_t bytes);

struct UnicodeBuildRequest;
// The --type value of the output a request builds ("dsl", "stardict", "mdict", "dictd", ...).
std::string_view UnicodeTypeOf(const UnicodeBuildRequest& request);
// SayHeadingsPastReaders for the output, the dictionary's name and the files' stem of `request`.
void SayHeadingsPastReaders(std::vector<std::string>& lines, const UnicodeBuildRequest& request,
                            const HeadingList& headings);

}  // namespace dravik
