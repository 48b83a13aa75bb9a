// dravik-stardict-bench FILE FOLDER [--no-dictzip] [--alternates]: every article of a glossary
// made into a StarDict dictionary FOLDER/glossary.*, as the StarDict output will make it; run
// by bench/stardict.sh beside `cat FILE > OUT`. It reads FILE, cuts it into articles at
// "<p><b>", the heading up to "</b>", converts both with HtmlToRichText and hands them to the
// writer. On stderr it says how long the writer alone took (its Add calls and its Write, without
// the read and the conversion), in seconds.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "convert/html_text.h"
#include "formats/stardict/stardict_writer.h"
#include "workspace/file_store.h"

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE FOLDER [--no-dictzip] [--alternates]\n", argv[0]);
        return 2;
    }
    try {
        dravik::StarDictOptions options;
        options.bookName = "Глоссарий";
        options.time = 0;
        for (int i = 3; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg == "--no-dictzip") options.dictzip = false;
            if (arg == "--alternates") options.alternates = true;
        }
        const std::string source = dravik::ReadText(argv[1]);
        const std::string_view all(source);
        dravik::StarDictWriter writer(options);
        dravik::RichText heading, article;
        Clock::duration writing{};
        for (size_t at = all.find("<p><b>"); at != std::string_view::npos;) {
            size_t next = all.find("<p><b>", at + 1);
            const std::string_view one =
                all.substr(at + 6, (next == std::string_view::npos ? all.size() : next) - at - 6);
            at = next;
            const size_t end = one.find("</b>");
            if (end == std::string_view::npos) continue;
            dravik::HtmlToRichText(one.substr(0, end), heading);
            dravik::HtmlToRichText(one.substr(end + 4), article);
            const auto start = Clock::now();
            writer.Add(heading, article);
            writing += Clock::now() - start;
        }
        const auto start = Clock::now();
        const dravik::StarDictResult r = writer.Write(argv[2], "glossary");
        writing += Clock::now() - start;
        std::fprintf(stderr, "%.4f\n", std::chrono::duration<double>(writing).count());
        std::printf("entries=%zu synonyms=%zu\n", r.entries, r.synonyms);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravik-stardict-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
