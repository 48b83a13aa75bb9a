// HtmlToRichText on any bytes, beside the plain reading of the HTML5 tokenizer's states in
// tests/convert/html_text_reference.h; the result's shape (no empty run, neighbouring runs of a
// line differ in format, no empty first or last line, runs in order) and the renderers; the
// plain-text reading on the same bytes.
#include <cstddef>
#include <cstdint>

#include "../tests/convert/html_text_reference.h"
#include "convert/html_text.h"
#include "fuzz_support.h"

namespace {

void CheckShape(const dravik::RichText& rich) {
    size_t at = 0;
    for (size_t i = 0; i < rich.lines.size(); ++i) {
        const auto& line = rich.lines[i];
        DRAVIK_FUZZ_CHECK(line.firstRun <= line.endRun && line.endRun <= rich.runs.size());
        if (i == 0 || i + 1 == rich.lines.size()) DRAVIK_FUZZ_CHECK(line.firstRun < line.endRun);
        const auto runs = rich.RunsOf(line);
        for (size_t k = 0; k < runs.size(); ++k) {
            DRAVIK_FUZZ_CHECK(runs[k].begin >= at && runs[k].begin < runs[k].end);
            DRAVIK_FUZZ_CHECK(runs[k].end <= rich.text.size());
            if (k > 0) DRAVIK_FUZZ_CHECK(runs[k].format != runs[k - 1].format);
            at = runs[k].end;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dravik;
    const std::string_view in = fuzz::Bytes(data, size);
    const RichText rich = HtmlToRichText(in);
    CheckShape(rich);
    DRAVIK_FUZZ_CHECK(reference::LinesOf(rich) == reference::HtmlToLines(in));
    (void)RichTextToHtml(rich);
    (void)RichTextToPlain(rich);

    RichText plain;
    PlainToRichText(in, plain);
    CheckShape(plain);
    for (const auto& run : plain.runs) DRAVIK_FUZZ_CHECK(run.format == 0);
    return 0;
}
