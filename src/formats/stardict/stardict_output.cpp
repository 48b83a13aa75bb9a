#include "formats/stardict/stardict_output.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace dravik {
namespace {

class StarDictOutput final : public ArticleWriter {
  public:
    explicit StarDictOutput(StarDictOptions options) : writer_(std::move(options)) {}

    void Begin(const std::filesystem::path& folder, std::string_view stem) override {
        folder_ = folder;
        stem_ = stem;
        writer_.Begin(folder, stem);  // the articles' HTML goes to the disk as it comes
    }
    void Add(std::string_view heading, const RichText& article) override {
        writer_.AddHtml(heading, RichTextToHtml(article));
    }
    bool Empty() const override { return writer_.Empty(); }
    std::vector<std::filesystem::path> Finish() override {
        result_ = writer_.Write(folder_, stem_);
        std::vector<std::filesystem::path> files;
        for (const auto* path : {&result_->ifo, &result_->idx, &result_->dict, &result_->syn})
            if (!path->empty()) files.push_back(*path);
        return files;
    }

    // The HTML of the articles is made on the workers; the writer only stores it.
    bool ConvertsOnWorkers() const override { return true; }
    void ConvertArticle(const RichText& article, std::string& bytes) const override {
        bytes += RichTextToHtml(article);
    }
    void AddConverted(std::string_view heading, std::string_view html) override {
        writer_.AddHtml(heading, html);
    }

    bool TakesParts() const override { return true; }
    bool BeginParts(std::string_view heading) override {
        toHtml_ = HtmlInParts();
        return writer_.BeginHtml(heading);
    }
    void AddPart(const RichText& part, bool on) override {
        html_.clear();
        toHtml_.Add(part, on, html_);
        writer_.AddHtmlPart(html_);
    }
    void EndParts() override { writer_.EndHtml(); }

    const std::optional<StarDictResult>& Result() const { return result_; }

  private:
    StarDictWriter writer_;
    std::filesystem::path folder_;
    std::string stem_;
    HtmlInParts toHtml_;
    std::string html_;
    std::optional<StarDictResult> result_;
};

}  // namespace

std::unique_ptr<ArticleWriter> MakeStarDictOutput(StarDictOptions options,
                                                  const ArticleWriterSetup& setup) {
    options.jobs = setup.workers;
    options.bookName = setup.name;
    options.sourceName = setup.sourceName;
    return std::make_unique<StarDictOutput>(std::move(options));
}

const std::optional<StarDictResult>& StarDictOutputResult(const ArticleWriter& writer) {
    const auto* output = dynamic_cast<const StarDictOutput*>(&writer);
    if (!output) throw std::invalid_argument("not a writer of MakeStarDictOutput");
    return output->Result();
}

}  // namespace dravik
