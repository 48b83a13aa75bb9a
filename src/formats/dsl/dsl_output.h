// The DSL: NAME.dsl beside the source, in UTF-16LE or UTF-8 with its byte order mark, or packed
// with dictzip as NAME.dsl.dz. Its header names the dictionary and its languages: those asked,
// or each found from the letters of the headings or of the articles (counted on the workers as
// they make the cards). The header is written first with a stand-in of the same length and over
// it at the end, so that no second copy of the cards is made.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/unicode/text_file_output.h"

namespace dravik {

struct DslOptions {
    DslEncoding encoding = DslEncoding::Utf16LE;
    bool dictzip = false;  // NAME.dsl.dz (dictzip of its bytes) in place of NAME.dsl
    // The languages (UTF-8); unset, found from the letters.
    std::optional<std::string> indexLanguage, contentsLanguage;
};

class DslOutput : public TextFileOutput {
  public:
    DslOutput(DslOptions options, ArticleWriterSetup setup);
    std::vector<std::filesystem::path> Finish() override;

    // After Finish: the languages the header names.
    std::string IndexLanguage() const;
    std::string ContentsLanguage() const;

  protected:
    std::string Head(bool final) const override;
    std::string HeadBytes(std::string_view utf8) const override;
    bool Utf16() const override { return options_.encoding == DslEncoding::Utf16LE; }
    std::string FileName(std::string_view stem) const override;

  private:
    DslOptions options_;
    std::string fileName_;
};

}  // namespace dravik
