/*
 * Hands the text by move to the passes built from the request; `scratchFile` goes through to them
 * unchanged.
 */
#include "builder/piece_passes.h"
#include "builder/roads.h"
#include "text/compare.h"

namespace dravik {

std::string NormaliseSource(std::string text, const BuildRequest& request,
                            const std::filesystem::path& scratchFile) {
    return PiecePasses(request).Normalise(std::move(text), scratchFile);
}

}  // namespace dravik
