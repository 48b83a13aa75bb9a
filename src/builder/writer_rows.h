// The writers of the Unicode outputs' rows (UnicodeOutputForm::writer and describe). A writer of
// formats/ knows no build: its row gives it the options the build's request holds for it, and
// puts what the writer says of its files into the build's result.
#pragma once

#include <memory>

#include "formats/article_writer.h"

namespace dravik {

// The Unicode table, CSV and DSL (the DSL's options: UnicodeBuildRequest::dsl, its table of
// abbreviations and the pictures and sounds it carries): the backup of the source they
// replaced, and the DSL's languages.
std::unique_ptr<ArticleWriter> TableRowWriter(const ArticleWriterSetup& setup);
std::unique_ptr<ArticleWriter> CsvRowWriter(const ArticleWriterSetup& setup);
std::unique_ptr<ArticleWriter> DslRowWriter(const ArticleWriterSetup& setup);
void DescribeTextFile(const ArticleWriter& writer, UnicodeBuildResult& result);
// The CSV (its fields as text: UnicodeBuildRequest::csvTextCells): also the fields that begin as
// a formula, into the result's scan for the check.
void DescribeCsv(const ArticleWriter& writer, UnicodeBuildResult& result);
void DescribeDsl(const ArticleWriter& writer, UnicodeBuildResult& result);
// StarDict: the options of UnicodeBuildRequest::stardict; UnicodeBuildResult::stardict.
std::unique_ptr<ArticleWriter> StarDictRowWriter(const ArticleWriterSetup& setup);
void DescribeStarDict(const ArticleWriter& writer, UnicodeBuildResult& result);
// MDict: the options of UnicodeBuildRequest::mdict; UnicodeBuildResult::mdict.
std::unique_ptr<ArticleWriter> MdictRowWriter(const ArticleWriterSetup& setup);
void DescribeMdict(const ArticleWriter& writer, UnicodeBuildResult& result);

}  // namespace dravik
