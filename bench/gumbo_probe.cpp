// gumbo-probe FILE [THREADS]: Debian's gumbo (libgumbo-dev) on a Windows-1251 glossary, to
// weigh it as the HTML tokenizer of the Unicode road. Not part of the build (the program does
// not depend on gumbo); bench/html-text.sh compiles it by hand when the library is there:
//   g++ -std=c++20 -O2 -Isrc bench/gumbo_probe.cpp src/text/codepage.cpp -lgumbo -pthread
// It reads the file, decodes it to UTF-8 (gumbo reads nothing else), cuts it into articles at
// "<p><b>", parses each with gumbo on THREADS threads (1 by default) and writes the text of
// every text node, one article a line, to FILE.gumbo.txt.
#include <gumbo.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "text/codepage.h"

namespace {

void Walk(const GumboNode* node, std::string& out) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
        out += node->v.text.text;
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return;
    const GumboVector& children =
        node->type == GUMBO_NODE_ELEMENT ? node->v.element.children : node->v.document.children;
    for (unsigned i = 0; i < children.length; ++i)
        Walk(static_cast<const GumboNode*>(children.data[i]), out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [THREADS]\n", argv[0]);
        return 2;
    }
    const unsigned threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    std::ifstream in(argv[1], std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), {});
    const std::string utf8 = dravik::Cp1251ToUtf8(source);
    std::vector<std::string_view> articles;
    const std::string_view all(utf8);
    for (size_t at = 0; at < all.size();) {
        size_t next = all.find("<p><b>", at + 1);
        if (next == std::string_view::npos) next = all.size();
        articles.push_back(all.substr(at, next - at));
        at = next;
    }
    std::vector<std::string> outs(threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const size_t from = articles.size() * t / threads;
            const size_t to = articles.size() * (t + 1) / threads;
            for (size_t i = from; i < to; ++i) {
                GumboOutput* parsed = gumbo_parse_with_options(
                    &kGumboDefaultOptions, articles[i].data(), articles[i].size());
                Walk(parsed->root, outs[t]);
                outs[t] += '\n';
                gumbo_destroy_output(&kGumboDefaultOptions, parsed);
            }
        });
    }
    for (auto& w : workers) w.join();
    std::ofstream out(std::string(argv[1]) + ".gumbo.txt", std::ios::binary);
    for (const auto& o : outs) out << o;
    return 0;
}
