// The StarDict dictionary: NAME.ifo, NAME.idx, NAME.syn and NAME.dict.dz (or NAME.dict) in a
// folder of their own, written by StarDictWriter from the articles' HTML.
#pragma once

#include <memory>
#include <optional>

#include "formats/article_writer.h"
#include "formats/stardict/stardict_writer.h"

namespace dravik {

// Its options are `options` with the book name, the source's name and the workers of `setup`.
std::unique_ptr<ArticleWriter> MakeStarDictOutput(StarDictOptions options,
                                                  const ArticleWriterSetup& setup);
// What a writer that MakeStarDictOutput made wrote, after its Finish.
const std::optional<StarDictResult>& StarDictOutputResult(const ArticleWriter& writer);

}  // namespace dravik
