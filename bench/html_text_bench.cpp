// dravik-html-text-bench FILE OUT [THREADS]: every article of a glossary through
// HtmlToRichText and the plain renderer, as the Unicode roads will convert them; run by
// bench/html-text.sh beside `cat FILE > OUT`. It reads FILE, cuts it into articles at "<p><b>",
// converts them on THREADS threads (all cores by default), each thread into a buffer of its
// own, and writes the UTF-8 text to OUT, one article a line. On stderr it says how long the
// conversion alone took (the threads' work, without the read and the write), in seconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/html_text.h"
#include "workspace/file_store.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s FILE OUT [THREADS]\n", argv[0]);
        return 2;
    }
    try {
        unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        if (argc > 3) threads = static_cast<unsigned>(std::max(1, std::atoi(argv[3])));
        // DRAVIK_CONVERT_ONLY=1: the conversion without keeping its text, to show how it scales.
        const bool convertOnly = std::getenv("DRAVIK_CONVERT_ONLY") != nullptr;
        const std::string source = dravik::ReadText(argv[1]);
        std::vector<std::string_view> articles;
        const std::string_view all(source);
        for (size_t at = 0; at < all.size();) {
            size_t next = all.find("<p><b>", at + 1);
            if (next == std::string_view::npos) next = all.size();
            articles.push_back(all.substr(at, next - at));
            at = next;
        }
        std::vector<std::string> outs(threads);
        std::vector<std::thread> workers;
        const auto start = std::chrono::steady_clock::now();
        for (unsigned t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                const size_t from = articles.size() * t / threads;
                const size_t to = articles.size() * (t + 1) / threads;
                dravik::RichText rich;
                std::string& out = outs[t];
                if (to > from && !convertOnly)
                    out.reserve(static_cast<size_t>(articles[to - 1].data() +
                                                    articles[to - 1].size() -
                                                    articles[from].data()) *
                                2);
                for (size_t i = from; i < to; ++i) {
                    dravik::HtmlToRichText(articles[i], rich);
                    if (convertOnly) continue;
                    dravik::AppendPlain(rich, out);
                    out += '\n';
                }
            });
        }
        for (auto& w : workers) w.join();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::fprintf(stderr, "%.4f\n", took.count());
        std::FILE* out = std::fopen(argv[2], "wb");
        if (!out) throw std::runtime_error("cannot write the output");
        for (const auto& o : outs) std::fwrite(o.data(), 1, o.size(), out);
        if (std::fclose(out) != 0) throw std::runtime_error("cannot write the output");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravik-html-text-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
