// dravik-make-glossary OUT [BYTES] [SEED]: writes a large Windows-1251 glossary for the
// benchmarks and the peak-memory runs.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "glossary.h"
#include "workspace/file_store.h"

// Makes the whole glossary in memory, writes it with one call and only then reports its size and
// article count on stdout; exits with 2 for a wrong argument count, 1 for an exception.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s OUT [BYTES (default 67108864)] [SEED]\n", argv[0]);
        return 2;
    }
    dravik::bench::GlossaryOptions options;
    // Reading stops at the first character after the digits, so "64M" gives 64 bytes, not 64 MiB.
    if (argc > 2) options.size = std::strtoull(argv[2], nullptr, 10);
    if (argc > 3) options.seed = std::strtoull(argv[3], nullptr, 10);
    try {
        const std::string text = dravik::bench::MakeGlossary(options);
        dravik::WriteExact(argv[1], text);
        std::printf("%s: %zu bytes, %zu articles\n", argv[1], text.size(),
                    dravik::bench::CountArticles(text).articles);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravik-make-glossary: %s\n", e.what());
        return 1;
    }
    return 0;
}
