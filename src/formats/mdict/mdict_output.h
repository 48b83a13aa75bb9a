// The MDict dictionary: NAME.mdx (and NAME.mdd of its resources) beside the source, written by
// MdictWriter from the articles' HTML.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/article_writer.h"
#include "formats/mdict/mdict_writer.h"
#include "formats/resources/resource_set.h"

namespace dravik {

// What an MDict build asks of the writer and of the headings.
struct MdictBuild {
    MdictOptions writer;
    bool alternates = false;  // "colour, color": the first heading, the rest redirects
    std::vector<std::string> alternateSeparators;  // as StarDictOptions'
};

// Its options are `asked`, with the title, the source's name and the workers of `setup` (and the
// build's time when none is asked). The pictures and sounds of the articles are carried in
// `resources` (none: left out) into the .mdd.
std::unique_ptr<ArticleWriter> MakeMdictOutput(const MdictBuild& asked,
                                               const ArticleWriterSetup& setup,
                                               std::unique_ptr<ResourceSet> resources = nullptr);
// What a writer that MakeMdictOutput made wrote, after its Finish.
const std::optional<MdictResult>& MdictOutputResult(const ArticleWriter& writer);

}  // namespace dravik
