// dravik-suggest-bench FILE START END [TRIALS] [SEED]: the markers proposed from one article,
// measured on a real dictionary (bench/suggest.sh runs it on the sources of
// bench/make-suggest-sources).
//
// START and END are the markers a careful user chooses for FILE (a Windows-1251 source; \r, \n,
// \t and \\ as in dravik-cli). TRIALS times an article found by them is picked at random and
// selected as a user would select it: from its start marker (its leading line ends and blanks
// left out) to the next article's. Each trial prints the first proposal, whether it is the
// careful pair, and its good headings (and bad articles) beside the careful pair's; the end gives
// the counts and the median time of a search in seconds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "builder/suggest_markers.h"
#include "text/codepage.h"
#include "text/compare.h"
#include "workspace/file_store.h"
#include "workspace/piece_store.h"

namespace {

std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char n = text[i + 1];
            const char c = n == 'r' ? '\r' : n == 'n' ? '\n' : n == 't' ? '\t' : n;
            if (n == 'r' || n == 'n' || n == 't' || n == '\\') {
                out += c;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string Shown(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return dravik::Cp1251ToUtf8(out);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace dravik;
    if (argc < 4) {
        std::cerr << "dravik-suggest-bench FILE START END [TRIALS] [SEED]\n";
        return 2;
    }
    const std::string text = ReadText(argv[1]);
    const std::string start = Unescape(argv[2]);
    const std::string end = Unescape(argv[3]);
    const int trials = argc > 4 ? std::stoi(argv[4]) : 10;
    std::mt19937 random(argc > 5 ? static_cast<unsigned>(std::stoul(argv[5])) : 1u);

    // The pieces as the piece store cuts them.
    std::vector<std::string_view> pieces;
    for (size_t at = 0; at < text.size(); at += kPieceSize)
        pieces.push_back(std::string_view(text).substr(at, kPieceSize));
    const MarkerFinds careful = JudgeMarkers(pieces, start, end);
    std::printf("%s: %zu bytes, %zu pieces; careful %s / %s: %ld articles, %ld good, %ld bad\n",
                argv[1], text.size(), pieces.size(), Shown(start).c_str(), Shown(end).c_str(),
                careful.articles, careful.goodHeadings, careful.badArticles);

    // Articles that lie inside one piece, with the next one's start in it too.
    struct Article {
        size_t piece, from, to;
    };
    std::vector<Article> articles;
    for (size_t k = 0; k < pieces.size(); ++k) {
        size_t p = Find(pieces[k], start, Compare::Exact);
        while (p != std::string_view::npos) {
            const size_t next = Find(pieces[k], start, Compare::Exact, p + start.size());
            if (next == std::string_view::npos) break;
            articles.push_back({k, p, next});
            p = next;
        }
    }
    if (articles.empty()) return 1;
    size_t lead = 0;
    while (lead < start.size() &&
           std::string_view(" \t\r\n").find(start[lead]) != std::string::npos)
        ++lead;

    int same = 0, asMany = 0;
    std::vector<double> seconds;
    for (int t = 0; t < trials; ++t) {
        const Article& a =
            articles[std::uniform_int_distribution<size_t>(0, articles.size() - 1)(random)];
        SuggestSource source;
        source.pieces = pieces;
        source.piece = a.piece;
        const size_t from = a.from + lead;
        source.before = pieces[a.piece].substr(from - std::min<size_t>(from, kLeadBefore),
                                               std::min<size_t>(from, kLeadBefore));
        source.selected = pieces[a.piece].substr(from, a.to - from);
        const std::atomic<bool> never{false};
        const auto t0 = std::chrono::steady_clock::now();
        const std::vector<MarkerProposal> proposals = SuggestMarkers(source, never);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (proposals.empty()) {
            std::printf("  trial %d at %zu: no proposal\n", t + 1, from);
            continue;
        }
        const MarkerProposal& first = proposals.front();
        const bool isCareful = first.startMarker == start && first.endMarker == end;
        const MarkerFinds finds = JudgeMarkers(pieces, first.startMarker, first.endMarker);
        same += isCareful;
        asMany += isCareful || finds.goodHeadings >= careful.goodHeadings;
        std::printf("  trial %d at %zu: %s / %s, %ld articles, %ld good, %ld bad%s (%.3f s)\n",
                    t + 1, from, Shown(first.startMarker).c_str(), Shown(first.endMarker).c_str(),
                    first.count.articles, finds.goodHeadings, finds.badArticles,
                    isCareful ? ", the careful pair" : "", seconds.back());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf(
        "first proposal the careful pair: %d of %d; at least as many good: %d of %d; "
        "median %.3f s\n",
        same, trials, asMany, trials, seconds[seconds.size() / 2]);
    return 0;
}
