// The DSL: NAME.dsl beside the source, in UTF-16LE or UTF-8 with its byte order mark, or packed
// with dictzip as NAME.dsl.dz. Its header names the dictionary and its languages: those asked,
// or each found from the letters of the headings or of the articles (counted on the workers as
// they make the cards). The header is written first with a stand-in of the same length and over
// it at the end, so that no second copy of the cards is made.
// The pictures and sounds of its cards ([s]NAME[/s]) go into NAME.dsl.files.zip beside it, and
// the labels of a table of abbreviations ([p]) have their cards in NAME_abrv.dsl.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "convert/abbreviations.h"
#include "formats/resources/resource_set.h"
#include "formats/unicode/text_file_output.h"

namespace dravik {

// The ending of the file of the labels' cards beside a DSL, after the name of its dictionary.
inline constexpr std::string_view kDslAbbreviationsEnding = "_abrv.dsl";

struct DslOptions {
    DslEncoding encoding = DslEncoding::Utf16LE;
    bool dictzip = false;  // NAME.dsl.dz (dictzip of its bytes) in place of NAME.dsl
    // The languages (UTF-8); unset, found from the letters.
    std::optional<std::string> indexLanguage, contentsLanguage;
};

class DslOutput : public TextFileOutput {
  public:
    // `resources`: where the files of the cards' pictures and sounds are carried (none: their
    // alternative text stays); `abbreviations`: the table whose labels the cards mark and
    // NAME_abrv.dsl explains (none, or an empty one: no such file).
    DslOutput(DslOptions options, ArticleWriterSetup setup,
              std::unique_ptr<ResourceSet> resources = nullptr,
              std::shared_ptr<const Abbreviations> abbreviations = nullptr);
    // A NAME_abrv.dsl to be written that is the source is refused (FileError) before anything
    // is written.
    void Begin(const std::filesystem::path& folder, std::string_view stem) override;
    // The archive of the pictures and sounds first (or, when the build carries none, one of an
    // earlier build removed), then the DSL, then NAME_abrv.dsl.
    std::vector<std::filesystem::path> Finish() override;
    const ResourceSet* Carried() const override { return resources_.get(); }

    // After Finish: the languages the header names.
    std::string IndexLanguage() const;
    std::string ContentsLanguage() const;

  protected:
    UnicodeWriter NewWriter() const override;
    std::string Head(bool final) const override;
    std::string HeadBytes(std::string_view utf8) const override;
    bool Utf16() const override { return options_.encoding == DslEncoding::Utf16LE; }
    std::string FileName(std::string_view stem) const override;

  private:
    // The archive written (none when the build carries no file; `files` then holds nothing).
    void WriteArchive(std::vector<std::filesystem::path>& files);
    // NAME_abrv.dsl, after the DSL.
    void WriteAbbreviations(std::vector<std::filesystem::path>& files);
    bool WritesAbbreviations() const { return abbreviations_ && !abbreviations_->entries.empty(); }

    DslOptions options_;
    std::string fileName_;
    std::unique_ptr<ResourceSet> resources_;
    MediaWriter media_;
    std::shared_ptr<const Abbreviations> abbreviations_;
    std::filesystem::path abbreviationsFile_;
};

}  // namespace dravik
