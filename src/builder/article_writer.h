// An output written article by article: the Unicode road finds and converts the source's
// articles and hands them to the output's writer in the source's order, as the workers finish
// their chunks, so that the writer may put its files on the disk while the build runs. The
// writer owns its files (their names, encoding, index and packing) and says which it wrote.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/html_text.h"

namespace dravik {

// What every writer is told before the first article.
struct ArticleWriterSetup {
    std::string name;        // the dictionary's name (UTF-8)
    std::string sourceName;  // the source's file name (UTF-8)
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
};

using MakeArticleWriter = std::unique_ptr<ArticleWriter> (*)(const ArticleWriterSetup& setup);

}  // namespace dravik
