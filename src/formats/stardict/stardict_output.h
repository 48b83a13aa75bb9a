// The StarDict dictionary: NAME.ifo, NAME.idx, NAME.syn and NAME.dict.dz (or NAME.dict) in a
// folder of their own, written by StarDictWriter from the articles' HTML.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "convert/abbreviations.h"
#include "formats/article_writer.h"
#include "formats/resources/resource_set.h"
#include "formats/stardict/stardict_writer.h"

namespace dravik {

// The folder beside the .ifo that the pictures and sounds of the articles go into.
inline constexpr std::string_view kStarDictResourceFolder = "res";

// Its options are `options` with the book name, the source's name and the workers of `setup`.
// The pictures and sounds of the articles are carried in `resources` (none: left out) into
// res/ beside the .ifo; each label of the table `abbreviations` gets its meaning as the title
// of its <i>.
std::unique_ptr<ArticleWriter> MakeStarDictOutput(
    StarDictOptions options, const ArticleWriterSetup& setup,
    std::unique_ptr<ResourceSet> resources = nullptr,
    std::shared_ptr<const Abbreviations> abbreviations = nullptr);
// What a writer that MakeStarDictOutput made wrote, after its Finish.
const std::optional<StarDictResult>& StarDictOutputResult(const ArticleWriter& writer);

}  // namespace dravik
