// dravik-card-bench FILE OUTPUT: the review's cards of a built dictionary, as the window opens
// them: FILE is a DSL, table or CSV the Unicode road wrote (OUTPUT dsl, table or csv), or a
// StarDict NAME.ifo (OUTPUT stardict). Run by bench/cards.sh beside `cat FILE > OUT`. On stderr
// it prints four times in seconds, each on a line: the deck opened (the files read and the
// entries found), the first page of cards made, the first search (the reader's index sorted),
// and a second search.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "builder/cards.h"

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE dsl|table|csv|stardict\n", argv[0]);
        return 2;
    }
    try {
        const std::string_view kind = argv[2];
        const dravik::UnicodeOutput output = kind == "dsl"   ? dravik::UnicodeOutput::Dsl
                                             : kind == "csv" ? dravik::UnicodeOutput::Csv
                                                             : dravik::UnicodeOutput::Table;
        auto seconds = [](Clock::time_point from) {
            return std::chrono::duration<double>(Clock::now() - from).count();
        };
        Clock::time_point t = Clock::now();
        const dravik::CardDeck deck = dravik::CardDeck::Open(argv[1], output, kind == "stardict");
        const double open = seconds(t);
        t = Clock::now();
        size_t blocks = 0;
        for (size_t i = 0; i < 50 && i < deck.Size(); ++i) blocks += deck.At(i).blocks.size();
        const double page = seconds(t);
        const std::string middle = deck.Size() ? deck.Heading(deck.Size() / 2) : std::string();
        t = Clock::now();
        const auto found = deck.Find(middle);
        const double first = seconds(t);
        t = Clock::now();
        const auto again = deck.Find(middle.substr(0, middle.size() / 2));
        const double second = seconds(t);
        std::fprintf(stderr, "%.6f\n%.6f\n%.6f\n%.6f\n", open, page, first, second);
        std::printf("%zu entries, %zu blocks on the first page, found %d %d\n", deck.Size(), blocks,
                    found.has_value(), again.has_value());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
