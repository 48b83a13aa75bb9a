// HtmlToRichText on any bytes, beside the plain reading of the HTML5 tokenizer's states in
// tests/convert/html_text_reference.h; the result's shape (no empty run, neighbouring runs of a
// line differ in format or link or have a media point between them, no empty first or last line
// unless a media point stands on it, runs in order, links and media points within their vectors
// and `refs`) and the renderers, with the links' forms too; the plain-text reading on the same
// bytes.
#include <cstddef>
#include <cstdint>

#include "../tests/convert/html_text_reference.h"
#include "convert/html_text.h"
#include "fuzz_support.h"

namespace {

bool PointOn(const dravik::RichText& rich, size_t line, size_t at) {
    for (const auto& m : rich.media)
        if (m.line == line && m.at == at) return true;
    return false;
}

void CheckShape(const dravik::RichText& rich) {
    size_t at = 0;
    for (size_t i = 0; i < rich.lines.size(); ++i) {
        const auto& line = rich.lines[i];
        DRAVIK_FUZZ_CHECK(line.firstRun <= line.endRun && line.endRun <= rich.runs.size());
        bool point = false;
        for (const auto& m : rich.media) point = point || m.line == i;
        if (i == 0 || i + 1 == rich.lines.size())
            DRAVIK_FUZZ_CHECK(line.firstRun < line.endRun || point);
        const auto runs = rich.RunsOf(line);
        for (size_t k = 0; k < runs.size(); ++k) {
            DRAVIK_FUZZ_CHECK(runs[k].begin >= at && runs[k].begin < runs[k].end);
            DRAVIK_FUZZ_CHECK(runs[k].end <= rich.text.size());
            DRAVIK_FUZZ_CHECK(runs[k].link <= rich.links.size());
            if (k > 0)
                DRAVIK_FUZZ_CHECK(runs[k].format != runs[k - 1].format ||
                                  runs[k].link != runs[k - 1].link ||
                                  PointOn(rich, i, runs[k].begin));
            at = runs[k].end;
        }
    }
    for (size_t k = 0; k < rich.media.size(); ++k) {
        const auto& m = rich.media[k];
        DRAVIK_FUZZ_CHECK(m.line < rich.lines.size() && m.at <= rich.text.size());
        DRAVIK_FUZZ_CHECK(k == 0 || rich.media[k - 1].line <= m.line);
        DRAVIK_FUZZ_CHECK(m.src + m.srcSize <= rich.refs.size());
        DRAVIK_FUZZ_CHECK(m.alt + m.altSize <= rich.refs.size());
        DRAVIK_FUZZ_CHECK(m.link <= rich.links.size());
    }
    for (const auto& l : rich.links) DRAVIK_FUZZ_CHECK(l.href + l.hrefSize <= rich.refs.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dravik;
    const std::string_view in = fuzz::Bytes(data, size);
    const RichText rich = HtmlToRichText(in);
    CheckShape(rich);
    if (rich.media.empty()) {
        DRAVIK_FUZZ_CHECK(reference::LinesOf(rich) == reference::HtmlToLines(in));
    } else {
        // A line of a picture alone is a line of the text here, which the reading of the text
        // alone does not know: the lines with text are the same.
        auto withText = [](reference::Lines lines) {
            std::erase_if(lines, [](const reference::Runs& runs) { return runs.empty(); });
            return lines;
        };
        DRAVIK_FUZZ_CHECK(withText(reference::LinesOf(rich)) ==
                          withText(reference::HtmlToLines(in)));
    }
    (void)RichTextToHtml(rich);
    (void)RichTextToPlain(rich);
    // Every link taken as a link to an article of its own href: the HTML of each form.
    RichText linked = rich;
    for (auto& link : linked.links)
        if (link.kind == LinkKind::kUnresolved)
            linked.SetTarget(link, std::string(linked.HrefOf(link)));
    (void)RichTextToHtml(linked, HtmlLinkForm{"bword://"});

    RichText plain;
    PlainToRichText(in, plain);
    CheckShape(plain);
    for (const auto& run : plain.runs) DRAVIK_FUZZ_CHECK(run.format == 0);
    return 0;
}
