// Whole-file reads and writes. Files are bytes: no newline translation, no encoding.
// Every whole-file write goes to a temporary file beside the target (".dravik-XXXXXX.part") and
// is renamed over it, so a failed or interrupted write leaves the old file as it was. A target
// that is a symbolic link is written where the link points, the link staying a link. A file
// that is replaced keeps its mode (and, when root replaces it, its owner and group); a file its
// user may not write is not replaced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/program_message.h"

namespace dravik {

// A file that could not be read or written: the path and the system's message.
class FileError : public ProgramMessage {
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
// The most threads a read in blocks and the hash of a text take (0, as at the start: one per
// processor): a run told to work on N threads reads on no more.
void LimitReadThreads(size_t threads);
// ReadText's bytes in blocks of `blockSize` bytes one after another, the last one shorter (the
// only one empty for an empty file), never as one text: the same checks and errors.
std::vector<std::string> ReadTextBlocks(const std::filesystem::path& path, size_t blockSize);
// The file then holds `text` followed by CR LF.
void WriteText(const std::filesystem::path& path, std::string_view text);
// The file then holds exactly `bytes`.
void WriteExact(const std::filesystem::path& path, std::string_view bytes);
// Writes `bytes` straight into the file, without the temporary file of the other writes: for
// the program's own scratch files, which nobody else reads. The file is the user's alone (mode
// 0600); a link, a device, a pipe or a file of another owner or with a second name is refused,
// never written through.
void OverwriteScratch(const std::filesystem::path& path, std::string_view bytes);
// The file then holds exactly `bytes` and is the user's alone (mode 0600), written through a new
// temporary file beside it: a link standing at `path` is replaced, never written through. For
// the piece files.
void WritePrivate(const std::filesystem::path& path, std::string_view bytes);
// WriteText and WriteExact of the parts one after another, as of their joined text, without a
// joined copy in memory.
void WriteTextParts(const std::filesystem::path& path, std::span<const std::string_view> parts);
void WriteExactParts(const std::filesystem::path& path, std::span<const std::string_view> parts);
// The file's old content, `text` and CR LF. The file must exist.
void AppendText(const std::filesystem::path& path, std::string_view text);

// The same writes for a file the user owns and cannot build again: the loaded source, or a file
// a merge replaces. The new file is flushed to the disk before it is renamed over the old one,
// and the folder after. With `keepOld`, an existing file is first kept under the first free name
// of NAME.bak, NAME.1.bak, NAME.2.bak, ... (a second link to it, or a flushed copy where links
// are not possible; never replacing a file), so that at every instant the name holds the old
// bytes or the new ones. Returns the backup's path, empty when none was made.
std::filesystem::path WriteKept(const std::filesystem::path& path, std::string_view bytes,
                                bool lineEnd, bool keepOld);

// WriteKept of the parts one after another, as of their joined text.
std::filesystem::path WriteKeptParts(const std::filesystem::path& path,
                                     std::span<const std::string_view> parts, bool lineEnd,
                                     bool keepOld);

// WriteKept(path, <its bytes>, true, false) of a file known to hold exactly `size` bytes, which
// that write would leave the same but for the closing CR LF: the CR LF is appended in place and
// no other byte is written. The file's bytes before it were never the program's to flush and are
// left as they are; at every instant the file holds the old bytes or the new ones. False, with
// nothing written, where the write in place would not leave the same as the whole write (a file
// of another size, with a second name, of another owner, in a folder the user may not write,
// a file system without room for the whole file, ...) or the fault hook has a fault for one of
// its steps: the caller then writes it whole.
bool AppendLineEndKept(const std::filesystem::path& path, uint64_t size);

// A file written in parts, as WriteExact writes it whole (as WriteKept with `durable`, and with
// `keepOld` keeping an existing file first): into a temporary file beside the target, renamed
// over it by Commit. Until then the target stays as it was; a writer destroyed without Commit,
// or one whose write failed (FileError), removes its temporary file.
class FileWriter {
  public:
    explicit FileWriter(const std::filesystem::path& path, bool durable = false,
                        bool keepOld = false);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void Write(std::string_view bytes);
    void WriteParts(std::span<const std::string_view> parts);
    void WriteParts(std::initializer_list<std::string_view> parts);
    // Writes `bytes` over what was written from `offset`; they must not pass the end.
    void WriteAt(uint64_t offset, std::string_view bytes);
    // `size` bytes of what was written, from `offset`.
    std::string ReadAt(uint64_t offset, size_t size) const;
    uint64_t Size() const { return size_; }
    // Renames the file over the target and returns the backup's path, empty when none was made.
    std::filesystem::path Commit();

  private:
    void Abandon();
    [[noreturn]] void Fail(int err);
    std::filesystem::path path_, real_, folder_;
    std::string temp_;
    bool durable_, keepOld_, exists_ = false;
    bool asked_ = false;  // the fault hook was asked for the write step
    int fd_ = -1;
    int slot_ = -1;
    uint64_t size_ = 0;
};

// The file a path names, symbolic links followed (also a link to a file not there yet).
std::filesystem::path LinkTarget(const std::filesystem::path& path);

// Throws FileError ("нет доступа") when the file exists and its user may not write it: no write
// permission for the user, or, for root, whom permission bits do not stop, no write bit at all;
// and when a folder stands under the name.
void CheckReplaceable(const std::filesystem::path& path);

// True when the file holds exactly `bytes` (read in blocks, not whole).
bool FileHolds(const std::filesystem::path& path, std::string_view bytes);
// The same for the parts one after another.
bool FileHolds(const std::filesystem::path& path, std::span<const std::string_view> parts);

// A loaded file as it was on disk: enough to tell whether another program changed it since.
struct FileStamp {
    bool known = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0, seconds = 0, nanoseconds = 0;
    // The time was within a few seconds of the load, when a change in the same clock tick need
    // not show in it: the content's hash is then compared as well.
    bool recent = false;
    uint64_t hash = 0;
};
// Taken before the file is read; `NoteContent` then adds what was read.
FileStamp StampOf(const std::filesystem::path& path);
void NoteContent(FileStamp& stamp, std::string_view content);
// NoteContent of the parts' joined text.
void NoteContent(FileStamp& stamp, std::span<const std::string_view> parts);
// ReadTextBlocks and then NoteContent of the blocks, with the hash of a recent file taken on the
// threads that read it as each block comes.
std::vector<std::string> ReadTextBlocks(const std::filesystem::path& path, size_t blockSize,
                                        FileStamp& stamp);
// True when the file is not the one stamped: gone, another file, another size or time, or for a
// recent stamp another content.
bool ChangedSince(const std::filesystem::path& path, const FileStamp& stamp);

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
    Flush,   // flushing the written file (`path` the target) or a folder (`path` the folder)
    Rename,  // renaming the written file over the target, after any backup is made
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
