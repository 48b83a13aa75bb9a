// The writers of the Unicode outputs' rows (UnicodeOutputForm::writer). A writer of formats/
// knows no build: its row gives it the options the build's request holds for it, and puts what
// the writer says of its files into the build's result.
#pragma once

#include <memory>

#include "formats/article_writer.h"

namespace dravik {

// The Unicode table, CSV and DSL (the DSL's options: UnicodeBuildRequest::dsl).
std::unique_ptr<ArticleWriter> TableRowWriter(const ArticleWriterSetup& setup);
std::unique_ptr<ArticleWriter> CsvRowWriter(const ArticleWriterSetup& setup);
std::unique_ptr<ArticleWriter> DslRowWriter(const ArticleWriterSetup& setup);
// StarDict: the options of UnicodeBuildRequest::stardict.
std::unique_ptr<ArticleWriter> StarDictRowWriter(const ArticleWriterSetup& setup);
// MDict: the options of UnicodeBuildRequest::mdict.
std::unique_ptr<ArticleWriter> MdictRowWriter(const ArticleWriterSetup& setup);

}  // namespace dravik
