// The MDict dictionary: NAME.mdx (and NAME.mdd of its resources) beside the source, written by
// MdictWriter from the articles' HTML.
#pragma once

#include <memory>

#include "builder/article_writer.h"

namespace dravik {

// Its options are the request's (UnicodeBuildRequest::mdict, the title and the source's name,
// its workers); without a request, the writer's defaults.
std::unique_ptr<ArticleWriter> MakeMdictOutput(const ArticleWriterSetup& setup);

}  // namespace dravik
