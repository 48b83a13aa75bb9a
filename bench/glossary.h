// Large glossaries for the benchmarks: HTML dictionary markup in Windows-1251 with CR LF line
// ends, the shape of the sources the builder is made for, in any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dravik::bench {

struct GlossaryOptions {
    // The document stops after the first article that brings it to this many bytes, so it is
    // at most one article longer.
    size_t size = 64u << 20;
    // The same seed gives the same bytes on every machine.
    uint64_t seed = 20240607;
};

// An HTML document: a head with a title, then one paragraph per article,
// `<p><b>Heading</b> text ...</p>`, with distinct headings, italics, entities, straight and
// escaped quotes, line breaks, links to earlier articles, semicolons, and CR LF lines of at most
// about 80 characters inside the longer articles.
std::string MakeGlossary(const GlossaryOptions& options);

// The articles it holds: every one starts with "<p><b>" and has its heading closed by "</b>".
struct GlossaryFacts {
    size_t articles = 0;
};
GlossaryFacts CountArticles(const std::string& glossary);

}  // namespace dravik::bench
