#include "builder/unicode_road.h"

#include <algorithm>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "builder/build_driver.h"
#include "builder/output_types.h"
#include "builder/piece_pool.h"
#include "builder/roads.h"
#include "convert/dictzip.h"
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

// The heading's lines as one line, tabs as blanks, blanks trimmed at both ends.
std::string HeadingLine(const RichText& rich) {
    std::string line = RichTextToPlain(rich);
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
    return line.substr(begin, end - begin);
}

// One article: from its start marker at `p` (the marker `startSize` long) to `next`, the next
// one's (or the end of the text). Counts what it meets in `scan`; an article it hands on goes to
// `article`.
void ScanArticle(std::string_view text, size_t p, size_t next, size_t startSize,
                 const ArticleRules& rules, ArticleScan& scan, RichText& heading,
                 RichText& bodyText, const ArticleSink& article) {
    auto convert = [&](std::string_view raw, RichText& out) {
        if (rules.plainText)
            PlainToRichText(raw, out);
        else
            HtmlToRichText(raw, out);
        scan.numericReferences += out.numericReferences;
    };
    const size_t headingBegin = p + startSize;
    const std::string_view piece = text.substr(0, next);  // this article and all before it
    const size_t q = Find(piece, rules.endMarker, Compare::Text, headingBegin);
    if (q == std::string_view::npos) {
        ++scan.headingEndMissing;
        return;
    }
    convert(piece.substr(headingBegin, q - headingBegin), heading);
    const std::string line = HeadingLine(heading);
    if (line.empty()) {
        ++scan.emptyHeadings;
        return;
    }
    std::string_view body = piece.substr(q + rules.endMarker.size());
    // The blanks that part a plain article from its heading and the next one are no text of it
    // (in HTML they go as a browser drops them).
    if (rules.plainText) {
        const size_t first = body.find_first_not_of(" \t");
        body.remove_prefix(first == std::string_view::npos ? body.size() : first);
        const size_t last = body.find_last_not_of(" \t\r\n");
        body = body.substr(0, last == std::string_view::npos ? 0 : last + 1);
    }
    convert(body, bodyText);
    ++scan.articles;
    article(line, bodyText);
}

std::string StartOf(const ArticleRules& rules) {
    return (rules.newLine ? "\r\n" : "") + rules.startMarker;
}

constexpr std::string_view kBody = "<body", kBodyEnd = "</body>";

// The source's text in order, a part at a time: the pieces one by one, or the whole view in
// slices, so that no more than a part of it is copied at once.
class SourceParts {
  public:
    // `take`: each piece is taken from the store, not copied (see takePieces).
    explicit SourceParts(const UnicodeBuildRequest& request, bool take = false)
        : request_(request), take_(take) {
        split_ = request.pieceCount > 1 && request.store;
    }
    // The next part; false at the end.
    bool Next(std::string_view& part) {
        if (!split_) {
            if (at_ >= request_.viewText.size()) return false;
            part = request_.viewText.substr(at_, kSlice);
            at_ += part.size();
            return true;
        }
        if (piece_ >= request_.pieceCount) return false;
        ++piece_;
        if (piece_ == request_.curPiece) {
            part = request_.viewText;
            // The view stands for it; the store's copy is let go of all the same.
            if (take_) (void)request_.store->TakePiece(piece_);
        } else {
            loaded_ = take_ ? request_.store->TakePiece(piece_) : request_.store->LoadPiece(piece_);
            part = loaded_;
        }
        return true;
    }
    double Done() const {
        if (!split_)
            return request_.viewText.empty()
                       ? 1
                       : static_cast<double>(at_) / static_cast<double>(request_.viewText.size());
        return static_cast<double>(piece_) / request_.pieceCount;
    }

  private:
    static constexpr size_t kSlice = size_t{1} << 20;
    const UnicodeBuildRequest& request_;
    bool take_ = false;
    bool split_ = false;
    size_t at_ = 0;
    int piece_ = 0;
    std::string loaded_;
};

// The first `n` bytes of the source (fewer when it is shorter).
std::string HeadOf(const UnicodeBuildRequest& request, size_t n) {
    SourceParts parts(request);
    std::string head;
    std::string_view part;
    while (head.size() < n && parts.Next(part)) head.append(part.substr(0, n - head.size()));
    return head;
}

// Where the source's first "<body" stands, npos when it holds none.
size_t BodyStart(const UnicodeBuildRequest& request) {
    SourceParts parts(request);
    std::string tail;   // the bytes before the part that may begin a "<body" running into it
    size_t offset = 0;  // of `tail` in the source
    std::string_view part;
    while (parts.Next(part)) {
        std::string text = tail;
        text += part;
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
    std::string text;            // from its first article's start marker to the next chunk's
    std::vector<size_t> starts;  // the start marker of each article in `text`
    // What its conversion gave.
    ArticleScan scan;
    std::vector<std::string> headings;
    std::string bytes;              // the output's bytes, or a StarDict's HTML of the articles
    std::vector<size_t> htmlSizes;  // StarDict: the HTML's bytes of each article
    LetterCount headingLetters, articleLetters;
    std::string review;  // the part of the review text, when wanted
};

// Cuts the text, given a part at a time, into chunks of whole articles as ScanArticles finds
// them: the chunks' articles are those of the whole text. The text before the body (from
// `skip`) is passed over, and with HTML the text from the first "</body>" behind it.
class ArticleCutter {
  public:
    // A chunk holds articles until their text passes `chunkBytes`.
    ArticleCutter(const ArticleRules& rules, size_t skip, size_t chunkBytes)
        : start_(StartOf(rules)), chunkBytes_(chunkBytes), skip_(skip), html_(!rules.plainText) {}

    // Adds a part; chunks that are whole go to `chunk`.
    template <typename Sink>
    void Add(std::string_view part, const Sink& chunk) {
        if (ended_) return;
        if (skip_ > 0) {
            const size_t n = std::min(skip_, part.size());
            part.remove_prefix(n);
            skip_ -= n;
        }
        buf_ += part;
        Cut(false, chunk);
    }
    template <typename Sink>
    void Finish(const Sink& chunk) {
        Cut(true, chunk);
    }

  private:
    template <typename Sink>
    void Cut(bool final, const Sink& chunk) {
        if (ended_ && !final) return;
        if (html_ && !ended_) {
            const size_t at = Find(buf_, kBodyEnd, Compare::Text, endFrom_);
            if (at != std::string::npos) {
                buf_.resize(at);
                ended_ = true;
            } else {
                endFrom_ = buf_.size() - std::min(buf_.size(), kBodyEnd.size() - 1);
            }
        }
        const bool whole = final || ended_;
        // Without the whole text, a marker must end before what may begin a "</body>".
        const size_t limit = whole || !html_ ? buf_.size() : endFrom_;
        for (;;) {
            const size_t m = Find(buf_, start_, Compare::Text, from_);
            if (m == std::string::npos) {
                from_ = std::max(from_, buf_.size() - std::min(buf_.size(), start_.size() - 1));
                break;
            }
            if (m + start_.size() > limit) {
                from_ = m;
                break;
            }
            if (!starts_.empty() && m - starts_.front() >= chunkBytes_) Emit(m, chunk);
            starts_.push_back(m);
            from_ = m + start_.size();
        }
        if (whole) {
            if (!starts_.empty()) Emit(buf_.size(), chunk);
            buf_.clear();
            return;
        }
        // What can no longer matter goes.
        size_t keep = starts_.empty() ? from_ : starts_.front();
        if (html_) keep = std::min(keep, endFrom_);
        if (keep > 0) {
            buf_.erase(0, keep);
            for (size_t& s : starts_) s -= keep;
            from_ -= keep;
            endFrom_ -= std::min(endFrom_, keep);
        }
    }

    // The articles started before `end` as a chunk.
    template <typename Sink>
    void Emit(size_t end, const Sink& chunk) {
        ArticleChunk c;
        const size_t first = starts_.front();
        c.text.assign(buf_, first, end - first);
        c.starts.reserve(starts_.size());
        for (size_t s : starts_) c.starts.push_back(s - first);
        starts_.clear();
        chunk(std::move(c));
    }

    const std::string start_;
    const size_t chunkBytes_;
    size_t skip_;
    const bool html_;
    bool ended_ = false;
    std::string buf_;
    std::vector<size_t> starts_;  // the articles of the chunk being gathered, in `buf_`
    size_t from_ = 0;             // where the next start marker is looked for
    size_t endFrom_ = 0;          // where the "</body>" is looked for
};

// The articles of a chunk converted into the output's bytes.
void ConvertChunk(ArticleChunk& c, const ArticleRules& rules, const UnicodeBuildRequest& request) {
    const std::string start = StartOf(rules);
    RichText heading, body;
    const bool stardict = request.stardict.has_value();
    UnicodeWriter writer(request.output);
    writer.Body().clear();  // a CSV's header row comes once, before the first chunk
    for (size_t k = 0; k < c.starts.size(); ++k) {
        const size_t next = k + 1 < c.starts.size() ? c.starts[k + 1] : c.text.size();
        ScanArticle(c.text, c.starts[k], next, start.size(), rules, c.scan, heading, body,
                    [&](std::string_view line, const RichText& text) {
                        c.headings.emplace_back(line);
                        if (!stardict) {
                            writer.Add(line, text);
                            return;
                        }
                        const size_t before = c.bytes.size();
                        c.bytes += RichTextToHtml(text);
                        c.htmlSizes.push_back(c.bytes.size() - before);
                        if (!request.review) return;
                        c.review.append(line).push_back('\t');
                        c.review += TableEscape(RichTextToPlain(text));
                        c.review += "\r\n";
                    });
    }
    std::string().swap(c.text);
    if (stardict) {
        if (request.review) c.review = ReviewText(c.review);
        return;
    }
    c.headingLetters = writer.Headings();
    c.articleLetters = writer.Articles();
    if (request.review) c.review = ReviewText(writer.Body());
    if (request.output == UnicodeOutput::Dsl && request.dslEncoding == DslEncoding::Utf16LE)
        c.bytes = Utf8ToUtf16LE(writer.Body());
    else
        c.bytes = std::move(writer.Body());
}

void AddUp(ArticleScan& sum, const ArticleScan& part) {
    sum.articles += part.articles;
    sum.emptyHeadings += part.emptyHeadings;
    sum.headingEndMissing += part.headingEndMissing;
    sum.numericReferences += part.numericReferences;
}

void AddUp(LetterCount& sum, const LetterCount& part) {
    sum.letters += part.letters;
    sum.cyrillic += part.cyrillic;
}

// The source read a part at a time and cut into rounds of chunks.
class RoundCutter {
  public:
    RoundCutter(const UnicodeBuildRequest& request, const ArticleRules& rules, size_t skip,
                size_t chunkBytes, size_t roundSize)
        : parts_(request, request.takePieces),
          cutter_(rules, skip, chunkBytes),
          roundSize_(roundSize),
          cut_(!StartOf(rules).empty() && !rules.endMarker.empty()) {}

    // The next round's chunks; none when the source is done with.
    std::vector<ArticleChunk> Next() {
        std::vector<ArticleChunk> round;
        auto take = [&](ArticleChunk&& c) { round.push_back(std::move(c)); };
        std::string_view part;
        while (round.size() < roundSize_ && !finished_) {
            if (!parts_.Next(part)) {
                if (cut_) cutter_.Finish(take);
                finished_ = true;
                break;
            }
            sourceSize_ += part.size();
            if (cut_) cutter_.Add(part, take);
        }
        read_ = parts_.Done();
        return round;
    }
    size_t SourceSize() const { return sourceSize_; }
    double Read() const { return read_; }

  private:
    SourceParts parts_;
    ArticleCutter cutter_;
    const size_t roundSize_;
    const bool cut_;
    bool finished_ = false;
    size_t sourceSize_ = 0;
    double read_ = 0;
};

// Finds the articles of the whole source a part at a time and converts them in rounds of chunks
// on the request's workers, the next round cut meanwhile; `done` takes each chunk's result in
// the text's order.
template <typename Done>
void ConvertSource(const UnicodeBuildRequest& request, const ArticleRules& rules,
                   BuildProgress& progress, UnicodeBuildResult& result, const Done& done) {
    size_t skip = 0;
    if (!rules.plainText) {
        const size_t body = BodyStart(request);
        if (body != std::string_view::npos) skip = body;
    }
    const int workers = BuildWorkers(request.jobs);
    // Chunks of 64 KiB at most: what the workers hold at once stays small beside a large source
    // (larger chunks were no faster), and a small source too keeps every worker busy.
    const size_t total = request.pieceCount > 1 && request.store
                             ? request.store->TotalSize(request.pieceCount)
                             : request.viewText.size();
    const size_t chunkBytes =
        std::clamp<size_t>(total / (static_cast<size_t>(workers) * 16), 1, size_t{1} << 16);
    // Two chunks a worker in a round, the next round cut meanwhile: the workers seldom wait at a
    // round's end, and two rounds' text and output stay a small part of a large source.
    RoundCutter cutter(request, rules, skip, chunkBytes, static_cast<size_t>(workers) * 2);
    std::vector<ArticleChunk> round = cutter.Next();
    double read = cutter.Read();
    while (!round.empty()) {
        // With one worker the rounds take turns on this thread.
        std::future<std::vector<ArticleChunk>> next =
            std::async(workers > 1 ? std::launch::async : std::launch::deferred,
                       [&cutter] { return cutter.Next(); });
        RunPieces(
            static_cast<int>(round.size()), workers,
            [&](int i, int) { ConvertChunk(round[static_cast<size_t>(i)], rules, request); },
            [&](int i) {
                ArticleChunk& c = round[static_cast<size_t>(i)];
                AddUp(result.scan, c.scan);
                for (std::string& h : c.headings) result.headings.push_back(std::move(h));
                done(c);
                c = ArticleChunk();
            });
        progress.ShowProgress(read);
        round = next.get();
        read = cutter.Read();
    }
    result.sourceSize = cutter.SourceSize();
}

// The articles as a StarDict dictionary in the folder STEM.stardict beside the source.
void BuildStarDict(const UnicodeBuildRequest& request, const ArticleRules& rules,
                   BuildProgress& progress, UnicodeBuildResult& result) {
    const std::string out = InitialOutFile(request.srcName);
    const std::string stem = out.substr(0, out.size() - 4);
    // The writer refuses these; a source named so is told before the work.
    if (stem.empty() || stem == "." || stem == "..")
        throw FileError(request.srcFolder / request.srcName,
                        "Словарь StarDict не создан: из имени исходного файла «" + request.srcName +
                            "» не выходит имя файлов словаря; переименуйте исходный файл");
    StarDictOptions options = *request.stardict;
    options.bookName = request.name;
    options.sourceName = request.srcName;
    const std::string folderName = stem + ".stardict";
    const std::filesystem::path folder = request.srcFolder / folderName;
    // The files go into a folder of their own, but a link may lead it back to the source.
    const SourceGuard source{request.srcFolder / request.srcName, request.sourceStamp};
    for (const char* ext : {".ifo", ".idx", ".dict", ".dict.dz", ".syn"}) {
        const std::filesystem::path file = folder / (stem + ext);
        if (source.IsSource(file))
            throw FileError(file, "Словарь StarDict не создан: его файл " + file.string() +
                                      " — это исходный файл");
    }
    StarDictWriter writer(std::move(options));
    writer.Begin(folder, stem);  // the articles' HTML goes to the disk as it comes
    progress.SetStatus("Ищу и преобразую статьи...");
    // The articles as "heading TAB text" lines, the text escaped as a table's.
    std::string review;
    ConvertSource(request, rules, progress, result, [&](const ArticleChunk& c) {
        size_t at = 0;
        for (size_t k = 0; k < c.htmlSizes.size(); ++k) {
            writer.AddHtml(result.headings[result.headings.size() - c.htmlSizes.size() + k],
                           std::string_view(c.bytes).substr(at, c.htmlSizes[k]));
            at += c.htmlSizes[k];
        }
        review += c.review;
    });
    if (request.review) result.reviewText = std::move(review);

    progress.SetStatus("Записываю " + folderName + "...");
    StarDictResult written = writer.Write(folder, stem);
    result.outFile = folderName + "/" + stem + ".ifo";
    for (const auto* path : {&written.ifo, &written.idx, &written.dict, &written.syn})
        if (!path->empty()) result.written.push_back(*path);
    result.stardict = std::move(written);
}

}  // namespace

ArticleScan ScanArticles(std::string_view text, const ArticleRules& rules,
                         const ArticleSink& article) {
    ArticleScan scan;
    if (!rules.plainText) {
        const size_t body = Find(text, kBody, Compare::Text);
        if (body != std::string_view::npos) text.remove_prefix(body);
        const size_t bodyEnd = Find(text, kBodyEnd, Compare::Text);
        if (bodyEnd != std::string_view::npos) text = text.substr(0, bodyEnd);
    }
    const std::string start = StartOf(rules);
    if (start.empty() || rules.endMarker.empty()) return scan;
    RichText heading, bodyText;
    size_t p = Find(text, start, Compare::Text);
    while (p != std::string_view::npos) {
        const size_t next = Find(text, start, Compare::Text, p + start.size());
        ScanArticle(text, p, next, start.size(), rules, scan, heading, bodyText, article);
        p = next;
    }
    return scan;
}

UnicodeBuildResult BuildUnicode(const UnicodeBuildRequest& request, BuildProgress& progress) {
    UnicodeBuildResult result;
    progress.Busy(true);
    // The source is read a piece at a time: an article cut by a piece boundary is found whole.
    ArticleRules rules{request.startMarker, request.endMarker, request.newLine,
                       IsPlainTextSource(request.srcName, HeadOf(request, 4096))};
    result.plainText = rules.plainText;
    if (request.stardict) {
        BuildStarDict(request, rules, progress, result);
        progress.ShowProgress(1);
        progress.Busy(false);
        return result;
    }

    const std::string out = InitialOutFile(request.srcName);
    result.outFile = out.substr(0, out.size() - 4) + std::string(UnicodeExtension(request.output));
    const bool dictzip = request.dslDictzip && request.output == UnicodeOutput::Dsl;
    const std::filesystem::path target =
        request.srcFolder / (dictzip ? result.outFile + ".dz" : result.outFile);
    SourceGuard source{request.srcFolder / request.srcName, request.sourceStamp};
    const bool overSource = source.IsSource(target);
    // The output goes to the disk as it is made; a DSL to be compressed into a partial file first,
    // which is deflated at the end (never renamed over the target).
    FileWriter file(target, overSource && !dictzip, overSource && !dictzip);
    auto put = [&](std::string_view part) { file.Write(part); };

    // The DSL's header comes first but its languages are found from every article: it is
    // written with a stand-in of the same length and written again at the end.
    UnicodeWriter writer(request.output);
    const bool dsl = request.output == UnicodeOutput::Dsl;
    const std::string standIn = "English";
    auto encode = [&](std::string_view utf8) {
        std::string head = dsl ? "\xEF\xBB\xBF" : "";
        if (dsl && request.dslEncoding == DslEncoding::Utf16LE)
            return "\xFF\xFE" + Utf8ToUtf16LE(utf8);
        return head.append(utf8);
    };
    const std::string first = writer.Header(request.name, request.indexLanguage.value_or(standIn),
                                            request.contentsLanguage.value_or(standIn)) +
                              writer.Body();
    put(encode(first));
    progress.SetStatus("Ищу и преобразую статьи...");
    LetterCount headingLetters, articleLetters;
    std::string review;
    ConvertSource(request, rules, progress, result, [&](const ArticleChunk& c) {
        put(c.bytes);
        AddUp(headingLetters, c.headingLetters);
        AddUp(articleLetters, c.articleLetters);
        review += c.review;
    });
    result.indexLanguage = request.indexLanguage.value_or(headingLetters.Language());
    result.contentsLanguage = request.contentsLanguage.value_or(articleLetters.Language());
    const std::string header =
        writer.Header(request.name, result.indexLanguage, result.contentsLanguage) + writer.Body();
    if (header != first) {
        const std::string again = encode(header);
        if (again.size() != encode(first).size())
            throw std::logic_error("the DSL header changed its length");
        file.WriteAt(0, again);
    }
    if (request.review) {
        std::string text = ReviewText(header);
        text += review;
        result.reviewText = std::move(text);
    }

    if (dictzip) {
        progress.SetStatus("Сжимаю " + result.outFile + "...");
        // Deflated from the partial file in large parts: only the deflated bytes are held.
        if (file.Size() > uint64_t{kDictzipMaxChunks} * kDictzipChunk)
            throw std::length_error("Файл " + result.outFile +
                                    ".dz не создан: " + std::to_string(file.Size()) +
                                    " байт больше, чем вмещает сжатие dictzip; соберите словарь "
                                    "без --dictzip");
        DictzipWriter zip;
        constexpr size_t kPart = size_t{4} << 20;
        for (uint64_t at = 0; at < file.Size(); at += kPart)
            zip.Add(
                file.ReadAt(at, static_cast<size_t>(std::min<uint64_t>(kPart, file.Size() - at))));
        result.outFile += ".dz";
        progress.SetStatus("Записываю " + result.outFile + "...");
        FileWriter packed(target, overSource, overSource);
        zip.Finish([&packed](std::string_view b) { packed.Write(b); });
        if (overSource) source.Check(target, progress);
        result.sourceBackup = packed.Commit();
    } else {
        progress.SetStatus("Записываю " + result.outFile + "...");
        if (overSource) source.Check(target, progress);
        result.sourceBackup = file.Commit();
    }
    result.written.push_back(target);
    progress.ShowProgress(1);
    progress.Busy(false);
    return result;
}

UnicodeBuildRequest MakeUnicodeBuildRequest(const AppState& state, const UnicodeInputs& inputs,
                                            std::string_view viewText, const PieceStore& store) {
    const UnicodeOutputForm& form = UnicodeOutputAt(inputs.row);
    auto takes = [&](UnicodeOption option) { return (form.options & option) != 0; };
    UnicodeBuildRequest r;
    r.output = form.output;
    if (form.stardict) r.stardict = takes(StarDictOption) ? inputs.stardict : StarDictOptions{};
    if (takes(DslEncodingOption)) r.dslEncoding = inputs.dslEncoding;
    r.dslDictzip = takes(DslDictzipOption) && inputs.dslDictzip;
    if (takes(DslLanguagesOption)) {
        r.indexLanguage = inputs.indexLanguage;
        r.contentsLanguage = inputs.contentsLanguage;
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
