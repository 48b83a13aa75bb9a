#include "builder/unicode_road.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "builder/build_driver.h"
#include "builder/heading_markup.h"
#include "builder/label_template.h"
#include "builder/output_types.h"
#include "builder/piece_pool.h"
#include "builder/roads.h"
#include "convert/dictzip.h"
#include "convert/link_text.h"
#include "text/compare.h"

namespace dravik {
namespace {

bool IsBlankAt(std::string_view s, size_t i, size_t& length) {
    if (s[i] == ' ' || s[i] == '\t') {
        length = 1;
        return true;
    }
    if (s.substr(i, 2) == "\xC2\xA0") {  // no-break space
        length = 2;
        return true;
    }
    return false;
}

// The heading's lines as one line, tabs as blanks, blanks trimmed at both ends; the text of a
// link to its own article (a permalink "¶" beside the heading) left out.
std::string HeadingLine(const RichText& rich) {
    std::string line;
    if (rich.links.empty()) {
        line = RichTextToPlain(rich);
    } else {
        for (size_t i = 0; i < rich.lines.size(); ++i) {
            if (i > 0) line.push_back('\n');
            for (const RichText::Run& run : rich.RunsOf(rich.lines[i])) {
                const RichText::Link* link = rich.LinkOf(run);
                if (!link || link->kind != LinkKind::kSelf) line += rich.TextOf(run);
            }
        }
    }
    for (char& c : line)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    size_t begin = 0, n = 0;
    while (begin < line.size() && IsBlankAt(line, begin, n)) begin += n;
    size_t end = line.size();
    for (;;) {
        if (end > begin && line[end - 1] == ' ') {
            --end;
        } else if (end >= begin + 2 && line.compare(end - 2, 2, "\xC2\xA0") == 0) {
            end -= 2;
        } else {
            break;
        }
    }
    // Cut in place: the heading's text is not copied again.
    line.erase(end);
    line.erase(0, begin);
    return line;
}

// The parts a long text is converted in (HtmlToRichTextInParts): what the conversion holds at
// once stays this small, whatever the length of the article.
constexpr size_t kPartBytes = size_t{1} << 20;
// What of a plain text FindLineWrap looks at.
constexpr size_t kWrapSample = size_t{1} << 20;

// One article: from its start marker at `p` (the marker `startSize` long) to `next`, the next
// one's (or the end of the text). Finds its heading (`line`) and its body's text, unconverted;
// false when the article is left out. Counts what it meets in `scan`.
bool FindArticle(std::string_view text, size_t p, size_t next, size_t startSize,
                 const ArticleRules& rules, ArticleScan& scan, RichText& heading, std::string& line,
                 std::string_view& body) {
    const size_t headingBegin = p + startSize;
    const std::string_view piece = text.substr(0, next);  // this article and all before it
    const size_t q = Find(piece, rules.endMarker, Compare::Text, headingBegin);
    if (q == std::string_view::npos) {
        ++scan.headingEndMissing;
        return false;
    }
    // A marker that ends inside a tag leaves the rest of the tag to the text behind it, which
    // is read so (HeadingHtmlBegin, BodyHtmlBegin).
    const size_t rawBegin =
        rules.plainText ? headingBegin : HeadingHtmlBegin(piece, p, startSize, q);
    const std::string_view raw = piece.substr(rawBegin, q - rawBegin);
    if (rules.plainText)
        PlainToRichText(raw, heading);
    else
        HtmlToRichText(raw, heading);
    // A link of the heading to an anchor of its own article ("#id") is a permalink: an anchor
    // of the article's text, or (once the anchors are known) one that leads to the heading
    // without the link's text, such as that of a <section id> before the heading.
    if (!heading.links.empty()) {
        const std::vector<std::string> anchors = LinkTargets::AnchorsIn(piece.substr(p));
        for (RichText::Link& link : heading.links) {
            std::string_view href = heading.HrefOf(link);
            href.remove_prefix(std::min(href.size(), href.find_first_not_of(" \t\r\n")));
            if (link.kind != LinkKind::kUnresolved || !href.starts_with("#")) continue;
            const std::string id = LinkTargets::FragmentOf(href);
            if (std::find(anchors.begin(), anchors.end(), id) != anchors.end()) {
                link.kind = LinkKind::kSelf;
            } else if (rules.links) {
                const std::optional<std::string_view> target = rules.links->TargetOf(id);
                link.kind = LinkKind::kSelf;
                if (!target || *target != HeadingLine(heading)) link.kind = LinkKind::kUnresolved;
            }
        }
    }
    scan.numericReferences += heading.numericReferences;
    scan.hiddenText += heading.hiddenText;
    line = HeadingLine(heading);
    if (!rules.plainText) CollapseBlanks(line);
    if (line.empty()) {
        ++scan.emptyHeadings;
        return false;
    }
    body = piece.substr(rules.plainText ? q + rules.endMarker.size()
                                        : BodyHtmlBegin(piece, q, rules.endMarker.size()));
    // The blanks that part a plain article from its heading and the next one are no text of it
    // (in HTML they go as a browser drops them).
    if (rules.plainText) {
        const size_t first = body.find_first_not_of(" \t");
        body.remove_prefix(first == std::string_view::npos ? body.size() : first);
        const size_t last = body.find_last_not_of(" \t\r\n");
        body = body.substr(0, last == std::string_view::npos ? 0 : last + 1);
    }
    ++scan.articles;
    return true;
}

// The body's text converted in parts of kPartBytes, handed to `sink` (HtmlToRichTextInParts);
// its counts go to `scan`.
void ConvertInParts(std::string_view body, const ArticleRules& rules, ArticleScan& scan,
                    RichText& scratch, const RichTextSink& sink, std::string_view heading = {}) {
    if (rules.plainText) {
        WrappedPlainToRichTextInParts(body, rules.wrap, scratch, kPartBytes, sink);
    } else if (rules.links && !heading.empty()) {
        // The links of each part are looked up before the part goes on; the part is `scratch`.
        HtmlToRichTextInParts(body, scratch, kPartBytes, [&](const RichText& part, bool on) {
            rules.links->Resolve(heading, const_cast<RichText&>(part), scan.links);
            sink(part, on);
        });
    } else {
        HtmlToRichTextInParts(body, scratch, kPartBytes, sink);
    }
    scan.numericReferences += scratch.numericReferences;
    scan.hiddenText += scratch.hiddenText;
    scan.joinedLines += scratch.joinedLines;
}

// One article as FindArticle finds it, its body converted whole and handed to `article`.
void ScanArticle(std::string_view text, size_t p, size_t next, size_t startSize,
                 const ArticleRules& rules, ArticleScan& scan, RichText& heading,
                 RichText& bodyText, const ArticleSink& article) {
    std::string line;
    std::string_view body;
    if (!FindArticle(text, p, next, startSize, rules, scan, heading, line, body)) return;
    if (rules.plainText)
        WrappedPlainToRichText(body, rules.wrap, bodyText);
    else
        HtmlToRichText(body, bodyText);
    scan.numericReferences += bodyText.numericReferences;
    scan.hiddenText += bodyText.hiddenText;
    scan.joinedLines += bodyText.joinedLines;
    if (rules.links) {
        rules.links->Resolve(line, bodyText, scan.links);
        DropSelfLinkLines(bodyText);
    }
    article(line, bodyText);
}

// The text before the first article, which no article takes: what of it a browser shows, and
// what it hides, counted in `scan`.
void ScanBeforeArticles(std::string_view text, const ArticleRules& rules, ArticleScan& scan,
                        RichText& scratch) {
    if (text.empty()) return;
    ArticleScan counts;  // only its hidden text counts: no reference of it is written
    ConvertInParts(text, rules, counts, scratch, [&](const RichText& part, bool) {
        for (const char c : part.text) {
            const auto b = static_cast<unsigned char>(c);
            scan.outsideText += (b & 0xC0) != 0x80 && b != ' ' && b != '\t';
        }
    });
    scan.hiddenText += counts.hiddenText;
}

std::string StartOf(const ArticleRules& rules) {
    return (rules.newLine ? "\r\n" : "") + rules.startMarker;
}

constexpr std::string_view kBody = "<body";

// A part of the source's text; `hold` keeps it alive when it is a text of its own (a piece
// read from its file), else it lives as long as the request's view or store. A piece in memory
// that is let go of after the build is let go of when its last hold goes (PieceStore::DropPiece):
// every chunk cut from it is converted then, and the text carried on is a copy.
struct SourcePart {
    std::string_view text;
    std::shared_ptr<const void> hold;
};

// The source's text in order, a part at a time: the whole view, or the pieces one by one. Pieces
// in memory are read where they are (the view stands for the current one); a piece file is read
// when its turn comes.
class SourceParts {
  public:
    // `take`: each piece read from a file is taken from the store, and each piece in memory is
    // dropped from it once no part or chunk holds it (see takePieces).
    explicit SourceParts(const UnicodeBuildRequest& request, bool take = false)
        : request_(request), take_(take) {
        split_ = request.pieceCount > 1 && request.store;
        if (split_ && request.store->InMemory()) {
            std::vector<std::string> none;
            try {
                views_ = request.store->Views(request.pieceCount, none);
                if (request.curPiece >= 1 && request.curPiece <= request.pieceCount)
                    views_[static_cast<size_t>(request.curPiece - 1)] = request.viewText;
            } catch (const FileError&) {
                // A piece missing: read one by one, its error comes in its turn.
                views_.clear();
            }
        }
    }
    // The next part; false at the end.
    bool Next(SourcePart& part) {
        part.hold.reset();
        if (!split_) {
            if (piece_ > 0) return false;
            piece_ = 1;
            part.text = request_.viewText;
            return true;
        }
        if (piece_ >= request_.pieceCount) return false;
        ++piece_;
        if (!views_.empty()) {
            part.text = views_[static_cast<size_t>(piece_ - 1)];
            if (take_) part.hold = DropWhenLetGo(piece_);
        } else if (piece_ == request_.curPiece) {
            part.text = request_.viewText;
            // The view stands for it; the store's copy is let go of all the same.
            if (take_) (void)request_.store->TakePiece(piece_);
        } else {
            auto text = std::make_shared<const std::string>(
                take_ ? request_.store->TakePiece(piece_) : request_.store->LoadPiece(piece_));
            part.text = *text;
            part.hold = std::move(text);
        }
        return true;
    }
    double Done() const {
        if (!split_) return piece_ > 0 ? 1 : 0;
        return static_cast<double>(piece_) / request_.pieceCount;
    }

  private:
    // A hold on piece `k` in memory that drops it from the store when the last copy goes (on
    // whichever thread lets go of it last).
    std::shared_ptr<const void> DropWhenLetGo(int k) const {
        const PieceStore* store = request_.store;
        static const char token = 0;
        return std::shared_ptr<const void>(&token,
                                           [store, k](const void*) { store->DropPiece(k); });
    }

    const UnicodeBuildRequest& request_;
    bool take_ = false;
    bool split_ = false;
    int piece_ = 0;
    std::vector<std::string_view> views_;  // the pieces in memory
};

// The first `n` bytes of the source (fewer when it is shorter).
std::string HeadOf(const UnicodeBuildRequest& request, size_t n) {
    SourceParts parts(request);
    std::string head;
    SourcePart part;
    while (head.size() < n && parts.Next(part)) head.append(part.text.substr(0, n - head.size()));
    return head;
}

// Where the source's first "<body" stands, npos when it holds none.
size_t BodyStart(const UnicodeBuildRequest& request) {
    SourceParts parts(request);
    std::string tail;   // the bytes before the part that may begin a "<body" running into it
    size_t offset = 0;  // of `tail` in the source
    SourcePart part;
    while (parts.Next(part)) {
        std::string text = tail;
        text += part.text;
        const size_t at = Find(text, kBody, Compare::Text);
        if (at != std::string_view::npos) return offset + at;
        const size_t keep = std::min(text.size(), kBody.size() - 1);
        offset += text.size() - keep;
        tail = text.substr(text.size() - keep);
    }
    return std::string_view::npos;
}

// A stretch of the text holding whole articles, converted on a worker.
struct ArticleChunk {
    // Its text: from its first article's start marker (the first chunk: from the body's start)
    // to the next chunk's (`size` bytes). A slice of a part, or a text of its own where it runs
    // over parts.
    std::string own;
    SourcePart slice;
    bool owned = false;
    size_t size = 0;
    std::string_view Text() const { return owned ? std::string_view(own) : slice.text; }
    // Longer than kLongChunk: converted by the thread that takes it (ConvertChunkDirect).
    bool deferred = false;
    // What its conversion gave.
    ArticleScan scan;
    std::vector<std::string> headings;
    // What the workers made of the articles for the output's writer: the chunk of a writer
    // that converts chunks (ArticleWriter::NewChunk), or the bytes of each article
    // (ArticleWriter::ConvertArticle), or each article's text for the writer to convert.
    std::unique_ptr<ArticleWriter::Chunk> converted;
    std::string bytes;
    std::vector<size_t> articleSizes;  // each article's bytes
    std::vector<RichText> articles;
    std::string review;     // the part of the review text, when wanted
    LabelCounts labels;     // its short italic labels
    long labelsMarked = 0;  // its runs marked as labels of the table of abbreviations
};

// An article (or a part of one) as the writers take it: its short italic labels counted into
// the chunk and, with a table of abbreviations, those of the table marked, on `copy`. The parts
// of a long article hold its labels whole (HtmlToRichTextInParts), so that they count and mark
// what the whole article would.
const RichText& Labelled(const RichText& rich, const UnicodeBuildRequest& request, ArticleChunk& c,
                         RichText& copy) {
    CountLabels(rich, c.labels);
    if (!request.abbreviations || !HoldsLabels(rich, *request.abbreviations)) return rich;
    copy = rich;
    MarkLabels(copy, *request.abbreviations, c.labelsMarked);
    return copy;
}

// The first `what` in the text `carry` + `part` (as if joined) at `from` or behind it.
size_t FindAcross(std::string_view carry, std::string_view part, std::string_view what,
                  size_t from) {
    constexpr size_t none = std::string_view::npos;
    const size_t w = what.size();
    if (from < carry.size()) {
        size_t at = Find(carry, what, Compare::Text, from);
        if (at != none) return at;
        // One that begins in `carry` and runs into `part`.
        const size_t lo = std::max(from, carry.size() - std::min(carry.size(), w - 1));
        std::string window(carry.substr(lo));
        window += part.substr(0, w - 1);
        at = Find(window, what, Compare::Text);
        if (at != none) return lo + at;
    }
    const size_t at =
        Find(part, what, Compare::Text, from > carry.size() ? from - carry.size() : 0);
    return at == none ? none : carry.size() + at;
}

// Whether two finds of `marker` may overlap: a proper beginning of it is also its end.
bool MayOverlap(std::string_view marker) {
    for (size_t k = 1; k < marker.size(); ++k)
        if (Find(marker.substr(marker.size() - k), marker.substr(0, k), Compare::Text) == 0)
            return true;
    return false;
}

// Cuts the source, read a part at a time, into chunks of whole articles as ScanArticles finds
// them: the chunks' articles are those of the whole text. Only the places where chunks begin
// are looked for here; the articles inside a chunk are found by its worker. The text before the
// body (`skip` bytes) is passed over; the first chunk begins where the body does, so that its
// worker finds the text before the first article too.
class ArticleCutter {
  public:
    // A chunk holds the articles that begin in its first `chunkBytes` bytes.
    ArticleCutter(const UnicodeBuildRequest& request, const ArticleRules& rules, size_t skip,
                  size_t chunkBytes, size_t total)
        : parts_(request, request.takePieces),
          total_(total),
          start_(StartOf(rules)),
          chunkBytes_(std::max<size_t>(chunkBytes, 1)),
          skip_(skip),
          chained_(MayOverlap(start_)),
          done_(start_.empty() || rules.endMarker.empty()) {}

    // The next chunk into `c`; false when there is none.
    bool Next(ArticleChunk& c) {
        while (!done_) {
            if (!began_) {
                // The first part, from the body on.
                began_ = true;
                if (!More()) done_ = true;
                continue;
            }
            const size_t end = carry_.size() + part_.text.size();
            size_t next = std::string_view::npos;
            for (;;) {
                if (!chained_) from_ = std::max(from_, at_ + chunkBytes_);
                const size_t m = FindAcross(carry_, part_.text, start_, from_);
                if (m == std::string_view::npos) {
                    // The text read holds no more: the next part is looked at from here on, not
                    // the whole article again.
                    from_ = std::max(from_, end - std::min(end, start_.size() - 1));
                    break;
                }
                from_ = m;
                if (m >= at_ + chunkBytes_) {
                    next = m;
                    break;
                }
                from_ = m + start_.size();  // a find that may overlap the next: go on from its end
            }
            if (next != std::string_view::npos) {
                Emit(next, next, c);
                return true;
            }
            if (More()) continue;
            // The source is read: the last chunk runs to the end of the text.
            if (next == std::string_view::npos) {
                done_ = true;
                next = end;
            }
            Emit(next, end, c);
            return true;
        }
        return false;
    }
    // The source's characters; the rest of it is read to count them.
    size_t SourceSize() {
        SourcePart part;
        while (parts_.Next(part)) read_ += part.text.size();
        return read_;
    }
    double Read() const { return parts_.Done(); }
    // No more chunks are wanted.
    void Stop() { done_ = true; }

  private:
    // The text carry_ + part_ in [a, b) as a chunk's own text or a slice of the part.
    void Emit(size_t size, size_t b, ArticleChunk& c) {
        const size_t a = at_;
        const size_t carried = carry_.size();
        c.size = size - a;
        if (a >= carried) {
            c.owned = false;
            c.slice.text = part_.text.substr(a - carried, b - a);
            c.slice.hold = part_.hold;
        } else {
            c.owned = true;
            if (a == 0 && size >= carried) {
                // All that is carried goes to the chunk and nothing of it is carried on: it is
                // handed over, not copied.
                c.own = std::move(carry_);
                carry_ = std::string();
            } else {
                c.own.assign(carry_, a, b - a);
            }
            if (b > carried) c.own.append(part_.text.substr(0, b - carried));
        }
        at_ = size;
        from_ = size + start_.size();
        // What the next chunk begins with runs from the part: the carried text goes.
        if (at_ >= carried && carried > 0) {
            at_ -= carried;
            from_ -= carried;
            carry_.clear();
        }
    }

    // Reads the next part, keeping of what came before the text from `at_`; false at the end
    // of the source.
    bool More() {
        SourcePart next;
        for (;;) {
            if (!parts_.Next(next)) return false;
            read_ += next.text.size();
            if (skip_ >= next.text.size()) {
                skip_ -= next.text.size();
                continue;
            }
            next.text.remove_prefix(skip_);
            skip_ = 0;
            break;
        }
        // The carried text is added to in place: an article over many parts is copied once.
        const size_t keep = at_;
        if (keep >= carry_.size()) {
            const size_t from = keep - carry_.size();
            carry_.clear();
            if (from < part_.text.size()) Carry(part_.text.substr(from), next.text.size());
        } else {
            carry_.erase(0, keep);
            Carry(part_.text, next.text.size());
        }
        part_ = std::move(next);
        at_ -= std::min(at_, keep);
        from_ -= std::min(from_, keep);
        return true;
    }

    // Adds `text` to the carried text; `next` bytes more are read and not yet carried. A carry
    // that outgrows its memory past a few parts takes room for the rest of the source at once:
    // the long article is then never moved as it grows (only the pages written to are taken
    // from the system), and the parts copied are let go of.
    void Carry(std::string_view text, size_t next) {
        const size_t size = carry_.size() + text.size();
        if (size > carry_.capacity() && carry_.size() >= kLongCarry)
            carry_.reserve(size + next + (total_ > read_ ? total_ - read_ : 0));
        carry_.append(text);
    }
    static constexpr size_t kLongCarry = size_t{1} << 20;

    SourceParts parts_;
    const size_t total_;  // the source's size, as far as it is known before
    const std::string start_;
    const size_t chunkBytes_;
    size_t skip_;
    const bool chained_;  // the start marker may overlap itself: every one is found in turn
    bool done_;
    bool began_ = false;  // the first part is read
    size_t read_ = 0;
    // The text is carry_ + part_: what the current chunk holds of the parts before, then a part.
    std::string carry_;
    SourcePart part_;
    size_t at_ = 0;    // the current chunk's first start marker (the first chunk's: the body)
    size_t from_ = 0;  // where the next start marker is looked for
};

// A chunk longer than this (an article of many pages) is converted on the thread that takes the
// chunks, when its turn comes, and its output goes out a part at a time (DirectOutput): what it
// makes is never held whole, and the chunks cut and not yet taken hold this much at most beside it.
constexpr size_t kLongChunk = size_t{1} << 20;
constexpr size_t kInFlightBytes = 8 * kLongChunk;

// Where a long chunk's output goes as it is made: the output's writer, which takes the long
// chunk's articles a part at a time when it takes parts, else whole, one by one (`article`).
struct DirectOutput {
    ArticleWriter* writer = nullptr;
    std::function<void(std::string_view heading, const RichText& article)> article;
};

// The articles of a long chunk converted a part at a time straight into `out`, on the thread
// that takes the chunks in order; the writer is given what ConvertChunk would give it.
void ConvertChunkDirect(ArticleChunk& c, const ArticleRules& rules,
                        const UnicodeBuildRequest& request, const DirectOutput& out) {
    const std::string start = StartOf(rules);
    const std::string_view text = c.Text().substr(0, c.size);
    RichText heading, scratch, marked;
    ArticleWriter& writer = *out.writer;
    if (!writer.TakesParts()) {
        size_t p = Find(text, start, Compare::Text);
        ScanBeforeArticles(text.substr(0, std::min(p, text.size())), rules, c.scan, heading);
        RichText body;
        while (p != std::string_view::npos) {
            const size_t next = Find(text, start, Compare::Text, p + start.size());
            ScanArticle(text, p, next == std::string_view::npos ? text.size() : next, start.size(),
                        rules, c.scan, heading, body,
                        [&](std::string_view line, const RichText& rich) {
                            c.headings.emplace_back(line);
                            out.article(line, Labelled(rich, request, c, marked));
                        });
            p = next;
        }
        std::string().swap(c.own);
        c.slice = SourcePart();
        return;
    }
    // The review of an article in parts: the writer's own text, or "heading TAB text" lines.
    const bool ownReview = writer.ReviewsItsText();
    std::string reviewed;
    auto takeReview = [&] {
        if (!request.review || !ownReview) return;
        writer.TakeReview(reviewed);
        c.review += ReviewText(reviewed);
        reviewed.clear();
    };
    UnicodeWriter review(UnicodeOutput::Table);
    std::string line;
    std::string_view body;
    size_t p = Find(text, start, Compare::Text);
    ScanBeforeArticles(text.substr(0, std::min(p, text.size())), rules, c.scan, heading);
    while (p != std::string_view::npos) {
        const size_t next = Find(text, start, Compare::Text, p + start.size());
        if (FindArticle(text, p, next == std::string_view::npos ? text.size() : next, start.size(),
                        rules, c.scan, heading, line, body)) {
            c.headings.push_back(line);
            const bool kept = writer.BeginParts(line);
            const bool tableReview = request.review && !ownReview;
            if (tableReview) {
                // The heading as the dictionary holds it, as the review of a whole article
                // shows it: only the text is escaped.
                review.Begin(line);
                review.Body().assign(line).push_back('\t');
            }
            ConvertInParts(
                body, rules, c.scan, scratch,
                [&](const RichText& part, bool on) {
                    if (kept) writer.AddPart(Labelled(part, request, c, marked), on);
                    takeReview();
                    if (tableReview) {
                        review.Part(part, on);
                        c.review += ReviewText(review.Body());
                        review.Body().clear();
                    }
                },
                line);
            if (kept) writer.EndParts();
            takeReview();
            if (tableReview) {
                review.End();  // its "\n"
                review.Body().clear();
                c.review += "\r\n";
            }
        }
        p = next;
    }
    std::string().swap(c.own);
    c.slice = SourcePart();
}

// The articles of a chunk converted for the output's writer: as it converts chunks, into each
// article's bytes, or whole for it to convert.
void ConvertChunk(ArticleChunk& c, const ArticleRules& rules, const UnicodeBuildRequest& request,
                  const ArticleWriter& writer) {
    const std::string start = StartOf(rules);
    const std::string_view text = c.Text().substr(0, c.size);
    RichText heading, body, marked;
    const bool chunks = writer.ConvertsChunks();
    const bool ownBytes = !chunks && writer.ConvertsOnWorkers();
    const bool tableReview = request.review && !writer.ReviewsItsText();
    if (chunks) c.converted = writer.NewChunk();
    // Only the first chunk may begin before an article.
    size_t p = Find(text, start, Compare::Text);
    ScanBeforeArticles(text.substr(0, std::min(p, text.size())), rules, c.scan, heading);
    while (p != std::string_view::npos) {
        const size_t next = Find(text, start, Compare::Text, p + start.size());
        ScanArticle(text, p, next == std::string_view::npos ? text.size() : next, start.size(),
                    rules, c.scan, heading, body,
                    [&](std::string_view line, const RichText& article) {
                        c.headings.emplace_back(line);
                        const RichText& rich = Labelled(article, request, c, marked);
                        if (chunks) {
                            c.converted->Add(line, rich);
                        } else if (ownBytes) {
                            const size_t before = c.bytes.size();
                            writer.ConvertArticle(rich, c.bytes);
                            c.articleSizes.push_back(c.bytes.size() - before);
                        } else {
                            c.articles.push_back(rich);
                        }
                        if (!tableReview) return;
                        c.review.append(line).push_back('\t');
                        c.review += TableEscape(RichTextToPlain(rich));
                        c.review += "\r\n";
                    });
        p = next;
    }
    std::string().swap(c.own);
    c.slice = SourcePart();
    if (chunks) c.converted->Close(request.review && !tableReview ? &c.review : nullptr);
    if (request.review) c.review = ReviewText(c.review);
}

// A chunk taken made empty for the next, the memory of its output kept.
void Reuse(ArticleChunk& c) {
    std::string bytes = std::move(c.bytes);
    bytes.clear();
    c = ArticleChunk();
    c.bytes = std::move(bytes);
}

void AddUp(ArticleScan& sum, const ArticleScan& part) {
    sum.articles += part.articles;
    sum.emptyHeadings += part.emptyHeadings;
    sum.headingEndMissing += part.headingEndMissing;
    sum.numericReferences += part.numericReferences;
    sum.outsideText += part.outsideText;
    sum.hiddenText += part.hiddenText;
    sum.formulaCells += part.formulaCells;
    sum.joinedLines += part.joinedLines;
    sum.links.Add(part.links);
}

// Where an HTML source's articles begin to be looked for: its first "<body".
size_t BodySkip(const UnicodeBuildRequest& request, const ArticleRules& rules) {
    if (rules.plainText) return 0;
    const size_t body = BodyStart(request);
    return body == std::string_view::npos ? 0 : body;
}

// What a chunk gives the anchors: its text before the first article, and each article's
// heading and anchors, read on a worker and added in the source's order.
struct ChunkAnchors {
    struct Article {
        std::string line;
        // The heading without the text of its links to "#id" (ids in `permalinks`): the heading
        // when one of those anchors waits for this article (a permalink beside the heading).
        std::string withoutPermalinks;
        std::vector<std::string> permalinks;
        std::vector<LinkTargets::Anchor> anchors;
    };
    std::vector<LinkTargets::Anchor> preface;
    std::vector<Article> articles;
};

void ReadChunkAnchors(const ArticleChunk& c, const ArticleRules& rules, ChunkAnchors& out,
                      RichText& heading) {
    const std::string start = StartOf(rules);
    const std::string_view text = c.Text().substr(0, c.size);
    std::string line;
    std::string_view body;
    ArticleScan scan;  // counted by the build itself
    size_t p = Find(text, start, Compare::Text);
    LinkTargets::ReadAnchors(text.substr(0, std::min(p, text.size())), out.preface);
    while (p != std::string_view::npos) {
        const size_t next = Find(text, start, Compare::Text, p + start.size());
        const size_t end = next == std::string_view::npos ? text.size() : next;
        if (FindArticle(text, p, end, start.size(), rules, scan, heading, line, body)) {
            ChunkAnchors::Article& a = out.articles.emplace_back();
            a.line = line;
            for (RichText::Link& link : heading.links) {
                const std::string_view href = heading.HrefOf(link);
                if (link.kind != LinkKind::kUnresolved ||
                    href.find_first_not_of(" \t\r\n") != href.find('#'))
                    continue;
                a.permalinks.push_back(LinkTargets::FragmentOf(href));
                link.kind = LinkKind::kSelf;
            }
            if (!a.permalinks.empty()) a.withoutPermalinks = HeadingLine(heading);
            LinkTargets::ReadAnchors(text.substr(p, end - p), a.anchors);
        }
        p = next;
    }
}

void AddChunkAnchors(ChunkAnchors& c, LinkTargets& targets) {
    targets.AddPreface(c.preface);
    for (ChunkAnchors::Article& a : c.articles) {
        const bool permalink =
            std::any_of(a.permalinks.begin(), a.permalinks.end(),
                        [&](const std::string& id) { return targets.Waiting(id); });
        // The heading is kept in the targets' one block of headings.
        const std::string& line = permalink ? a.withoutPermalinks : a.line;
        if (!line.empty()) targets.AddArticle(line, a.anchors);
    }
}

}  // namespace

// The anchors of the whole source and the articles that hold them, found before any article is
// written: the source is read once more, a part at a time, and only the headings are converted,
// a few chunks a worker at a time on the request's workers. What a batch found is added to the
// targets, in the source's order, on this thread while the workers read the next batch.
void FindLinkTargets(const UnicodeBuildRequest& request, const ArticleRules& rules,
                     LinkTargets& targets) {
    UnicodeBuildRequest reading = request;
    reading.takePieces = false;  // the build reads the pieces again
    const size_t total = request.pieceCount > 1 && request.store
                             ? request.store->TotalSize(request.pieceCount)
                             : request.viewText.size();
    const auto workers = static_cast<size_t>(BuildWorkers(request.jobs));
    // Chunks of 64 KiB at most, as the conversion cuts them: what a chunk's articles hold here
    // (each heading and its anchors, about 110 bytes an article beside the heading) stays small
    // beside a source of tiny articles, two chunks a worker in each of the two batches.
    const size_t chunkBytes = std::clamp<size_t>(total / (workers * 16), 1, size_t{1} << 16);
    ArticleCutter cutter(reading, rules, BodySkip(request, rules), chunkBytes, total);
    struct Batch {
        std::vector<ArticleChunk> chunks;
        std::vector<ChunkAnchors> found;
        size_t n = 0;  // the chunks cut into it
    };
    // Two batches: the workers read one while the anchors of the other are added.
    Batch batches[2];
    for (Batch& b : batches) {
        b.chunks.resize(workers * 2);
        b.found.resize(b.chunks.size());
    }
    auto add = [&](Batch& b) {
        for (size_t k = 0; k < b.n; ++k) {
            AddChunkAnchors(b.found[k], targets);
            b.found[k] = ChunkAnchors();
            Reuse(b.chunks[k]);
        }
        b.n = 0;
    };
    Batch* added = nullptr;  // read, its anchors not yet added
    bool more = true;
    for (size_t turn = 0; more; ++turn) {
        Batch& b = batches[turn % 2];
        while (b.n < b.chunks.size() && cutter.Next(b.chunks[b.n])) ++b.n;
        more = b.n == b.chunks.size();
        std::atomic<size_t> taken{0};
        std::exception_ptr error;
        std::mutex failing;
        auto work = [&] {
            RichText heading;
            for (size_t k; (k = taken++) < b.n;) {
                try {
                    ReadChunkAnchors(b.chunks[k], rules, b.found[k], heading);
                } catch (...) {
                    std::lock_guard<std::mutex> lock(failing);
                    if (!error) error = std::current_exception();
                }
            }
        };
        // This thread is one of the workers: it adds the batch before, then reads with them.
        std::vector<std::thread> threads;
        const size_t helpers = std::min(workers, b.n) - std::min<size_t>(1, b.n);
        threads.reserve(helpers);
        for (size_t w = 0; w < helpers; ++w) threads.emplace_back(work);
        try {
            if (added) add(*added);
        } catch (...) {
            taken = b.n;  // the helpers take no more
            for (std::thread& t : threads) t.join();
            throw;
        }
        work();
        for (std::thread& t : threads) t.join();
        added = nullptr;
        if (error) std::rethrow_exception(error);
        added = &b;
    }
    if (added) add(*added);
    targets.Finish();
}

namespace {

// Finds the articles of the whole source a part at a time and converts them chunk by chunk on
// the request's workers; `done` takes each chunk's result on the calling thread in the text's
// order. Each worker cuts the next chunk itself (one at a time) and converts it, so no worker
// waits for the others at any point; a few chunks a worker at most are cut and not yet taken.
// An error comes out in the text's order: the chunks before it are taken first.
template <typename Done>
void ConvertSource(const UnicodeBuildRequest& request, const ArticleRules& rules,
                   BuildProgress& progress, UnicodeBuildResult& result, const DirectOutput& direct,
                   const Done& done) {
    const size_t skip = BodySkip(request, rules);
    const int workers = BuildWorkers(request.jobs);
    // Chunks of 64 KiB at most: what the workers hold at once stays small beside a large source
    // (larger chunks were no faster), and a small source too keeps every worker busy.
    const size_t total = request.pieceCount > 1 && request.store
                             ? request.store->TotalSize(request.pieceCount)
                             : request.viewText.size();
    const size_t chunkBytes =
        std::clamp<size_t>(total / (static_cast<size_t>(workers) * 16), 1, size_t{1} << 16);
    ArticleCutter source(request, rules, skip, chunkBytes, total);
    auto take = [&](ArticleChunk& c) {
        if (c.deferred) ConvertChunkDirect(c, rules, request, direct);
        AddUp(result.scan, c.scan);
        AddCounts(result.labels, c.labels);
        result.labelsMarked += c.labelsMarked;
        for (const std::string& h : c.headings) result.headings.push_back(h);
        done(c);
    };
    if (workers <= 1) {
        ArticleChunk c;
        double lastShown = -1;
        while (source.Next(c)) {
            if (c.size > kLongChunk)
                c.deferred = true;
            else
                ConvertChunk(c, rules, request, *direct.writer);
            take(c);
            Reuse(c);
            if (source.Read() != lastShown) progress.ShowProgress(lastShown = source.Read());
        }
        result.sourceSize = source.SourceSize();
        return;
    }

    struct Slot {
        ArticleChunk chunk;
        bool finished = false;
        std::exception_ptr error;
    };
    const size_t window = static_cast<size_t>(workers) * 4;
    std::vector<Slot> slots(window);
    std::mutex cutting;  // held by the worker cutting the next chunk
    std::mutex mutex;    // guards what follows and the slots' `finished`
    std::condition_variable changed;
    size_t cut = 0, taken = 0;  // chunks cut, and taken by `done`
    size_t inFlight = 0;        // the bytes of the chunks cut and not yet taken
    bool end = false, stop = false;
    double read = 0;
    std::exception_ptr cutError;  // of the chunk after the last one cut
    auto work = [&] {
        for (;;) {
            Slot* slot = nullptr;
            {
                std::lock_guard<std::mutex> turn(cutting);
                size_t seq = 0;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] {
                        return stop || end ||
                               (cut < taken + window &&
                                (cut == taken || inFlight < kInFlightBytes));
                    });
                    if (stop || end) return;
                    seq = cut;
                }
                slot = &slots[seq % window];
                bool got = false;
                std::exception_ptr error;
                try {
                    got = source.Next(slot->chunk);
                } catch (...) {
                    error = std::current_exception();
                }
                std::lock_guard<std::mutex> lock(mutex);
                read = source.Read();
                if (!got) {
                    cutError = error;
                    end = true;
                    changed.notify_all();
                    return;
                }
                ++cut;
                inFlight += slot->chunk.size;
            }
            std::exception_ptr error;
            try {
                if (slot->chunk.size > kLongChunk)
                    slot->chunk.deferred = true;
                else
                    ConvertChunk(slot->chunk, rules, request, *direct.writer);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                slot->error = error;
                slot->finished = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    auto finish = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
    };
    try {
        threads.reserve(static_cast<size_t>(workers));
        for (int w = 0; w < workers; ++w) threads.emplace_back(work);
        double lastShown = -1;
        for (;;) {
            Slot* slot = nullptr;
            double shown = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] {
                    return (taken < cut && slots[taken % window].finished) || (end && taken == cut);
                });
                if (taken == cut) break;
                slot = &slots[taken % window];
                shown = read;
            }
            if (slot->error) std::rethrow_exception(slot->error);
            const size_t size = slot->chunk.size;
            take(slot->chunk);
            Reuse(slot->chunk);
            {
                std::lock_guard<std::mutex> lock(mutex);
                slot->finished = false;
                ++taken;
                inFlight -= size;
            }
            changed.notify_all();
            if (shown != lastShown) progress.ShowProgress(lastShown = shown);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (cutError) std::rethrow_exception(cutError);
    result.sourceSize = source.SourceSize();
}

// The articles handed to the output's writer, which writes its files into the folder STEM +
// the row's folder ending beside the source, or beside it for a row of none.
void BuildWithWriter(const UnicodeOutputForm& form, const UnicodeBuildRequest& request,
                     const ArticleRules& rules, BuildProgress& progress,
                     UnicodeBuildResult& result) {
    const std::string out = InitialOutFile(request.srcName);
    const std::string stem = out.substr(0, out.size() - 4);
    const std::string dictionary(form.dictionary.empty() ? "Словарь" : form.dictionary);
    // A file beside the source, which may replace it, is named as the source's name gives it.
    if (!form.replacesSource && (stem.empty() || stem == "." || stem == ".."))
        throw FileError(request.srcFolder / request.srcName,
                        dictionary + " не создан: из имени исходного файла «" + request.srcName +
                            (form.dictionary.empty() ? "» не выходит имя его файлов"
                                                     : "» не выходит имя файлов словаря") +
                            "; переименуйте исходный файл");
    // The files go into a folder of their own, or beside the source for a row of none.
    const bool ownFolder = !form.folder.empty();
    const std::string folderName = stem + std::string(form.folder);
    const std::filesystem::path folder =
        ownFolder ? request.srcFolder / folderName : request.srcFolder;
    const std::string lead = ownFolder ? folderName + "/" : std::string();
    const std::span<const std::string_view> endings = ownFolder ? form.folderFiles : form.files;
    // A folder of their own may be a link leading back to the source.
    SourceGuard source{request.srcFolder / request.srcName, request.sourceStamp};
    std::vector<std::string_view> ownEndings(endings.begin(), endings.end());
    ownEndings.insert(ownEndings.end(), form.companions.begin(), form.companions.end());
    for (std::string_view ending : form.replacesSource ? decltype(ownEndings)() : ownEndings) {
        const std::filesystem::path file = folder / (stem + std::string(ending));
        if (source.IsSource(file))
            throw FileError(file, dictionary + " не создан: его файл " + file.string() +
                                      " — это исходный файл");
    }
    std::error_code ec;
    const bool folderThere =
        !ownFolder || std::filesystem::exists(std::filesystem::symlink_status(folder, ec));
    ArticleWriterSetup setup;
    setup.name = request.name;
    setup.sourceName = request.srcName;
    setup.workers = BuildWorkers(request.jobs);
    setup.request = &request;
    setup.review = request.review;
    if (form.replacesSource) {
        setup.isSource = [&source](const std::filesystem::path& file) {
            return source.IsSource(file);
        };
        setup.beforeReplacing = [&source, &progress](const std::filesystem::path& file) {
            source.Check(file, progress);
        };
    }
    setup.status = [&progress](const std::string& status) { progress.SetStatus(status); };
    std::unique_ptr<ArticleWriter> writer = form.writer(setup);
    writer->Begin(folder, stem);
    progress.SetStatus("Ищу и преобразую статьи...");
    std::string review;
    DirectOutput direct;
    direct.writer = writer.get();
    const bool ownReview = writer->ReviewsItsText();
    std::string reviewed;
    direct.article = [&](std::string_view heading, const RichText& article) {
        writer->Add(heading, article);
        if (!request.review) return;
        if (ownReview) {
            writer->TakeReview(reviewed);
            review += ReviewText(reviewed);
            reviewed.clear();
            return;
        }
        review += ReviewText(std::string(heading) + "\t" + TableEscape(RichTextToPlain(article)));
        review += "\r\n";
    };
    ConvertSource(request, rules, progress, result, direct, [&](const ArticleChunk& c) {
        if (c.converted) writer->AddChunk(*c.converted);
        if (!c.deferred) {
            const size_t first = result.headings.size() - c.articles.size() - c.articleSizes.size();
            for (size_t k = 0; k < c.articles.size(); ++k)
                writer->Add(result.headings[first + k], c.articles[k]);
            size_t at = 0;
            for (size_t k = 0; k < c.articleSizes.size(); ++k) {
                writer->AddConverted(result.headings[first + k],
                                     std::string_view(c.bytes).substr(at, c.articleSizes[k]));
                at += c.articleSizes[k];
            }
        }
        // A long chunk's articles went to the writer as they were converted; the review of
        // those it took in parts came with the chunk.
        review += c.review;
    });
    if (writer->Empty()) {
        // Nothing to enter: the writer leaves nothing, and the folder goes when this build
        // made it, so that an earlier dictionary there stays whole.
        writer.reset();
        if (!folderThere) std::filesystem::remove(folder, ec);
        result.outFile = lead + stem + std::string(endings.front());
        result.noArticles = true;
        return;
    }
    progress.SetStatus("Записываю " +
                       (ownFolder ? folderName : stem + std::string(endings.front())) + "...");
    result.written = writer->Finish();
    writer->Describe(result);
    if (const ResourceSet* carried = writer->Carried()) result.resources = carried->Count();
    if (form.describe) form.describe(*writer, result);
    if (request.review) result.reviewText = ReviewText(writer->ReviewHead()) + review;
    result.outFile = lead + result.written.front().filename().string();
}

}  // namespace

namespace {

// The text from its first "<body" on (an HTML source's head holds no article), the whole text
// of a plain one or of one without a body.
std::string_view FromTheBody(std::string_view text, const ArticleRules& rules) {
    if (rules.plainText) return text;
    const size_t body = Find(text, kBody, Compare::Text);
    return body == std::string_view::npos ? text : text.substr(body);
}

}  // namespace

ArticleScan ScanArticles(std::string_view text, const ArticleRules& rules,
                         const ArticleSink& article) {
    ArticleScan scan;
    text = FromTheBody(text, rules);
    const std::string start = StartOf(rules);
    if (start.empty() || rules.endMarker.empty()) return scan;
    RichText heading, bodyText;
    size_t p = Find(text, start, Compare::Text);
    ScanBeforeArticles(text.substr(0, std::min(p, text.size())), rules, scan, heading);
    while (p != std::string_view::npos) {
        const size_t next = Find(text, start, Compare::Text, p + start.size());
        ScanArticle(text, p, next, start.size(), rules, scan, heading, bodyText, article);
        p = next;
    }
    return scan;
}

void ConvertArticleBody(std::string_view rawBody, const ArticleRules& rules, RichText& body) {
    if (rules.plainText)
        WrappedPlainToRichText(rawBody, rules.wrap, body);
    else
        HtmlToRichText(rawBody, body);
}

ArticleScan ScanHeadings(
    std::string_view text, const ArticleRules& rules,
    const std::function<void(std::string_view heading, std::string_view rawBody)>& heading) {
    ArticleScan scan;
    text = FromTheBody(text, rules);
    const std::string start = StartOf(rules);
    if (start.empty() || rules.endMarker.empty()) return scan;
    RichText scratch;
    std::string line;
    std::string_view body;
    for (size_t p = Find(text, start, Compare::Text); p != std::string_view::npos;) {
        const size_t next = Find(text, start, Compare::Text, p + start.size());
        if (FindArticle(text, p, next, start.size(), rules, scan, scratch, line, body))
            heading(line, body);
        p = next;
    }
    return scan;
}

namespace {

// What the template of the table of abbreviations is never written over (the written files
// aside, which are known only after the build).
TemplateGuard GuardOf(const UnicodeBuildRequest& request) {
    return {
        request.srcFolder / request.srcName, request.sourceStamp, request.abbreviationsFile, {}};
}

UnicodeBuildResult BuildUnicodeOutput(const UnicodeBuildRequest& request, BuildProgress& progress);

}  // namespace

UnicodeBuildResult BuildUnicode(const UnicodeBuildRequest& request, BuildProgress& progress) {
    // The table is read, and the template's file looked at, before anything is written.
    if (!request.abbreviationsFile.empty() && !request.abbreviations) {
        UnicodeBuildRequest withTable = request;
        withTable.abbreviations =
            std::make_shared<const Abbreviations>(ReadAbbreviations(request.abbreviationsFile));
        return BuildUnicode(withTable, progress);
    }
    // The template's file is refused before the build when it could only be written over the
    // source, the table or a folder, or into no folder.
    if (!request.abbreviationsTemplate.empty())
        CheckTemplateFile(request.abbreviationsTemplate, GuardOf(request));
    UnicodeBuildResult result = BuildUnicodeOutput(request, progress);
    if (!request.abbreviationsTemplate.empty() && !result.noArticles) {
        TemplateGuard guard = GuardOf(request);
        guard.written = result.written;
        WriteTemplateFile(request.abbreviationsTemplate, result.labels, guard);
        result.abbreviationsTemplate = request.abbreviationsTemplate;
    }
    return result;
}

namespace {

UnicodeBuildResult BuildUnicodeOutput(const UnicodeBuildRequest& request, BuildProgress& progress) {
    UnicodeBuildResult result;
    progress.Busy(true);
    // The source is read a piece at a time: an article cut by a piece boundary is found whole.
    ArticleRules rules = ReadingRules(request);
    result.plainText = rules.plainText;
    result.wrap = rules.wrap;
    // A request that names no output builds the first, the table.
    const UnicodeOutputForm& form =
        request.writerOutput ? *request.writerOutput : UnicodeOutputAt(0);
    // The outputs that write links (all but the table and the CSV) look each one up first.
    LinkTargets targets;
    if (LooksUpLinks(request, rules)) {
        progress.SetStatus("Ищу места, к которым ведут ссылки...");
        FindLinkTargets(request, rules, targets);
        rules.links = &targets;
    }
    BuildWithWriter(form, request, rules, progress, result);
    progress.ShowProgress(1);
    progress.Busy(false);
    return result;
}

}  // namespace

bool LooksUpLinks(const UnicodeBuildRequest& request, const ArticleRules& rules) {
    return !rules.plainText && !rules.startMarker.empty() && !rules.endMarker.empty() &&
           (request.writerOutput ? *request.writerOutput : UnicodeOutputAt(0)).writesLinks;
}

ArticleRules ReadingRules(const UnicodeBuildRequest& request) {
    ArticleRules rules{request.startMarker, request.endMarker, request.newLine,
                       IsPlainTextSource(request.srcName, HeadOf(request, 4096))};
    // The usual long-line length is found once, from the text's first megabyte: enough lines to
    // tell, and read again in a moment by the build.
    if (rules.plainText && !request.keepLines)
        rules.wrap = FindLineWrap(HeadOf(request, kWrapSample));
    return rules;
}

UnicodeBuildRequest MakeUnicodeBuildRequest(const AppState& state, const UnicodeInputs& inputs,
                                            std::string_view viewText, const PieceStore& store) {
    const UnicodeOutputForm& form = UnicodeOutputAt(inputs.row);
    auto takes = [&](UnicodeOption option) { return (form.options & option) != 0; };
    UnicodeBuildRequest r;
    r.writerOutput = &form;
    if (form.stardict) r.stardict = takes(StarDictOption) ? inputs.stardict : StarDictOptions{};
    if (form.mdict) {
        r.mdict.emplace();
        if (takes(MdictOption)) {
            r.mdict->writer.description = inputs.stardict.description;
            r.mdict->writer.mergeDuplicates = inputs.stardict.mergeDuplicates;
            r.mdict->alternates = inputs.stardict.alternates;
            r.mdict->alternateSeparators = inputs.stardict.alternateSeparators;
        }
    }
    if (takes(DslEncodingOption)) r.dsl.encoding = inputs.dslEncoding;
    if (takes(AbbreviationsOption)) {
        r.abbreviationsFile = std::filesystem::path(inputs.abbreviationsFile);
        r.abbreviationsTemplate = std::filesystem::path(inputs.abbreviationsTemplate);
    }
    r.dsl.dictzip = takes(DslDictzipOption) && inputs.dslDictzip;
    r.csvTextCells = takes(CsvTextCellsOption) && inputs.csvTextCells;
    r.keepLines = takes(PlainTextOption) && inputs.keepLines;
    if (takes(DslLanguagesOption)) {
        r.dsl.indexLanguage = inputs.indexLanguage;
        r.dsl.contentsLanguage = inputs.contentsLanguage;
    }
    r.name = inputs.name;
    r.startMarker = inputs.startMarker;
    r.newLine = r.startMarker.starts_with("\r\n");
    if (r.newLine) r.startMarker.erase(0, 2);
    r.endMarker = inputs.endMarker;
    r.srcName = state.SrcName;
    r.srcFolder = state.SrcFolder;
    r.sourceStamp = state.SrcStamp;
    r.viewText = viewText;
    r.store = &store;
    r.pieceCount = inputs.pieceCount;
    r.curPiece = state.CurPiece;
    r.review = inputs.review;
    return r;
}

}  // namespace dravik
