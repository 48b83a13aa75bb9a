// The carried files put in their place: a folder of them (StarDict's res/) or a zip archive of
// them (DSL's NAME.dsl.files.zip, which GoldenDict reads beside NAME.dsl or NAME.dsl.dz).
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/resources/resource_set.h"

namespace dravik {

// The bytes of a carried file (FileError when it cannot be read).
std::string ReadResource(const ResourceFile& file);

// Each file into `folder` (made when missing) under its name, each written whole through the
// file store; returns the files written. A link or a file standing where the folder should be is
// refused (FileError): nothing is written through a link out of the output's folder.
std::vector<std::filesystem::path> WriteResourceFolder(std::span<const ResourceFile> files,
                                                       const std::filesystem::path& folder);

// A zip archive of the files, each under its name: pictures and sounds that are compressed
// already are stored, the rest deflated; every entry dated 1980-01-01 so that a build gives the
// same bytes each time. Written to a temporary file beside `zip` and renamed over it.
void WriteResourceZip(std::span<const ResourceFile> files, const std::filesystem::path& zip);

// The ending of a DSL's archive after the name of its dictionary.
inline constexpr std::string_view kDslResourceEnding = ".dsl.files.zip";
// The archive of a DSL named `dsl` ("NAME.dsl" or "NAME.dsl.dz"): "NAME.dsl.files.zip".
std::filesystem::path DslResourceZip(const std::filesystem::path& dsl);

// Removes a file an earlier build left at `path` (a regular file or a link, never a folder), so
// that a reader does not show its files with this build's articles.
void RemoveStale(const std::filesystem::path& path);

}  // namespace dravik
