#include "formats/dsl/dsl_output.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "convert/dictzip.h"

namespace dravik {
namespace {

// What the header holds for a language not yet found: as long as either found.
constexpr std::string_view kStandIn = "English";

}  // namespace

DslOutput::DslOutput(DslOptions options, ArticleWriterSetup setup)
    : TextFileOutput(UnicodeOutput::Dsl, ".dsl", std::move(setup)), options_(std::move(options)) {
    packed_ = options_.dictzip;
}

std::string DslOutput::FileName(std::string_view stem) const {
    return std::string(stem) + (options_.dictzip ? ".dsl.dz" : ".dsl");
}

std::string DslOutput::IndexLanguage() const {
    return options_.indexLanguage.value_or(HeadingLetters().Language());
}

std::string DslOutput::ContentsLanguage() const {
    return options_.contentsLanguage.value_or(ArticleLetters().Language());
}

std::string DslOutput::Head(bool final) const {
    const UnicodeWriter dsl(UnicodeOutput::Dsl);
    if (!final)
        return dsl.Header(setup_.name, options_.indexLanguage.value_or(std::string(kStandIn)),
                          options_.contentsLanguage.value_or(std::string(kStandIn)));
    return dsl.Header(setup_.name, IndexLanguage(), ContentsLanguage());
}

std::string DslOutput::HeadBytes(std::string_view utf8) const {
    if (options_.encoding == DslEncoding::Utf16LE) return "\xFF\xFE" + Utf8ToUtf16LE(utf8);
    return "\xEF\xBB\xBF" + std::string(utf8);
}

std::vector<std::filesystem::path> DslOutput::Finish() {
    if (!options_.dictzip) return TextFileOutput::Finish();
    WriteFinalHead();
    const std::string dsl = target_.filename().string();
    const std::string plain = dsl.substr(0, dsl.size() - 3);  // NAME.dsl
    Status("Сжимаю " + plain + "...");
    // Deflated from the partial file in large parts: only the deflated bytes are held.
    FileWriter& file = *file_;
    if (file.Size() > uint64_t{kDictzipMaxChunks} * kDictzipChunk)
        throw std::length_error("Файл " + dsl + " не создан: " + std::to_string(file.Size()) +
                                " байт больше, чем вмещает сжатие dictzip; соберите словарь "
                                "без --dictzip");
    DictzipWriter zip(kDictzipChunk, setup_.workers);
    constexpr size_t kPart = size_t{4} << 20;
    for (uint64_t at = 0; at < file.Size(); at += kPart)
        zip.Add(file.ReadAt(at, static_cast<size_t>(std::min<uint64_t>(kPart, file.Size() - at))));
    Status("Записываю " + dsl + "...");
    FileWriter packed(target_, overSource_, overSource_);
    zip.Finish([&packed](std::string_view b) { packed.Write(b); });
    backup_ = Commit(packed);
    return {target_};
}

}  // namespace dravik
