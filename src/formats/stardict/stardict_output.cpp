#include "formats/stardict/stardict_output.h"

#include <utility>

namespace dravik {
namespace {

StarDictOptions WithSetup(StarDictOptions options, const ArticleWriterSetup& setup) {
    options.jobs = setup.workers;
    options.bookName = setup.name;
    options.sourceName = setup.sourceName;
    return options;
}

}  // namespace

StarDictOutput::StarDictOutput(StarDictOptions options, const ArticleWriterSetup& setup)
    : writer_(WithSetup(std::move(options), setup)) {}

void StarDictOutput::Begin(const std::filesystem::path& folder, std::string_view stem) {
    folder_ = folder;
    stem_ = stem;
    writer_.Begin(folder, stem);  // the articles' HTML goes to the disk as it comes
}

void StarDictOutput::Add(std::string_view heading, const RichText& article) {
    writer_.AddHtml(heading, RichTextToHtml(article));
}

std::vector<std::filesystem::path> StarDictOutput::Finish() {
    result_ = writer_.Write(folder_, stem_);
    std::vector<std::filesystem::path> files;
    for (const auto* path : {&result_->ifo, &result_->idx, &result_->dict, &result_->syn})
        if (!path->empty()) files.push_back(*path);
    return files;
}

void StarDictOutput::ConvertArticle(const RichText& article, std::string& bytes) const {
    bytes += RichTextToHtml(article);
}

void StarDictOutput::AddConverted(std::string_view heading, std::string_view html) {
    writer_.AddHtml(heading, html);
}

bool StarDictOutput::BeginParts(std::string_view heading) {
    toHtml_ = HtmlInParts();
    return writer_.BeginHtml(heading);
}

void StarDictOutput::AddPart(const RichText& part, bool on) {
    html_.clear();
    toHtml_.Add(part, on, html_);
    writer_.AddHtmlPart(html_);
}

void StarDictOutput::EndParts() {
    writer_.EndHtml();
}

}  // namespace dravik
