// A dictionary file of text written article by article beside the source (the Unicode table,
// CSV and DSL): the articles' bytes are made on the workers a chunk at a time (UnicodeWriter of
// the output), go to the disk in the source's order, and the file is put in its place at Finish.
// A file that is the source itself is written over it, the source kept as a backup. Each output
// is a writer of its own folder (formats/table, formats/csv, formats/dsl) on this one.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/article_writer.h"
#include "formats/unicode/unicode_writers.h"
#include "workspace/file_store.h"

namespace dravik {

class TextFileOutput : public ArticleWriter {
  public:
    void Begin(const std::filesystem::path& folder, std::string_view stem) override;
    void Add(std::string_view heading, const RichText& article) override;
    bool Empty() const override { return articles_ == 0; }
    std::vector<std::filesystem::path> Finish() override;

    bool ConvertsChunks() const override { return true; }
    std::unique_ptr<Chunk> NewChunk() const override;
    void AddChunk(Chunk& chunk) override;

    bool TakesParts() const override { return true; }
    bool BeginParts(std::string_view heading) override;
    void AddPart(const RichText& part, bool on) override;
    void EndParts() override;

    bool ReviewsItsText() const override { return true; }
    void TakeReview(std::string& review) override;
    std::string ReviewHead() const override { return Head(true); }

    // After Finish: the source kept when the file replaced it (empty when none was).
    const std::filesystem::path& Backup() const { return backup_; }

  protected:
    TextFileOutput(UnicodeOutput output, std::string_view extension, ArticleWriterSetup setup);

    // The writer of the articles' text (of a chunk, or of those given on the feeding thread).
    virtual UnicodeWriter NewWriter() const;
    // The text before the articles (UTF-8): as Begin writes it, and (`final`) as it stands once
    // every article is in. The two are of one length in the file.
    virtual std::string Head(bool final) const;
    // The bytes of the head in the file (a byte order mark before it, say).
    virtual std::string HeadBytes(std::string_view utf8) const { return std::string(utf8); }
    // The articles are written in UTF-16LE (else in UTF-8, as they are made).
    virtual bool Utf16() const { return false; }
    // The file's name in its folder.
    virtual std::string FileName(std::string_view stem) const;

    // The letters of the headings and of the articles so far (counted only by a writer of an
    // output whose UnicodeWriter counts them).
    const LetterCount& HeadingLetters() const { return headingLetters_; }
    const LetterCount& ArticleLetters() const { return articleLetters_; }
    // The fields so far that begin as a formula (counted only by the CSV's UnicodeWriter).
    size_t FormulaCells() const { return formulaCells_; }

    // The head written again as it stands at the end, when it changed.
    void WriteFinalHead();
    // Puts `file` (written as `target_`) in its place, checking the source first when it
    // replaces it; returns the backup kept of the source.
    std::filesystem::path Commit(FileWriter& file);
    void Status(const std::string& text) const {
        if (setup_.status) setup_.status(text);
    }

    const ArticleWriterSetup setup_;
    std::filesystem::path target_;
    std::unique_ptr<FileWriter> file_;
    bool overSource_ = false;
    // The file is packed at Finish from what was written (no backup of the partial file).
    bool packed_ = false;
    std::filesystem::path backup_;

  private:
    // Writes the UTF-8 text made (encoded as the file wants), keeps it for the review when it is
    // wanted, and empties it.
    void Put(std::string& utf8);

    UnicodeOutput output_;
    std::string extension_;
    UnicodeWriter writer_;  // of the articles given on the feeding thread
    std::string review_;
    long articles_ = 0;
    LetterCount headingLetters_, articleLetters_;
    size_t formulaCells_ = 0;
};

}  // namespace dravik
