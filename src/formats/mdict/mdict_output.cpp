#include "formats/mdict/mdict_output.h"

#include <span>
#include <utility>

#include "formats/stardict/stardict_writer.h"

namespace dravik {
namespace {

MdictOptions WriterOptions(const MdictBuild& asked, const ArticleWriterSetup& setup) {
    MdictOptions options = asked.writer;
    options.title = setup.name;
    options.sourceName = setup.sourceName;
    if (!options.time) options.time = StarDictBuildTime();
    options.jobs = setup.workers;
    return options;
}

std::vector<std::string> Separators(const MdictBuild& asked) {
    std::vector<std::string> separators = asked.alternateSeparators;
    if (separators.empty()) separators = {", или ", ", "};
    return separators;
}

}  // namespace

MdictOutput::MdictOutput(const MdictBuild& asked, const ArticleWriterSetup& setup)
    : writer_(WriterOptions(asked, setup)),
      alternates_(asked.alternates),
      separators_(Separators(asked)) {}

void MdictOutput::Begin(const std::filesystem::path& folder, std::string_view stem) {
    writer_.Begin(folder, stem);  // the articles' HTML goes to the disk as it comes
}

void MdictOutput::Add(std::string_view heading, const RichText& article) {
    AddConverted(heading, RichTextToHtml(article));
}

std::vector<std::filesystem::path> MdictOutput::Finish() {
    result_ = writer_.Finish();
    std::vector<std::filesystem::path> files{result_->mdx};
    if (!result_->mdd.empty()) files.push_back(result_->mdd);
    return files;
}

void MdictOutput::ConvertArticle(const RichText& article, std::string& bytes) const {
    bytes += RichTextToHtml(article);
}

void MdictOutput::AddConverted(std::string_view heading, std::string_view html) {
    const std::vector<std::string> parts = Names(heading);
    writer_.Add(parts[0], html, std::span<const std::string>(parts).subspan(1));
}

bool MdictOutput::BeginParts(std::string_view heading) {
    toHtml_ = HtmlInParts();
    const std::vector<std::string> parts = Names(heading);
    return writer_.BeginHtml(parts[0], std::span<const std::string>(parts).subspan(1));
}

void MdictOutput::AddPart(const RichText& part, bool on) {
    html_.clear();
    toHtml_.Add(part, on, html_);
    writer_.AddHtmlPart(html_);
}

void MdictOutput::EndParts() {
    writer_.EndHtml();
}

std::vector<std::string> MdictOutput::Names(std::string_view heading) const {
    std::vector<std::string> parts;
    if (alternates_) parts = SplitAlternates(heading, separators_);
    if (parts.empty()) parts.emplace_back(heading);
    return parts;
}

}  // namespace dravik
