/*
 * Fills in the DSL-specific parts of a text output whose article handling lies in its base class:
 * the file names, the header, its encoding and the closing steps. The base asks for these through
 * the overrides, and Begin fixes the abbreviations path that Finish later writes to. Finish puts
 * the final header over the first one before the file's bytes are committed or read back for
 * dictzip. Both of its branches return the dictionary first, then the archive and the
 * abbreviations file where these were written.
 */
#include "formats/dsl/dsl_output.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "convert/dictzip.h"
#include "formats/resources/resource_files.h"
#include "workspace/file_store.h"

namespace dravik {
namespace {

// What the header holds for a language not yet found: as long as either found.
constexpr std::string_view kStandIn = "English";

}  // namespace

DslOutput::DslOutput(DslOptions options, ArticleWriterSetup setup,
                     std::unique_ptr<ResourceSet> resources,
                     std::shared_ptr<const Abbreviations> abbreviations)
    : TextFileOutput(UnicodeOutput::Dsl, ".dsl", std::move(setup)),
      options_(std::move(options)),
      resources_(std::move(resources)),
      abbreviations_(std::move(abbreviations)) {
    // Set in the body because the member belongs to the base class, which an initializer list here
    // cannot reach.
    packed_ = options_.dictzip;
    if (resources_) media_ = DslMediaWriter(*resources_);
}

UnicodeWriter DslOutput::NewWriter() const {
    UnicodeWriter writer(UnicodeOutput::Dsl);
    if (resources_) writer.SetMedia(&media_);
    return writer;
}

void DslOutput::Begin(const std::filesystem::path& folder, std::string_view stem) {
    abbreviationsFile_ = folder / (std::string(stem) + std::string(kDslAbbreviationsEnding));
    // Checked only when such a file will be written and the setup supplies isSource; otherwise the
    // base begins straight away.
    if (WritesAbbreviations() && setup_.isSource && setup_.isSource(abbreviationsFile_))
        throw FileError(
            abbreviationsFile_,
            "Словарь не создан: его файл " + abbreviationsFile_.string() + " — это исходный файл");
    TextFileOutput::Begin(folder, stem);
}

void DslOutput::WriteArchive(std::vector<std::filesystem::path>& files) {
    // With no resource set at all, an archive already there is left alone; only a set without
    // files removes it.
    if (!resources_) return;
    // Before the DSL: the DSL, written last, finds its files there. One left by an earlier build
    // goes when this one carries none.
    const std::filesystem::path archive = DslResourceZip(target_);
    const std::vector<ResourceFile> carried = resources_->Files();
    if (carried.empty()) {
        RemoveStale(archive);
        return;
    }
    Status("Записываю " + archive.filename().string() + "...");
    WriteResourceZip(carried, archive);
    files.push_back(archive);
}

void DslOutput::WriteAbbreviations(std::vector<std::filesystem::path>& files) {
    if (!WritesAbbreviations()) return;
    Status("Записываю " + abbreviationsFile_.filename().string() + "...");
    // HeadBytes encodes the whole text here, not just a header, so this file gets the same
    // encoding and byte order mark as the DSL.
    WriteExact(abbreviationsFile_,
               HeadBytes(AbbreviationsDsl(setup_.name, IndexLanguage(), ContentsLanguage(),
                                          *abbreviations_)));
    files.push_back(abbreviationsFile_);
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
    // "A" becomes FF FE 41 00 here, and EF BB BF 41 in the UTF-8 case below.
    if (options_.encoding == DslEncoding::Utf16LE) return "\xFF\xFE" + Utf8ToUtf16LE(utf8);
    return "\xEF\xBB\xBF" + std::string(utf8);
}

std::vector<std::filesystem::path> DslOutput::Finish() {
    std::vector<std::filesystem::path> carried;
    WriteFinalHead();
    WriteArchive(carried);
    if (!options_.dictzip) {
        backup_ = Commit(*file_);
        std::vector<std::filesystem::path> files{target_};
        files.insert(files.end(), carried.begin(), carried.end());
        WriteAbbreviations(files);
        return files;
    }
    const std::string dsl = target_.filename().string();
    // Drops the three characters of ".dz": "a.dsl.dz" gives "a.dsl".
    const std::string plain = dsl.substr(0, dsl.size() - 3);  // NAME.dsl
    Status("Сжимаю " + plain + "...");
    // Deflated from the partial file in large parts: only the deflated bytes are held.
    FileWriter& file = *file_;
    // Refused before any compression; a file of exactly the maximum number of full chunks still
    // passes.
    if (file.Size() > uint64_t{kDictzipMaxChunks} * kDictzipChunk)
        throw std::length_error("Файл " + dsl + " не создан: " + std::to_string(file.Size()) +
                                " байт больше, чем вмещает сжатие dictzip; соберите словарь "
                                "без --dictzip");
    DictzipWriter zip(kDictzipChunk, setup_.workers);
    // Parts of 4 MiB: a file of 10 MiB is added as 4, 4 and 2.
    constexpr size_t kPart = size_t{4} << 20;
    for (uint64_t at = 0; at < file.Size(); at += kPart)
        zip.Add(file.ReadAt(at, static_cast<size_t>(std::min<uint64_t>(kPart, file.Size() - at))));
    Status("Записываю " + dsl + "...");
    FileWriter packed(target_, overSource_, overSource_);
    zip.Finish([&packed](std::string_view b) { packed.Write(b); });
    // The packed file is committed in this branch, while the plain one served only as input to the
    // compression.
    backup_ = Commit(packed);
    std::vector<std::filesystem::path> files{target_};
    files.insert(files.end(), carried.begin(), carried.end());
    WriteAbbreviations(files);
    return files;
}

}  // namespace dravik
