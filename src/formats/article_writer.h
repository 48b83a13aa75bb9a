// An output written article by article: the Unicode road finds and converts the source's
// articles and hands them to the output's writer in the source's order, as the workers finish
// their chunks, so that the writer may put its files on the disk while the build runs. The
// writer owns its files (their names, encoding, index and packing) and says which it wrote.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/html_text.h"

namespace dravik {

struct UnicodeBuildRequest;
struct UnicodeBuildResult;
class ResourceSet;

// What every writer is told before the first article.
struct ArticleWriterSetup {
    std::string name;        // the dictionary's name (UTF-8)
    std::string sourceName;  // the source's file name (UTF-8)
    int workers = 0;         // the threads the writer may use (0: its own choice)
    // The build's request, where the output's row reads the writer's options from (the build
    // outlives the writer); none outside a build. A writer itself is given its options by its
    // row and reads nothing of it.
    const UnicodeBuildRequest* request = nullptr;
    // The review's text is wanted (ReviewsItsText).
    bool review = false;
    // A writer whose file may be the source itself (UnicodeOutputForm::replacesSource) writes
    // over it, the source kept as a backup: `isSource` tells a file that is the source (through
    // a link too), and `beforeReplacing` is called before the source is replaced (it throws
    // when the build is to stop). Unset, no file is taken for the source.
    std::function<bool(const std::filesystem::path& file)> isSource;
    std::function<void(const std::filesystem::path& file)> beforeReplacing;
    // What the build is doing, for the user to see (UTF-8); unset, nothing is shown.
    std::function<void(const std::string& status)> status;
};

class ArticleWriter {
  public:
    virtual ~ArticleWriter() = default;
    // Once, before the first article: the files go into `folder` (made when missing), each
    // named `stem` and its ending.
    virtual void Begin(const std::filesystem::path& folder, std::string_view stem) = 0;
    // An article: its heading (UTF-8, one line, blanks trimmed) and its text with its formats.
    virtual void Add(std::string_view heading, const RichText& article) = 0;
    // No article was added.
    virtual bool Empty() const = 0;
    // Writes what is left and puts every file in its place; returns the files written. A writer
    // let go of without Finish leaves no file of its own behind.
    virtual std::vector<std::filesystem::path> Finish() = 0;

    // How a chunk's articles are converted. By default each goes to Add whole on the thread that
    // feeds the writer. A writer that converts on the workers says so here: each worker then
    // makes an article's bytes with ConvertArticle, which may be called on many threads at once
    // and must read nothing the writer changes, and AddConverted takes them in the source's order.
    virtual bool ConvertsOnWorkers() const { return false; }
    virtual void ConvertArticle(const RichText& article, std::string& bytes) const {
        (void)article;
        (void)bytes;
    }
    virtual void AddConverted(std::string_view heading, std::string_view bytes) {
        (void)heading;
        (void)bytes;
    }

    // An article too long to hold whole (many pages) comes a part at a time to a writer that
    // takes parts: BeginParts (false: the heading holds no text and nothing more is given),
    // AddPart for each part in order (`on`: the formats running into the next part), EndParts.
    // A writer that takes none is given the article whole by Add.
    virtual bool TakesParts() const { return false; }
    virtual bool BeginParts(std::string_view heading) {
        (void)heading;
        return false;
    }
    virtual void AddPart(const RichText& part, bool on) {
        (void)part;
        (void)on;
    }
    virtual void EndParts() {}

    // A writer that makes the bytes of its file on the workers a chunk of articles at a time
    // says so here (in place of ConvertsOnWorkers): each worker makes a chunk with NewChunk
    // (which may be called on many threads at once and must read nothing the writer changes),
    // adds the chunk's articles to it in order and closes it; AddChunk takes the chunks in the
    // source's order.
    class Chunk {
      public:
        virtual ~Chunk() = default;
        virtual void Add(std::string_view heading, const RichText& article) = 0;
        // After the last article; `review`, when given, takes the text the review shows of the
        // chunk's articles (UTF-8).
        virtual void Close(std::string* review) = 0;
    };
    virtual bool ConvertsChunks() const { return false; }
    virtual std::unique_ptr<Chunk> NewChunk() const { return nullptr; }
    virtual void AddChunk(Chunk& chunk) { (void)chunk; }

    // The review shows each article as a "heading TAB text" line, or, of a writer that reviews
    // its own text, the text it writes (UTF-8): what ReviewHead gives after Finish, then the
    // articles as the chunks' Close gave them, and of the others (Add, the parts) what
    // TakeReview takes after each call.
    virtual bool ReviewsItsText() const { return false; }
    virtual void TakeReview(std::string& review) { (void)review; }
    virtual std::string ReviewHead() const { return {}; }

    // The pictures and sounds the writer carries with its articles (none: it carries none); the
    // build's check counts them after Finish.
    virtual const ResourceSet* Carried() const { return nullptr; }

    // After Finish: what the writer has to say of its files goes into the build's result (the
    // output's row says it, UnicodeOutputForm::describe, for a writer of formats/, which knows
    // no build).
    virtual void Describe(UnicodeBuildResult& result) const { (void)result; }
};

using MakeArticleWriter = std::unique_ptr<ArticleWriter> (*)(const ArticleWriterSetup& setup);

}  // namespace dravik
