#include "builder/writer_rows.h"

#include <utility>

#include "builder/unicode_road.h"
#include "formats/csv/csv_output.h"
#include "formats/dsl/dsl_output.h"
#include "formats/mdict/mdict_output.h"
#include "formats/stardict/stardict_output.h"
#include "formats/table/table_output.h"

namespace dravik {

std::unique_ptr<ArticleWriter> TableRowWriter(const ArticleWriterSetup& setup) {
    return std::make_unique<TableOutput>(setup);
}

std::unique_ptr<ArticleWriter> CsvRowWriter(const ArticleWriterSetup& setup) {
    return std::make_unique<CsvOutput>(setup);
}

std::unique_ptr<ArticleWriter> DslRowWriter(const ArticleWriterSetup& setup) {
    DslOptions options;
    if (setup.request) options = setup.request->dsl;
    return std::make_unique<DslOutput>(std::move(options), setup);
}

void DescribeTextFile(const ArticleWriter& writer, UnicodeBuildResult& result) {
    result.sourceBackup = dynamic_cast<const TextFileOutput&>(writer).Backup();
}

void DescribeDsl(const ArticleWriter& writer, UnicodeBuildResult& result) {
    DescribeTextFile(writer, result);
    const auto& dsl = dynamic_cast<const DslOutput&>(writer);
    result.indexLanguage = dsl.IndexLanguage();
    result.contentsLanguage = dsl.ContentsLanguage();
}

std::unique_ptr<ArticleWriter> StarDictRowWriter(const ArticleWriterSetup& setup) {
    StarDictOptions options;
    if (setup.request && setup.request->stardict) options = *setup.request->stardict;
    return MakeStarDictOutput(std::move(options), setup);
}

void DescribeStarDict(const ArticleWriter& writer, UnicodeBuildResult& result) {
    result.stardict = StarDictOutputResult(writer);
}

std::unique_ptr<ArticleWriter> MdictRowWriter(const ArticleWriterSetup& setup) {
    MdictBuild asked;
    if (setup.request && setup.request->mdict) asked = *setup.request->mdict;
    return MakeMdictOutput(asked, setup);
}

void DescribeMdict(const ArticleWriter& writer, UnicodeBuildResult& result) {
    result.mdict = MdictOutputResult(writer);
}

}  // namespace dravik
