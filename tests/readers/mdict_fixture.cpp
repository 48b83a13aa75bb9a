// Makes an MDict dictionary of a small fixture for the reader tests straight through the
// writer: articles whose HTML links to others ("entry://HEADING") and refers to pictures, and
// the pictures themselves for the .mdd, which the build command has no articles for yet.
//
// Usage: mdict_fixture SOURCE FOLDER STEM TITLE [--resource NAME FILE]... [--merge-duplicates]
// SOURCE holds one article a line (LF), "heading<TAB>HTML" in UTF-8, alternates after the
// heading as further "<TAB>|name" fields before the HTML.
// Prints "entries=N articles=N links=N resources=N" and exits 0, or a message and 2.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/mdict/mdict_writer.h"
#include "workspace/file_store.h"

int main(int argc, char** argv) {
    using namespace dravik;
    if (argc < 5) {
        std::fprintf(stderr, "usage: mdict_fixture SOURCE FOLDER STEM TITLE [options]\n");
        return 2;
    }
    try {
        MdictOptions options;
        options.title = argv[4];
        options.sourceName = "fixture.htm";
        options.time = 0;
        std::vector<std::pair<std::string, std::string>> resources;
        for (int i = 5; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg == "--resource" && i + 2 < argc) {
                resources.emplace_back(argv[i + 1], ReadText(argv[i + 2]));
                i += 2;
            } else if (arg == "--merge-duplicates") {
                options.mergeDuplicates = true;
            } else {
                std::fprintf(stderr, "mdict_fixture: unknown option %s\n", argv[i]);
                return 2;
            }
        }
        MdictWriter writer(options);
        writer.Begin(argv[2], argv[3]);
        const std::string source = ReadText(argv[1]);
        size_t pos = 0;
        while (pos < source.size()) {
            size_t end = source.find('\n', pos);
            if (end == std::string::npos) end = source.size();
            std::string_view line = std::string_view(source).substr(pos, end - pos);
            pos = end + 1;
            std::vector<std::string> fields;
            for (size_t tab; (tab = line.find('\t')) != std::string_view::npos;) {
                fields.emplace_back(line.substr(0, tab));
                line.remove_prefix(tab + 1);
            }
            if (fields.empty()) continue;
            std::vector<std::string> alternates;
            for (size_t k = 1; k < fields.size(); ++k) alternates.push_back(fields[k].substr(1));
            writer.Add(fields[0], line, alternates);
        }
        for (const auto& [name, bytes] : resources) writer.AddResource(name, bytes);
        const MdictResult r = writer.Finish();
        std::printf("entries=%zu articles=%zu links=%zu resources=%zu\n", r.entries, r.articles,
                    r.links, r.resources);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mdict_fixture: %s\n", e.what());
        return 2;
    }
}
