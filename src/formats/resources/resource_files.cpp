/*
 * Puts carried files on disk, either one by one in a folder or together in a zip archive. In both,
 * an empty path means that the content is in the file's bytes, otherwise it is read from the path.
 * The archive is built under a temporary name and reaches its target only by the last rename,
 * while the folder is filled in place, so a failure midway leaves the files written before it.
 */
#include "formats/resources/resource_files.h"

#include <zip.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "workspace/file_store.h"

namespace dravik {
namespace fs = std::filesystem;
namespace {

// Endings whose content is compressed already: deflate would gain nothing.
bool Compressed(std::string_view name) {
    static constexpr std::array<std::string_view, 10> kEndings{
        ".png", ".jpg", ".jpeg", ".gif", ".webp", ".mp3", ".ogg", ".spx", ".zip", ".oga"};
    for (std::string_view e : kEndings)
        if (name.ends_with(e)) return true;
    return false;
}

// A folder the files go into: made when missing; a link or a file there is refused.
void CheckFolder(const fs::path& folder) {
    std::error_code ec;
    // The status is of the path itself, so a link to a folder counts as a link and is refused too.
    const auto status = fs::symlink_status(folder, ec);
    if (fs::is_symlink(status))
        throw FileError(folder, "записать файлы в папку", "это ссылка, а не папка");
    if (fs::exists(status) && !fs::is_directory(status))
        throw FileError(folder, "записать файлы в папку", "это не папка");
    // A false return without an error means the folder is there by now, so the error code decides.
    if (!fs::exists(status) && !fs::create_directories(folder, ec) && ec)
        throw FileError(folder, "создать папку", SystemMessage(ec.value()));
}

}  // namespace

std::string ReadResource(const ResourceFile& file) {
    return file.path.empty() ? file.bytes : ReadText(file.path);
}

std::vector<fs::path> WriteResourceFolder(std::span<const ResourceFile> files,
                                          const fs::path& folder) {
    std::vector<fs::path> written;
    // Returns before the folder check, so an empty list makes no folder.
    if (files.empty()) return written;
    CheckFolder(folder);
    for (const ResourceFile& file : files) {
        const fs::path target = folder / file.name;
        // A link left there by anyone is replaced, never written through.
        RemoveStale(target);
        WriteExact(target, ReadResource(file));
        written.push_back(target);
    }
    return written;
}

void WriteResourceZip(std::span<const ResourceFile> files, const fs::path& zip) {
    // Beside the target, so the rename stays within one folder: "a.zip" is built as
    // ".a.zip.dravik.part".
    const fs::path temp = zip.parent_path() / ("." + zip.filename().string() + ".dravik.part");
    RemoveStale(temp);
    int err = 0;
    zip_t* archive = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, err);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw FileError(zip, "создать файл", reason);
    }
    // Always throws. The reason comes as a string, copied from libzip's text before zip_discard
    // frees the archive that owns it.
    auto fail = [&](const std::string& reason) {
        zip_discard(archive);
        std::error_code ec;
        fs::remove(temp, ec);
        throw FileError(zip, "записать файл", reason);
    };
    for (const ResourceFile& file : files) {
        if (!file.path.empty()) CheckReadable(file.path);
        // Neither source copies the content here: libzip reads it in zip_close, so the bytes in
        // `files` must stay alive and unchanged until then. The 0 after the buffer's size leaves
        // its memory to us.
        zip_source_t* source =
            file.path.empty() ? zip_source_buffer(archive, file.bytes.data(), file.bytes.size(), 0)
                              : zip_source_file(archive, file.path.c_str(), 0, -1);
        if (!source) fail(zip_strerror(archive));
        const zip_int64_t index =
            zip_file_add(archive, file.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        // Ownership of the source passes to the archive only when the add succeeds; after a
        // failure it is still ours to free.
        if (index < 0) {
            zip_source_free(source);
            fail(zip_strerror(archive));
        }
        // The date packs the years since 1980 from bit 9, the month from bit 5 and the day below,
        // giving 33 here. The Unix mode sits in the upper 16 bits of the attributes.
        const auto at = static_cast<zip_uint64_t>(index);
        // 1980-01-01 00:00, the first day a zip can hold; a plain file readable by everyone.
        if (zip_file_set_dostime(archive, at, 0, (0 << 9) | (1 << 5) | 1, 0) < 0 ||
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, 0100644u << 16) < 0 ||
            zip_set_file_compression(archive, at,
                                     Compressed(file.name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) < 0)
            fail(zip_strerror(archive));
    }
    // The archive is written out here. A failed close leaves it open, so fail can still discard
    // it.
    if (zip_close(archive) < 0) fail(zip_strerror(archive));
    RenameFile(temp, zip);
}

fs::path DslResourceZip(const fs::path& dsl) {
    fs::path name = dsl;
    // "a.dsl.dz" loses ".dz", then ".dsl", and becomes "a.dsl.files.zip"; the order matters, as
    // only the last extension is seen each time.
    if (name.extension() == ".dz") name.replace_extension();
    if (name.extension() == ".dsl") name.replace_extension();
    name += kDslResourceEnding;
    return name;
}

void RemoveStale(const fs::path& path) {
    std::error_code ec;
    // Links are not followed, so one whose target is gone still counts as existing and is removed
    // itself.
    const auto status = fs::symlink_status(path, ec);
    if (!fs::exists(status) || fs::is_directory(status)) return;
    if (!fs::remove(path, ec) && ec)
        throw FileError(path, "удалить файл", SystemMessage(ec.value()));
}

}  // namespace dravik
