// The StarDict dictionary: NAME.ifo, NAME.idx, NAME.syn and NAME.dict.dz (or NAME.dict) in a
// folder of their own, written by StarDictWriter from the articles' HTML.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/article_writer.h"
#include "formats/stardict/stardict_writer.h"

namespace dravik {

class StarDictOutput : public ArticleWriter {
  public:
    // `options` as asked; the book name, the source's name and the workers are the setup's.
    StarDictOutput(StarDictOptions options, const ArticleWriterSetup& setup);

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
    const std::optional<StarDictResult>& Result() const { return result_; }

  private:
    StarDictWriter writer_;
    std::filesystem::path folder_;
    std::string stem_;
    HtmlInParts toHtml_;
    std::string html_;
    std::optional<StarDictResult> result_;
};

}  // namespace dravik
