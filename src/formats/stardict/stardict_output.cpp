#include "formats/stardict/stardict_output.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "convert/abbreviations.h"
#include "formats/resources/media_markup.h"
#include "formats/resources/resource_files.h"

namespace dravik {
namespace {

// A link to an article as the reader follows it.
constexpr HtmlLinkForm kStarDictLinks{"bword://"};

class StarDictOutput final : public ArticleWriter {
  public:
    StarDictOutput(StarDictOptions options, std::unique_ptr<ResourceSet> resources,
                   std::shared_ptr<const Abbreviations> abbreviations)
        : writer_(std::move(options)),
          abbreviations_(std::move(abbreviations)),
          resources_(std::move(resources)) {
        if (!resources_) return;
        media_ = HtmlMediaWriter(*resources_);
        form_.media = &media_;
    }

    void Begin(const std::filesystem::path& folder, std::string_view stem) override {
        folder_ = folder;
        stem_ = stem;
        writer_.Begin(folder, stem);  // the articles' HTML goes to the disk as it comes
    }
    void Add(std::string_view heading, const RichText& article) override {
        writer_.AddHtml(heading, Html(article));
    }
    bool Empty() const override { return writer_.Empty(); }
    std::vector<std::filesystem::path> Finish() override {
        // The pictures and sounds first, into res/ beside the .ifo where readers look for them:
        // the .ifo, written last, finds them there.
        std::vector<std::filesystem::path> carried;
        if (resources_)
            carried = WriteResourceFolder(resources_->Files(),
                                          folder_ / std::string(kStarDictResourceFolder));
        result_ = writer_.Write(folder_, stem_);
        std::vector<std::filesystem::path> files;
        for (const auto* path : {&result_->ifo, &result_->idx, &result_->dict, &result_->syn})
            if (!path->empty()) files.push_back(*path);
        files.insert(files.end(), carried.begin(), carried.end());
        return files;
    }

    // The HTML of the articles is made on the workers; the writer only stores it.
    bool ConvertsOnWorkers() const override { return true; }
    void ConvertArticle(const RichText& article, std::string& bytes) const override {
        // Made where it goes, unless its labels are to be titled afterwards.
        if (abbreviations_)
            bytes += Html(article);
        else
            AppendHtml(article, form_, bytes);
    }
    void AddConverted(std::string_view heading, std::string_view html) override {
        writer_.AddHtml(heading, html);
    }

    bool TakesParts() const override { return true; }
    bool BeginParts(std::string_view heading) override {
        toHtml_ = HtmlInParts(form_);
        return writer_.BeginHtml(heading);
    }
    void AddPart(const RichText& part, bool on) override {
        html_.clear();
        toHtml_.Add(part, on, html_);
        writer_.AddHtmlPart(html_);
    }
    void EndParts() override { writer_.EndHtml(); }

    const std::optional<StarDictResult>& Result() const { return result_; }
    const ResourceSet* Carried() const override { return resources_.get(); }

  private:
    // The article's HTML, each label of the table of abbreviations with its meaning as the
    // title of its <i>, which GoldenDict shows when the pointer rests on it.
    std::string Html(const RichText& article) const {
        std::string html = RichTextToHtml(article, form_);
        if (abbreviations_) TitleLabels(html, *abbreviations_);
        return html;
    }
    StarDictWriter writer_;
    std::shared_ptr<const Abbreviations> abbreviations_;
    std::filesystem::path folder_;
    std::string stem_;
    HtmlInParts toHtml_;
    std::string html_;
    std::optional<StarDictResult> result_;
    // The files the articles refer to (none outside a build); taken on the workers.
    std::unique_ptr<ResourceSet> resources_;
    // The links, and the pictures and sounds of the carried files (none outside a build).
    MediaWriter media_;
    HtmlLinkForm form_ = kStarDictLinks;
};

}  // namespace

std::unique_ptr<ArticleWriter> MakeStarDictOutput(
    StarDictOptions options, const ArticleWriterSetup& setup,
    std::unique_ptr<ResourceSet> resources, std::shared_ptr<const Abbreviations> abbreviations) {
    options.jobs = setup.workers;
    options.bookName = setup.name;
    options.sourceName = setup.sourceName;
    return std::make_unique<StarDictOutput>(std::move(options), std::move(resources),
                                            std::move(abbreviations));
}

const std::optional<StarDictResult>& StarDictOutputResult(const ArticleWriter& writer) {
    const auto* output = dynamic_cast<const StarDictOutput*>(&writer);
    if (!output) throw std::invalid_argument("not a writer of MakeStarDictOutput");
    return output->Result();
}

}  // namespace dravik
