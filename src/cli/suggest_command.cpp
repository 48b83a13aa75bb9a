// dravik-cli suggest: the markers proposed from one selected article, without a window.
#include <atomic>
#include <charconv>

#include "builder/suggest_markers.h"
#include "cli/cli_support.h"
#include "cli/commands.h"
#include "text/codepage.h"
#include "workspace/piece_store.h"

namespace dravik::cli {
namespace {

// `from` holds START:LENGTH as typed; RunSuggest parses it, not the parser.
struct SuggestArgs {
    std::string source, from, sourceEncoding;
};

// True only when all of `text` is digits and the value fits: "-1", " 7", "7 " and an empty string
// are refused.
bool ReadCount(std::string_view text, size_t& value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Loads the source, finds the piece in which the selection starts, collects the selected text and
// what stands just before it, and prints the pairs of markers that SuggestMarkers proposes from
// them.
int RunSuggest(const SuggestArgs& args) {
    size_t start = 0, length = 0;
    const size_t colon = args.from.find(':');
    // The tests run left to right, so the length is compared with 0 only after it has been read.
    // An empty selection is refused because it shows no article to learn from.
    if (colon == std::string::npos ||
        !ReadCount(std::string_view(args.from).substr(0, colon), start) ||
        !ReadCount(std::string_view(args.from).substr(colon + 1), length) || length == 0)
        throw Failure{"--from: ожидается НАЧАЛО:ДЛИНА (начало от 0, длина от 1), получено \"" +
                      args.from + "\""};

    RunFolder folder;
    // The pieces are kept in memory and not as files; the run folder still serves as the state's
    // WinDir.
    PieceStore store = PieceStore::InMemory(folder.Path());
    AppState state;
    state.WinDir = folder.Path();
    LoadedSource loaded = LoadSource(args.source, store, state, args.sourceEncoding);
    // A split file gives its pieces in order, numbered from 1 in the store; any other gives its
    // whole text as a single piece. The code below then needs no second case.
    std::vector<std::string> texts;
    if (loaded.split)
        for (int k = 1; k <= static_cast<int>(loaded.entries.size()); ++k)
            texts.push_back(store.LoadPiece(k));
    else
        texts.push_back(std::move(loaded.viewText));

    // The selection counts in the whole text, every piece after the one before.
    size_t total = 0;
    // Tested by subtraction below, so START plus LENGTH can't overflow. Since LENGTH is at least
    // 1, a selection that passes starts before the end of the text.
    for (const std::string& t : texts) total += t.size();
    if (start > total || length > total - start)
        throw Failure{"--from " + args.from + " выходит за пределы текста (" +
                      std::to_string(total) + " символов)"};
    SuggestSource source;
    for (const std::string& t : texts) source.pieces.emplace_back(t);
    size_t pieceStart = 0;
    // Stops at the piece that holds `start`, with pieceStart as that piece's offset in the whole
    // text. With pieces of 100 and 50 characters, 99 stays in the first, while 100 moves on to the
    // second with pieceStart 100. It counts on source.piece being 0 at first.
    while (source.piece + 1 < texts.size() && start >= pieceStart + texts[source.piece].size())
        pieceStart += texts[source.piece++].size();
    // An article cut by the end of its piece is taken whole, from both pieces.
    std::string selected, before;
    // `at` is the offset of piece i, and only the first piece is read from its middle. append
    // stops at the piece's end: with pieces of 100 and 50, "90:30" takes 10 characters from the
    // first and 20 from the second.
    for (size_t i = source.piece, at = pieceStart; i < texts.size() && selected.size() < length;
         at += texts[i++].size()) {
        const size_t from = i == source.piece ? start - at : 0;
        selected.append(texts[i], from, length - selected.size());
    }
    const std::string& own = texts[source.piece];
    const size_t inOwn = start - pieceStart;
    // At most kLeadBefore characters, and from the same piece only; the minimum keeps the
    // subtraction from going below zero near the piece's start, where `before` gets shorter or
    // empty.
    before = own.substr(inOwn - std::min<size_t>(inOwn, kLeadBefore),
                        std::min<size_t>(inOwn, kLeadBefore));
    source.before = before;
    source.selected = selected;

    // Nothing in a command-line run changes this flag, so it stays false until SuggestMarkers
    // returns.
    const std::atomic<bool> never{false};
    const std::vector<MarkerProposal> proposals = SuggestMarkers(source, never);
    if (proposals.empty())
        throw Failure{"в выделенной статье не нашлось признаков, которые находят другие статьи"};
    std::string out;
    // Fields are parted by tabs and proposals by line ends, so those characters are escaped inside
    // the fields. Headings are cut first, while one byte is one character, then escaped, then
    // converted: the cut can split neither an escape nor a UTF-8 sequence.
    for (const MarkerProposal& p : proposals) {
        out += Cp1251ToUtf8(Escape(p.startMarker)) + "\t" + Cp1251ToUtf8(Escape(p.endMarker)) +
               "\t" + std::to_string(p.count.articles);
        // A heading over kLongHeading characters (a pair that takes whole paragraphs) is cut
        // there, so that a line stays a line.
        for (const std::string& h : p.count.firstHeadings)
            out += "\t" + Cp1251ToUtf8(Escape(h.substr(0, kLongHeading))) +
                   (h.size() > kLongHeading ? "…" : "");
        out += "\n";
    }
    WriteStdout(out);
    return 0;
}

Command AddSuggest(CLI::App& parent) {
    // Outlives this call, as the bound options and the returned lambda require.
    static SuggestArgs a;
    CLI::App* suggest = parent.add_subcommand(
        "suggest", "Подобрать признаки начала статьи и конца заголовка по одной выделенной статье");
    suggest->add_option("SOURCE", a.source, "Исходный файл словаря")->required();
    suggest
        ->add_option("--from", a.from,
                     "Выделенная статья (заголовок и текст): НАЧАЛО:ДЛИНА в символах от 0, "
                     "по всему тексту файла")
        ->required();
    suggest->add_option("--source-encoding", a.sourceEncoding,
                        "Кодировка исходного файла (по умолчанию определяется сама)");
    suggest->footer(
        "Выводит предложения, лучшее первым, по одному в строке: признак начала, табуляция, "
        "признак конца заголовка, табуляция, число статей, затем первые заголовки через "
        "табуляцию (заголовок длиннее 100 символов обрезан, в конце «…»).\nВ признаках и "
        "заголовках \\r, \\n, \\t и \\\\ означают CR, LF, табуляцию и "
        "обратную косую черту, как в --start и --end команды build.\n");
    return {suggest, [] { return RunSuggest(a); }};
}

const RegisterCommand kSuggest(AddSuggest);

}  // namespace
}  // namespace dravik::cli
