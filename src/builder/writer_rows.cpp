#include "builder/writer_rows.h"

#include <optional>
#include <type_traits>
#include <utility>

#include "builder/unicode_road.h"
#include "formats/csv/csv_output.h"
#include "formats/dsl/dsl_output.h"
#include "formats/mdict/mdict_output.h"
#include "formats/stardict/stardict_output.h"
#include "formats/table/table_output.h"

namespace dravik {
namespace {

// Writer `W` whose result (W::Result()) goes into the build's result as its member `M`.
template <typename W, auto M>
class Reported final : public W {
  public:
    using W::W;
    void Describe(UnicodeBuildResult& result) const override { result.*M = this->Result(); }
};

// A text file's writer `W`, whose backup of the source (and languages of a DSL) go into the
// build's result.
template <typename W>
class TextReported final : public W {
  public:
    using W::W;
    void Describe(UnicodeBuildResult& result) const override {
        result.sourceBackup = this->Backup();
        if constexpr (std::is_same_v<W, DslOutput>) {
            result.indexLanguage = this->IndexLanguage();
            result.contentsLanguage = this->ContentsLanguage();
        }
    }
};

}  // namespace

std::unique_ptr<ArticleWriter> TableRowWriter(const ArticleWriterSetup& setup) {
    return std::make_unique<TextReported<TableOutput>>(setup);
}

std::unique_ptr<ArticleWriter> CsvRowWriter(const ArticleWriterSetup& setup) {
    return std::make_unique<TextReported<CsvOutput>>(setup);
}

std::unique_ptr<ArticleWriter> DslRowWriter(const ArticleWriterSetup& setup) {
    DslOptions options;
    if (setup.request) options = setup.request->dsl;
    return std::make_unique<TextReported<DslOutput>>(std::move(options), setup);
}

std::unique_ptr<ArticleWriter> StarDictRowWriter(const ArticleWriterSetup& setup) {
    StarDictOptions options;
    if (setup.request && setup.request->stardict) options = *setup.request->stardict;
    return std::make_unique<Reported<StarDictOutput, &UnicodeBuildResult::stardict>>(
        std::move(options), setup);
}

std::unique_ptr<ArticleWriter> MdictRowWriter(const ArticleWriterSetup& setup) {
    MdictBuild asked;
    if (setup.request && setup.request->mdict) asked = *setup.request->mdict;
    return std::make_unique<Reported<MdictOutput, &UnicodeBuildResult::mdict>>(asked, setup);
}

}  // namespace dravik
