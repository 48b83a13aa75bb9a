// The MDict dictionary: NAME.mdx (and NAME.mdd of its resources) beside the source, written by
// MdictWriter from the articles' HTML.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/article_writer.h"
#include "formats/mdict/mdict_writer.h"

namespace dravik {

// What an MDict build asks of the writer and of the headings.
struct MdictBuild {
    MdictOptions writer;
    bool alternates = false;  // "colour, color": the first heading, the rest redirects
    std::vector<std::string> alternateSeparators;  // as StarDictOptions'
};

class MdictOutput : public ArticleWriter {
  public:
    // `asked` as the build asks it; the title, the source's name and the workers are the
    // setup's, the time the build's when none is asked.
    MdictOutput(const MdictBuild& asked, const ArticleWriterSetup& setup);

    void Begin(const std::filesystem::path& folder, std::string_view stem) override;
    void Add(std::string_view heading, const RichText& article) override;
    bool Empty() const override { return writer_.Empty(); }
    std::vector<std::filesystem::path> Finish() override;

    // The HTML of the articles is made on the workers; the writer only stores it.
    bool ConvertsOnWorkers() const override { return true; }
    void ConvertArticle(const RichText& article, std::string& bytes) const override;
    void AddConverted(std::string_view heading, std::string_view html) override;

    bool TakesParts() const override { return true; }
    bool BeginParts(std::string_view heading) override;
    void AddPart(const RichText& part, bool on) override;
    void EndParts() override;

    // After Finish: what was written.
    const std::optional<MdictResult>& Result() const { return result_; }

  private:
    // A heading and its alternates, as asked: the first is the entry, the rest redirects.
    std::vector<std::string> Names(std::string_view heading) const;

    MdictWriter writer_;
    bool alternates_;
    std::vector<std::string> separators_;
    HtmlInParts toHtml_;
    std::string html_;
    std::optional<MdictResult> result_;
};

}  // namespace dravik
