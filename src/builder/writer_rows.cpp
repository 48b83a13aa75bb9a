/*
 * Makes the writer of one output from a build's setup, and later copies what that writer found out
 * into the build's result. The two halves meet only in the writer: a describe function must be
 * given the one its own row's factory made, since it asks for results of that kind. A setup may
 * come without a request; the factories then fall back on default options and pass no pictures,
 * sounds or abbreviations. Nothing is kept here between calls.
 */
#include "builder/writer_rows.h"

#include <utility>

#include "builder/unicode_road.h"
#include "formats/csv/csv_output.h"
#include "formats/dsl/dsl_output.h"
#include "formats/mdict/mdict_output.h"
#include "formats/stardict/stardict_output.h"
#include "formats/table/table_output.h"

namespace dravik {
namespace {

// The pictures and sounds a build carries: the files the articles refer to beside the source.
std::unique_ptr<ResourceSet> ResourcesOf(const UnicodeBuildRequest& request) {
    // Each call makes a new set, which the writer it is moved into then owns.
    return std::make_unique<ResourceSet>(request.srcFolder);
}

}  // namespace

std::unique_ptr<ArticleWriter> TableRowWriter(const ArticleWriterSetup& setup) {
    return std::make_unique<TableOutput>(setup);
}

std::unique_ptr<ArticleWriter> CsvRowWriter(const ArticleWriterSetup& setup) {
    // Without a request the test stops at the null pointer and gives false: plain fields.
    return std::make_unique<CsvOutput>(setup, setup.request && setup.request->csvTextCells);
}

std::unique_ptr<ArticleWriter> DslRowWriter(const ArticleWriterSetup& setup) {
    DslOptions options;
    // A copy, since the request is const: the moves below empty only these locals.
    if (setup.request) options = setup.request->dsl;
    std::unique_ptr<ResourceSet> resources;
    std::shared_ptr<const Abbreviations> abbreviations;
    if (setup.request) {
        resources = ResourcesOf(*setup.request);
        abbreviations = setup.request->abbreviations;
    }
    return std::make_unique<DslOutput>(std::move(options), setup, std::move(resources),
                                       std::move(abbreviations));
}

void DescribeTextFile(const ArticleWriter& writer, UnicodeBuildResult& result) {
    // The cast is to a reference, so a writer not derived from TextFileOutput throws std::bad_cast
    // instead of giving null.
    result.sourceBackup = dynamic_cast<const TextFileOutput&>(writer).Backup();
}

void DescribeCsv(const ArticleWriter& writer, UnicodeBuildResult& result) {
    DescribeTextFile(writer, result);
    result.scan.formulaCells = dynamic_cast<const CsvOutput&>(writer).FormulaCells();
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
    // Returns before ResourcesOf, which needs a request to read the source folder from. A request
    // with no StarDict options still goes on below, with default options but its own resources and
    // abbreviations.
    if (!setup.request) return MakeStarDictOutput(std::move(options), setup);
    return MakeStarDictOutput(std::move(options), setup, ResourcesOf(*setup.request),
                              setup.request->abbreviations);
}

void DescribeStarDict(const ArticleWriter& writer, UnicodeBuildResult& result) {
    result.stardict = StarDictOutputResult(writer);
}

std::unique_ptr<ArticleWriter> MdictRowWriter(const ArticleWriterSetup& setup) {
    MdictBuild asked;
    if (setup.request && setup.request->mdict) asked = *setup.request->mdict;
    return MakeMdictOutput(asked, setup, setup.request ? ResourcesOf(*setup.request) : nullptr);
}

void DescribeMdict(const ArticleWriter& writer, UnicodeBuildResult& result) {
    result.mdict = MdictOutputResult(writer);
}

}  // namespace dravik
