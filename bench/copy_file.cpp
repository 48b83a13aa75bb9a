// dravik-copy FROM TO: the engine's plain copy (ReadText, then WriteExact), the yardstick of
// bench/large-sources.sh beside a process that does nothing but hold a file whole and write it.
#include <cstdio>
#include <exception>

#include "workspace/file_store.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FROM TO\n", argv[0]);
        return 2;
    }
    try {
        dravik::WriteExact(argv[2], dravik::ReadText(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravik-copy: %s\n", e.what());
        return 1;
    }
    return 0;
}
