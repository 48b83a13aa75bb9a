/*
 * Warns of headings too long for the reader of the built dictionary and names the first few. The
 * output type picks the limit and its unit, characters or bytes; one pass over the list then
 * counts the headings past it, and a line is added only when there are some. The overload taking a
 * request works out the type and file stem, then hands over to the one that does this.
 * FirstHeadingsOverBytes uses the same pass but returns just the examples, to end a caller's own
 * line.
 */
#include "builder/heading_limits.h"

#include <functional>

#include "builder/build_check.h"
#include "builder/build_driver.h"
#include "builder/check_lines.h"
#include "builder/output_types.h"
#include "builder/unicode_road.h"

namespace dravik {
namespace {

// The count of the headings `past` calls too long, and the first few of them named.
std::string CountAndName(const HeadingList& headings,
                         const std::function<bool(std::string_view)>& past, size_t& count) {
    std::string named;
    size_t shown = 0;
    count = 0;
    for (std::string_view h : headings) {
        if (!past(h)) continue;
        ++count;
        // Counting goes on after the named few. The comma test sees `shown` already raised: 1 at
        // the first heading, 2 at the second.
        if (shown++ < kDuplicatesShown) named += (shown > 1 ? ", " : "") + check::Shown(h);
    }
    return named;
}

}  // namespace

void SayHeadingsPastReaders(std::vector<std::string>& lines, std::string_view type,
                            const HeadingList& headings, std::string_view name,
                            std::string_view stem) {
    std::function<bool(std::string_view)> past;
    std::string what;
    if (type == "dsl" || type == "mdict") {
        past = [](std::string_view h) { return Utf8Chars(h) > kGoldenDictHeadingChars; };
        what = "Заголовков длиннее 256 знаков (GoldenDict их пропускает): ";
    } else if (type == "dictd") {
        // `151 "HEADING" STEM "NAME"`: 10 bytes beside the three texts.
        const size_t beside = 10 + stem.size() + name.size();
        // A 5-byte stem and 7-byte name leave the limit less 22. Without the floor of 0 the
        // unsigned subtraction would wrap and no heading would count as too long.
        const size_t most = kDictAnswerLineBytes > beside ? kDictAnswerLineBytes - beside : 0;
        past = [most](std::string_view h) { return h.size() > most; };
        what = "Заголовков длиннее " + std::to_string(most) + " байт (dict их не читает): ";
    } else {
        return;
    }
    size_t count = 0;
    const std::string named = CountAndName(headings, past, count);
    if (count) lines.push_back(what + std::to_string(count) + ", например: " + named);
}

std::string FirstHeadingsOverBytes(const HeadingList& headings, size_t bytes) {
    size_t count = 0;
    const std::string named = CountAndName(
        headings, [bytes](std::string_view h) { return h.size() > bytes; }, count);
    return count ? ", например: " + named : std::string();
}

std::string_view UnicodeTypeOf(const UnicodeBuildRequest& request) {
    // A request that names no output builds the first, the table.
    return (request.writerOutput ? *request.writerOutput : UnicodeOutputAt(0)).option;
}

void SayHeadingsPastReaders(std::vector<std::string>& lines, const UnicodeBuildRequest& request,
                            const HeadingList& headings) {
    // Kept in a local because the stem passed below is a view into it, less the last four
    // characters.
    const std::string out = InitialOutFile(request.srcName);
    SayHeadingsPastReaders(lines, UnicodeTypeOf(request), headings, request.name,
                           std::string_view(out).substr(0, out.size() - 4));
}

}  // namespace dravik
