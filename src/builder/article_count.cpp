#include "builder/article_count.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "builder/piece_passes.h"
#include "builder/roads.h"
#include "text/codepage.h"
#include "text/compare.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {

struct Cancelled {};

// The build's steps report every article here: the count stops there when asked to.
class CancelProgress : public BuildProgress {
  public:
    explicit CancelProgress(const std::atomic<bool>& cancel) : cancel_(cancel) {}
    void SetStatus(const std::string&) override { Check(); }
    void ShowProgress(double) override { Check(); }
    std::string TimeOfDay() override { return {}; }
    void Check() const {
        if (cancel_.load(std::memory_order_relaxed)) throw Cancelled{};
    }

  private:
    const std::atomic<bool>& cancel_;
};

bool Blank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

void TakeHeading(ArticleCount& count, std::string heading) {
    if (heading.size() > kLongHeading) ++count.longHeadings;
    if (Blank(heading)) ++count.emptyHeadings;
    if (!count.pieces.empty()) {
        PieceHeadings& piece = count.pieces.back();
        if (piece.headings++ == 0) piece.first = heading;
        piece.last = heading;
    }
    if (count.firstHeadings.size() < count.headingsKept)
        count.firstHeadings.push_back(std::move(heading));
}

// Start markers of `text` with no end marker before the next start marker or the piece's end.
long UnclosedStarts(std::string_view text, std::string_view start, std::string_view end,
                    const CancelProgress& progress) {
    long unclosed = 0;
    size_t p = Find(text, start, Compare::Exact);
    size_t q = std::string_view::npos;
    bool endSeen = false;  // q is the first end marker at or after p, once looked for
    for (long step = 1; p != std::string_view::npos; ++step) {
        if (!endSeen || (q != std::string_view::npos && q < p)) {
            q = Find(text, end, Compare::Exact, p);
            endSeen = true;
        }
        const size_t next = Find(text, start, Compare::Exact, p + start.size());
        if (q == std::string_view::npos || (next != std::string_view::npos && q >= next))
            ++unclosed;
        p = next;
        if (step % 1024 == 0) progress.Check();
    }
    return unclosed;
}

// The headings of an index block of IndexHeadings: CR LF, heading, " ", CR LF, offset; a heading
// holds no CR LF of its own.
void TakeIndexedHeadings(ArticleCount& count, std::string_view entries,
                         const CancelProgress& progress) {
    size_t at = 0;
    for (long step = 1; at + 2 <= entries.size(); ++step) {
        const size_t from = at + 2;  // behind the CR LF that opens the entry
        const size_t close = entries.find(" \r\n", from);
        if (close == std::string_view::npos) break;
        TakeHeading(count, std::string(entries.substr(from, close - from)));
        at = entries.find("\r\n", close + 3);
        if (at == std::string_view::npos) break;
        if (step % 1024 == 0) progress.Check();
    }
}

// The text as the output lays out its finished pieces (its layout's replacements).
std::string LaidOut(std::string text, const OutputForm& output) {
    if (output.laysOut)
        for (const TextRule& rule : output.layOutRules)
            ReplaceAllInPlace(text, rule.find, rule.with, rule.cmp);
    return text;
}

// A heading of a text output as FinishOutput leaves it: line ends as blanks, then laid out as
// the output lays out its text (the line marks of CSV as "|"), and blanks in pairs as one. The
// heading's line ends where the layout begins a new line (a DSL's at its first line mark).
std::string WrittenHeading(std::string heading, int outputType) {
    ReplaceAllInPlace(heading, "\r\n", " ");
    ReplaceAllInPlace(heading, "\r", " ");
    ReplaceAllInPlace(heading, "\n", " ");
    heading = LaidOut(std::move(heading), OutputOf(outputType));
    const size_t end = heading.find("\r\n");
    if (end != std::string::npos) heading.resize(end);
    ReplaceAllInPlace(heading, "  ", " ");
    return heading;
}

// The articles of a normalised piece as MarkArticles takes them: from a start placeholder to the
// first end placeholder behind it; the heading written is what follows the last start
// placeholder before that end, as each start placeholder begins a row.
long TakeMarkedHeadings(ArticleCount& count, std::string_view text, int outputType,
                        const CancelProgress& progress) {
    const size_t n = kStartPlaceholder.size();
    size_t from = 0;
    long taken = 0;
    for (long step = 1;; ++step, ++taken) {
        size_t p = Find(text, kStartPlaceholder, Compare::Exact, from);
        if (p == std::string_view::npos) break;
        const size_t q = Find(text, kEndPlaceholder, Compare::Exact, p);
        if (q == std::string_view::npos) break;
        for (size_t s; (s = Find(text, kStartPlaceholder, Compare::Exact, p + n)) < q;) p = s;
        TakeHeading(count, WrittenHeading(std::string(text.substr(p + n, q - p - n)), outputType));
        from = q + kEndPlaceholder.size();
        if (step % 1024 == 0) progress.Check();
    }
    return taken;
}

// The first articles of a normalised piece as the exact text outputs will show them: the text
// from the heading's end to the next article, its line marks made line breaks as the output lays
// them out (the table keeps its text as it is, tags and all).
void TakeMarkedCards(ArticleCount& count, std::string_view text, int outputType) {
    const size_t n = kStartPlaceholder.size();
    for (size_t from = 0; count.firstCards.size() < kHeadingsShown;) {
        size_t p = Find(text, kStartPlaceholder, Compare::Exact, from);
        if (p == std::string_view::npos) break;
        const size_t q = Find(text, kEndPlaceholder, Compare::Exact, p);
        if (q == std::string_view::npos) break;
        for (size_t s; (s = Find(text, kStartPlaceholder, Compare::Exact, p + n)) < q;) p = s;
        const size_t bodyFrom = q + kEndPlaceholder.size();
        size_t next = Find(text, kStartPlaceholder, Compare::Exact, bodyFrom);
        if (next == std::string_view::npos) next = text.size();
        const std::string heading =
            Cp1251ToUtf8(WrittenHeading(std::string(text.substr(p + n, q - p - n)), outputType));
        std::string body = Cp1251ToUtf8(text.substr(bodyFrom, next - bodyFrom));
        while (!body.empty() && (body.back() == '\r' || body.back() == '\n')) body.pop_back();
        const OutputForm& output = OutputOf(outputType);
        if (output.dslCards) {
            // The card's lines as the file holds them behind the heading's line.
            body.insert(0, output.headingSeparator);
            body = LaidOut(std::move(body), output);
            const size_t line = body.find("\r\n");
            body.erase(0, line == std::string::npos ? 0 : line + 2);
            count.firstCards.push_back(DslCard(heading, body));
        } else {
            if (!output.cardLineBreak.empty())
                body = ReplaceAll(body, "<br>", output.cardLineBreak, Compare::Exact);
            count.firstCards.push_back(CsvCard(heading, body));  // plain lines, no escapes
        }
        from = next;
    }
    if (!OutputOf(outputType).dslCards) count.cardLayout = CardLayout::TwoColumns;
}

// The first articles of a piece as the Bible program shows them: the .htm from an article's
// offset to the next one's (the piece's end for its last), under the index's heading.
void TakeBibleCards(ArticleCount& count, std::string_view piece, std::string_view entries) {
    std::vector<std::pair<std::string_view, size_t>> found;  // heading, offset
    for (size_t at = 0;
         at + 2 <= entries.size() && count.firstCards.size() + found.size() <= kHeadingsShown;) {
        const size_t from = at + 2;
        const size_t close = entries.find(" \r\n", from);
        if (close == std::string_view::npos) break;
        at = entries.find("\r\n", close + 3);
        const std::string_view number =
            entries.substr(close + 3, at == std::string_view::npos ? at : at - close - 3);
        found.emplace_back(entries.substr(from, close - from),
                           static_cast<size_t>(std::stoull(std::string(number))));
        if (at == std::string_view::npos) break;
    }
    for (size_t k = 0; k < found.size() && count.firstCards.size() < kHeadingsShown; ++k) {
        const size_t begin = std::min(found[k].second, piece.size());
        const size_t end =
            k + 1 < found.size() ? std::max(found[k + 1].second, begin) : piece.size();
        count.firstCards.push_back(
            HtmlCard(Cp1251ToUtf8(found[k].first), Cp1251ToUtf8(piece.substr(begin, end - begin))));
    }
}

// `passes`: the text roads' replacements for the request (made once for all its pieces).
void CountPiece(ArticleCount& count, const BuildRequest& request, const PiecePasses* passes,
                const std::string& piece, const std::filesystem::path& scratchFile,
                CancelProgress& progress) {
    if (request.outputType == BibleDictionary) {
        IndexedPiece indexed =
            IndexHeadings(piece, request.startMarker, request.endMarker, 0, progress);
        count.articles += indexed.count;
        TakeIndexedHeadings(count, indexed.entries, progress);
        if (count.firstCards.size() < kHeadingsShown) TakeBibleCards(count, piece, indexed.entries);
        count.unclosedStarts +=
            UnclosedStarts(piece, request.startMarker, request.endMarker, progress);
        return;
    }
    std::string text = passes->Normalise(std::string(piece), scratchFile);
    progress.Check();
    TakeMarkedHeadings(count, text, request.outputType, progress);
    if (count.firstCards.size() < kHeadingsShown) TakeMarkedCards(count, text, request.outputType);
    count.unclosedStarts += UnclosedStarts(text, kStartPlaceholder, kEndPlaceholder, progress);
    count.articles += MarkArticles(text, request.outputType, piece.size() + 1, progress);
}

}  // namespace

void CountMarkedText(ArticleCount& count, std::string_view normalised, int outputType) {
    const std::atomic<bool> never{false};
    CancelProgress progress(never);
    // MarkArticles walks the same pairs of placeholders: one article per heading taken.
    count.articles += TakeMarkedHeadings(count, normalised, outputType, progress);
    count.unclosedStarts +=
        UnclosedStarts(normalised, kStartPlaceholder, kEndPlaceholder, progress);
}

void CountIndexedText(ArticleCount& count, std::string_view piece, std::string_view startMarker,
                      std::string_view endMarker) {
    const std::atomic<bool> never{false};
    CancelProgress progress(never);
    IndexedPiece indexed = IndexHeadings(piece, startMarker, endMarker, 0, progress);
    count.articles += indexed.count;
    TakeIndexedHeadings(count, indexed.entries, progress);
    count.unclosedStarts += UnclosedStarts(piece, startMarker, endMarker, progress);
}

ArticleCount CountArticles(const BuildRequest& request, const std::string& viewText,
                           const PieceStore& store, const std::filesystem::path& scratchFile,
                           const std::atomic<bool>& cancel, size_t headingsKept) {
    ArticleCount count;
    count.headingsKept = headingsKept;
    CancelProgress progress(cancel);
    try {
        const int pieces = request.Pieces();
        std::optional<PiecePasses> passes;
        if (request.outputType != BibleDictionary) passes.emplace(request);
        const PiecePasses* p = passes ? &*passes : nullptr;
        for (int i = 0; i < pieces; ++i) {
            progress.Check();
            count.pieces.emplace_back();
            // The view stands for the piece in hand, as the build saves it there first.
            if (!request.Split() || i + 1 == request.curPiece) {
                CountPiece(count, request, p, viewText, scratchFile, progress);
            } else {
                const std::string piece = store.LoadPiece(i + 1);
                CountPiece(count, request, p, piece, scratchFile, progress);
            }
        }
    } catch (const Cancelled&) {
        count.cancelled = true;
    } catch (const std::exception& e) {
        count.error = e.what();
    }
    return count;
}

}  // namespace dravik
