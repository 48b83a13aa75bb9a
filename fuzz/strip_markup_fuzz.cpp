// The markup stripper on any bytes: the same text as a byte-by-byte reading of its rule, and
// the scratch file holds exactly that text afterwards.
#include <cstddef>
#include <cstdint>

#include "convert/strip_markup.h"
#include "fuzz_support.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {

const fuzz::ProcessFolder& Folder() {
    static const fuzz::ProcessFolder folder("dravik-fuzz-strip-");
    return folder;
}

}  // namespace
}  // namespace dravik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace dravik;
    const std::string_view in = fuzz::Bytes(data, size);
    const std::string want = fuzz::ReferenceStrip(in);
    DRAVIK_FUZZ_CHECK(StripBytes(in) == want);

    const std::filesystem::path scratch = Folder().Path() / "tz00";
    const std::optional<std::string> stripped = StripMarkup(in, scratch);
    DRAVIK_FUZZ_CHECK(stripped && *stripped == want);
    DRAVIK_FUZZ_CHECK(ReadText(scratch) == want);

    // A scratch file that cannot be written leaves the text as it was.
    std::string text(in);
    DRAVIK_FUZZ_CHECK(!StripMarkupInPlace(text, Folder().Path() / "missing" / "tz00"));
    DRAVIK_FUZZ_CHECK(text == in);
    DRAVIK_FUZZ_CHECK(StripMarkupInPlace(text, scratch) && text == want);
    Folder().Clear();
    return 0;
}
