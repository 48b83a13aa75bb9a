// The StarDict dictionary: NAME.ifo, NAME.idx, NAME.syn and NAME.dict.dz (or NAME.dict) in a
// folder of their own, written by StarDictWriter from the articles' HTML.
#pragma once

#include <memory>

#include "builder/article_writer.h"

namespace dravik {

// Its options are the request's (UnicodeBuildRequest::stardict, the book name and the source's
// name, its workers); without a request, the writer's defaults.
std::unique_ptr<ArticleWriter> MakeStarDictOutput(const ArticleWriterSetup& setup);

}  // namespace dravik
