/*
 * Writes articles into one text file that goes to the disk as it is made. Begin opens the file and
 * writes a first head. Articles then come through Add, or through BeginParts, AddPart and
 * EndParts, which share writer_ and empty its body into the file by Put; or they come as chunks
 * already turned into bytes, which AddChunk appends in the order of its calls. Finish joins the
 * counts of both ways, rewrites the head if its final form differs, and commits.
 */
#include "formats/unicode/text_file_output.h"

#include <stdexcept>
#include <utility>

namespace dravik {
namespace {

void AddUp(LetterCount& sum, const LetterCount& part) {
    sum.letters += part.letters;
    sum.cyrillic += part.cyrillic;
}

// A chunk's articles made into the file's bytes on a worker.
class TextChunk final : public ArticleWriter::Chunk {
  public:
    TextChunk(UnicodeWriter made, bool utf16) : writer(std::move(made)), utf16_(utf16) {
        writer.Body().clear();  // a CSV's header row is the head's
    }
    void Add(std::string_view heading, const RichText& article) override {
        writer.Add(heading, article);
    }
    void Close(std::string* review) override {
        // The review text is copied first, as both branches below empty the body.
        if (review) *review += writer.Body();
        if (utf16_) {
            bytes = Utf8ToUtf16LE(writer.Body());
            std::string().swap(writer.Body());  // only the bytes wait to be written
        } else {
            bytes = std::move(writer.Body());
        }
    }

    UnicodeWriter writer;
    std::string bytes;

  private:
    bool utf16_;
};

}  // namespace

TextFileOutput::TextFileOutput(UnicodeOutput output, std::string_view extension,
                               ArticleWriterSetup setup)
    : setup_(std::move(setup)), output_(output), extension_(extension), writer_(output) {
    writer_.Body().clear();
}

UnicodeWriter TextFileOutput::NewWriter() const {
    return UnicodeWriter(output_);
}

std::string TextFileOutput::Head(bool) const {
    return UnicodeWriter(output_).Body();  // a CSV's header row; nothing of the others
}

std::string TextFileOutput::FileName(std::string_view stem) const {
    return std::string(stem) + extension_;
}

void TextFileOutput::Begin(const std::filesystem::path& folder, std::string_view stem) {
    target_ = folder / FileName(stem);
    writer_ = NewWriter();
    writer_.Body().clear();
    overSource_ = setup_.isSource && setup_.isSource(target_);
    // The file goes to the disk as it is made; one to be packed into a partial file first, which
    // is packed at the end (never renamed over the target).
    const bool replace = overSource_ && !packed_;
    file_ = std::make_unique<FileWriter>(target_, replace, replace);
    file_->Write(HeadBytes(Head(false)));
}

// Clearing the text at the end leaves the writer's body with only what comes after this call;
// otherwise the next Put would write the same text again.
void TextFileOutput::Put(std::string& utf8) {
    if (utf8.empty()) return;
    if (setup_.review) review_ += utf8;
    if (Utf16())
        file_->Write(Utf8ToUtf16LE(utf8));
    else
        file_->Write(utf8);
    utf8.clear();
}

void TextFileOutput::Add(std::string_view heading, const RichText& article) {
    writer_.Add(heading, article);
    ++articles_;
    Put(writer_.Body());
}

std::unique_ptr<ArticleWriter::Chunk> TextFileOutput::NewChunk() const {
    return std::make_unique<TextChunk>(NewWriter(), Utf16());
}

// The chunk's counts go straight into the totals, so a chunk must be added only once. Its review
// text was already handed out by Close.
void TextFileOutput::AddChunk(Chunk& chunk) {
    auto& c = static_cast<TextChunk&>(chunk);
    file_->Write(c.bytes);
    articles_ += c.writer.Count();
    formulaCells_ += c.writer.FormulaCells();
    AddUp(headingLetters_, c.writer.Headings());
    AddUp(articleLetters_, c.writer.Articles());
}

// The article is counted here, not in EndParts. What the writer makes of the heading waits in its
// body until the next Put.
bool TextFileOutput::BeginParts(std::string_view heading) {
    writer_.Begin(heading);
    ++articles_;
    return true;
}

void TextFileOutput::AddPart(const RichText& part, bool on) {
    writer_.Part(part, on);
    Put(writer_.Body());
}

void TextFileOutput::EndParts() {
    writer_.End();
    Put(writer_.Body());
}

void TextFileOutput::TakeReview(std::string& review) {
    review += review_;
    review_.clear();
}

// The counts of writer_ must reach the totals before Head(true) is asked for. The last head
// overwrites the first at offset 0, so both need the same length in bytes: after a head of 40
// bytes, one of 41 would destroy the first byte of the articles.
void TextFileOutput::WriteFinalHead() {
    AddUp(headingLetters_, writer_.Headings());
    AddUp(articleLetters_, writer_.Articles());
    formulaCells_ += writer_.FormulaCells();
    writer_ = NewWriter();  // counted once
    writer_.Body().clear();
    const std::string first = Head(false), last = Head(true);
    if (last == first) return;
    const std::string again = HeadBytes(last);
    if (again.size() != HeadBytes(first).size())
        throw std::logic_error("the header changed its length");
    file_->WriteAt(0, again);
}

std::filesystem::path TextFileOutput::Commit(FileWriter& file) {
    // The hook runs before the commit, and only when target_ is the source.
    if (overSource_ && setup_.beforeReplacing) setup_.beforeReplacing(target_);
    return file.Commit();
}

std::vector<std::filesystem::path> TextFileOutput::Finish() {
    WriteFinalHead();
    backup_ = Commit(*file_);
    return {target_};
}

}  // namespace dravik
