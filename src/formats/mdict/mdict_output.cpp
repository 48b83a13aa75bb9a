#include "formats/mdict/mdict_output.h"

#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

#include "formats/resources/media_markup.h"
#include "formats/resources/resource_files.h"
#include "formats/stardict/stardict_writer.h"

namespace dravik {
namespace {

// A link to an article as the reader follows it.
constexpr HtmlLinkForm kMdictLinks{"entry://"};

class MdictOutput final : public ArticleWriter {
  public:
    MdictOutput(MdictOptions options, bool alternates, std::vector<std::string> separators,
                std::unique_ptr<ResourceSet> resources)
        : writer_(std::move(options)),
          alternates_(alternates),
          separators_(std::move(separators)),
          resources_(std::move(resources)) {
        if (!resources_) return;
        media_ = HtmlMediaWriter(*resources_);
        form_.media = &media_;
    }

    void Begin(const std::filesystem::path& folder, std::string_view stem) override {
        writer_.Begin(folder, stem);  // the articles' HTML goes to the disk as it comes
    }
    void Add(std::string_view heading, const RichText& article) override {
        AddConverted(heading, RichTextToHtml(article, form_));
    }
    bool Empty() const override { return writer_.Empty(); }
    std::vector<std::filesystem::path> Finish() override {
        // The pictures and sounds go into the .mdd, each under "\NAME".
        if (resources_)
            for (const ResourceFile& file : resources_->Files())
                writer_.AddResource(file.name, ReadResource(file));
        result_ = writer_.Finish();
        std::vector<std::filesystem::path> files{result_->mdx};
        if (!result_->mdd.empty()) files.push_back(result_->mdd);
        return files;
    }

    // The HTML of the articles is made on the workers; the writer only stores it.
    bool ConvertsOnWorkers() const override { return true; }
    void ConvertArticle(const RichText& article, std::string& bytes) const override {
        bytes += RichTextToHtml(article, form_);
    }
    void AddConverted(std::string_view heading, std::string_view html) override {
        const std::vector<std::string> parts = Names(heading);
        writer_.Add(parts[0], html, std::span<const std::string>(parts).subspan(1));
    }

    bool TakesParts() const override { return true; }
    bool BeginParts(std::string_view heading) override {
        toHtml_ = HtmlInParts(form_);
        const std::vector<std::string> parts = Names(heading);
        return writer_.BeginHtml(parts[0], std::span<const std::string>(parts).subspan(1));
    }
    void AddPart(const RichText& part, bool on) override {
        html_.clear();
        toHtml_.Add(part, on, html_);
        writer_.AddHtmlPart(html_);
    }
    void EndParts() override { writer_.EndHtml(); }

    const std::optional<MdictResult>& Result() const { return result_; }
    const ResourceSet* Carried() const override { return resources_.get(); }

  private:
    // A heading and its alternates, as asked: the first is the entry, the rest redirects.
    std::vector<std::string> Names(std::string_view heading) const {
        std::vector<std::string> parts;
        if (alternates_) parts = SplitAlternates(heading, separators_);
        if (parts.empty()) parts.emplace_back(heading);
        return parts;
    }

    MdictWriter writer_;
    bool alternates_;
    std::vector<std::string> separators_;
    HtmlInParts toHtml_;
    std::string html_;
    std::optional<MdictResult> result_;
    // The files the articles refer to (none outside a build); taken on the workers.
    std::unique_ptr<ResourceSet> resources_;
    // The links, and the pictures and sounds of the carried files (none outside a build).
    MediaWriter media_;
    HtmlLinkForm form_ = kMdictLinks;
};

}  // namespace

std::unique_ptr<ArticleWriter> MakeMdictOutput(const MdictBuild& asked,
                                               const ArticleWriterSetup& setup,
                                               std::unique_ptr<ResourceSet> resources) {
    MdictOptions options = asked.writer;
    options.title = setup.name;
    options.sourceName = setup.sourceName;
    if (!options.time) options.time = StarDictBuildTime();
    options.jobs = setup.workers;
    std::vector<std::string> separators = asked.alternateSeparators;
    if (separators.empty()) separators = {", или ", ", "};
    return std::make_unique<MdictOutput>(std::move(options), asked.alternates,
                                         std::move(separators), std::move(resources));
}

const std::optional<MdictResult>& MdictOutputResult(const ArticleWriter& writer) {
    const auto* output = dynamic_cast<const MdictOutput*>(&writer);
    if (!output) throw std::invalid_argument("not a writer of MakeMdictOutput");
    return output->Result();
}

}  // namespace dravik
