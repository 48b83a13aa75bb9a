// Whole-file reads and writes. Files are bytes: no newline translation, no encoding.
// Every whole-file write goes to a temporary file beside the target and is renamed over it, so
// a failed or interrupted write leaves the old file as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dravik {

// A file that could not be read or written: the path and the system's message.
class FileError : public std::runtime_error {
  public:
    // "Не удалось <action> <path>: <reason>".
    FileError(std::filesystem::path path, const std::string& action, const std::string& reason);
    // A message of its own, about `path`.
    FileError(std::filesystem::path path, const std::string& message);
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

// Renames `from` to `to`, replacing a file `to`.
void RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The system's message for an error number, in Russian for the errors a user meets with files
// (missing, no access, a folder, a full disk, ...), else the system's own text.
std::string SystemMessage(int err);

// A step of the store on a file, as the fault hook below sees it.
enum class FileStep {
    Read,    // opening the file for reading
    Create,  // creating or opening it for writing, or renaming onto it
    Write,   // writing its bytes: the failure comes after part of them are written
};
// For tests only; off unless set. Before each step on a file the store calls the hook, which
// returns the error number the step then fails with, or 0 to let it run. An unprivileged
// failure (no access, a read-only folder, a full disk) can so be had where permission bits do not
// stop the user, as for root. Passing an empty function turns it off.
using FileFaultHook = std::function<int(const std::filesystem::path& path, FileStep step)>;
void SetFileFaultHook(FileFaultHook hook);

// Throws FileError unless `path` is a regular file this process may open for reading; reads
// nothing. A folder, a device or a pipe is refused ("это папка, а не файл", "это не файл"): a
// device or pipe could make a reader read without end.
void CheckReadable(const std::filesystem::path& path);

}  // namespace dravik
