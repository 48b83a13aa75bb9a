#include "builder/writer_rows.h"

#include <optional>
#include <utility>

#include "builder/unicode_road.h"
#include "formats/mdict/mdict_output.h"
#include "formats/stardict/stardict_output.h"

namespace dravik {
namespace {

// Writer `W` whose result (W::Result()) goes into the build's result as its member `M`.
template <typename W, auto M>
class Reported final : public W {
  public:
    using W::W;
    void Describe(UnicodeBuildResult& result) const override { result.*M = this->Result(); }
};

}  // namespace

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
