// Whole-file reads and writes. Files are bytes: no newline translation, no encoding.
// Every whole-file write goes to a temporary file beside the target and is renamed over it, so
// a failed or interrupted write leaves the old file as it was.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dravik {

// A file that could not be read or written: the path and the system's message.
class FileError : public std::runtime_error {
  public:
    FileError(std::filesystem::path path, const std::string& action, const std::string& reason);
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

std::string ReadText(const std::filesystem::path& path);
// The file then holds `text` followed by CR LF.
void WriteText(const std::filesystem::path& path, std::string_view text);
// The file then holds exactly `bytes`.
void WriteExact(const std::filesystem::path& path, std::string_view bytes);
// Writes `bytes` straight into the file, without the temporary file of the other writes: for
// the program's own scratch files, which nobody else reads.
void OverwriteScratch(const std::filesystem::path& path, std::string_view bytes);
// The file's old content, `text` and CR LF. The file must exist.
void AppendText(const std::filesystem::path& path, std::string_view text);

// Throws FileError unless a file can be created in `folder`.
void CheckWritableFolder(const std::filesystem::path& folder);

}  // namespace dravik
