// Makes a StarDict dictionary of a small fixture for the reader tests, straight through the
// writer, until the build command offers the StarDict output.
//
// Usage: stardict_fixture SOURCE FOLDER STEM NAME [--merge-duplicates] [--alternates]
//                         [--alternates-separator SEP]... [--no-dictzip]
// SOURCE holds one article a line (CR LF), "heading<TAB>article", both HTML in Windows-1251.
// Prints "entries=N synonyms=N merged=N empty=N" and exits 0, or a message and 2.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "convert/html_text.h"
#include "formats/stardict/stardict_writer.h"
#include "workspace/file_store.h"

int main(int argc, char** argv) {
    using namespace dravik;
    if (argc < 5) {
        std::fprintf(stderr, "usage: stardict_fixture SOURCE FOLDER STEM NAME [options]\n");
        return 2;
    }
    try {
        StarDictOptions options;
        options.bookName = argv[4];
        options.sourceName = "fixture.htm";
        for (int i = 5; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg == "--merge-duplicates") {
                options.mergeDuplicates = true;
            } else if (arg == "--alternates") {
                options.alternates = true;
            } else if (arg == "--alternates-separator" && i + 1 < argc) {
                options.alternateSeparators.push_back(argv[++i]);
            } else if (arg == "--no-dictzip") {
                options.dictzip = false;
            } else {
                std::fprintf(stderr, "stardict_fixture: unknown option %s\n", argv[i]);
                return 2;
            }
        }
        StarDictWriter writer(options);
        const std::string source = ReadText(argv[1]);
        RichText heading, article;
        size_t pos = 0;
        while (pos < source.size()) {
            size_t end = source.find("\r\n", pos);
            if (end == std::string::npos) end = source.size();
            const std::string_view line = std::string_view(source).substr(pos, end - pos);
            pos = end + 2;
            const size_t tab = line.find('\t');
            if (tab == std::string_view::npos) continue;
            HtmlToRichText(line.substr(0, tab), heading);
            HtmlToRichText(line.substr(tab + 1), article);
            writer.Add(heading, article);
        }
        const StarDictResult r = writer.Write(argv[2], argv[3]);
        std::printf("entries=%zu synonyms=%zu merged=%zu empty=%zu\n", r.entries, r.synonyms,
                    r.mergedDuplicates, r.emptyHeadings);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stardict_fixture: %s\n", e.what());
        return 2;
    }
}
