#include "workspace/file_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "workspace/leftovers.h"

namespace dravik {
namespace fs = std::filesystem;
namespace {

// The hook is asked from every thread that reads or writes files (the window's article count
// reads pieces on a thread of its own): each call takes its own reference, so that a hook set or
// cleared meanwhile stays alive until the call is done.
struct HookSlot {
    std::mutex mutex;
    std::shared_ptr<const FileFaultHook> hook;
};
HookSlot& Hook() {
    static HookSlot slot;
    return slot;
}

int Fault(const fs::path& path, FileStep step) {
    std::shared_ptr<const FileFaultHook> hook;
    {
        std::lock_guard<std::mutex> lock(Hook().mutex);
        hook = Hook().hook;
    }
    return hook ? (*hook)(path, step) : 0;
}

// The umask can only be read by setting it, for the whole process: it is read once before main,
// while the program has one thread, so that no file another thread creates meanwhile gets a mask
// of 0.
const mode_t kNewFileMode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}();

mode_t NewFileMode() {
    return kNewFileMode;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the spans one after the other; a fault of the hook stops after half of the bytes.
bool WriteSpans(int fd, const fs::path& path, std::span<const std::string_view> spans) {
    const int fault = Fault(path, FileStep::Write);
    size_t left = SIZE_MAX;
    if (fault) {
        left = 0;
        for (std::string_view span : spans) left += span.size();
        left /= 2;
    }
    for (std::string_view span : spans) {
        const size_t n = std::min(span.size(), left);
        if (!WriteAll(fd, span.data(), n)) return false;
        left -= n;
        if (left == 0) break;
    }
    if (fault) errno = fault;
    return !fault;
}

// The user may not write the existing file `p` (see CheckReplaceable).
bool MayNotWrite(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::geteuid() == 0) return (st.st_mode & 0222) == 0;
    return ::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// fsync, or the fault of the hook for `path`.
int Flush(int fd, const fs::path& path) {
    if (int fault = Fault(path, FileStep::Flush)) return fault;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Flushes a folder's entries (a rename or link in it) to the disk. The rename is done by then:
// a failure here cannot be undone and is not reported.
void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)Flush(fd, folder);
    ::close(fd);
}

// Copies the file open as `from` (whose status is `st`) into a new file `to`, which must not
// exist; flushed. Returns 0, or the error number (EEXIST when the name is taken).
int CopyExclusive(int from, const fs::path& to, const struct stat& st) {
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    st.st_mode & 07777);
    if (fd < 0) return errno;
    // The copy stands for the old file: its owner and mode too, where root makes it.
    if (::geteuid() == 0) (void)!::fchown(fd, st.st_uid, st.st_gid);
    (void)::fchmod(fd, st.st_mode & 07777);
    int err = 0;
    char buf[1 << 16];
    if (::lseek(from, 0, SEEK_SET) != 0) err = errno;
    while (!err) {
        ssize_t n = ::read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        if (!WriteAll(fd, buf, static_cast<size_t>(n))) err = errno;
    }
    if (!err) err = Flush(fd, to);
    if (::close(fd) != 0 && !err) err = errno;
    if (err) ::unlink(to.c_str());
    return err;
}

// The n-th backup name of `real`: NAME.bak, NAME.1.bak, ... A name that would grow past the
// longest a folder entry may have (255 bytes) is cut, at a whole UTF-8 character, to make room.
fs::path BackupName(const fs::path& real, int n) {
    const std::string suffix = n == 0 ? ".bak" : "." + std::to_string(n) + ".bak";
    std::string name = real.filename().string();
    constexpr size_t kLongestName = 255;
    if (name.size() + suffix.size() > kLongestName) {
        size_t keep = kLongestName - suffix.size();
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        name.resize(keep);
    }
    return real.parent_path() / (name + suffix);
}

// Keeps the existing file `real` under the first free backup name and returns that name.
fs::path KeepOld(const fs::path& real) {
    // Read only for a flush and a copy: a link needs no access to the bytes (a file may be
    // writable and not readable).
    int old = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    const int openErr = old < 0 ? errno : 0;
    struct stat st {};
    if (old >= 0) {
        (void)::fstat(old, &st);
        (void)Flush(old, real);  // the old bytes may not be on the disk yet
    }
    for (int n = 0;; ++n) {
        fs::path backup = BackupName(real, n);
        int err = Fault(backup, FileStep::Create);
        if (!err && ::link(real.c_str(), backup.c_str()) != 0) err = errno;
        if (err == EPERM || err == EXDEV || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK ||
            err == ENOSYS)
            err = old < 0 ? openErr : CopyExclusive(old, backup, st);
        if (err == EEXIST && n < 100000) continue;
        if (old >= 0) ::close(old);
        if (err) throw FileError(backup, "сохранить копию файла", SystemMessage(err));
        return backup;
    }
}

struct WriteMode {
    bool durable = false;  // flushed before the rename, the folder after it
    bool keepOld = false;  // an existing file is kept as a backup first
};

// Writes the parts one after the other into a temporary file in the target's folder and renames
// it over the target. Returns the backup's path when one was made.
fs::path WriteAtomic(const fs::path& path, std::span<const std::string_view> parts,
                     WriteMode how = {}) {
    FileWriter file(path, how.durable, how.keepOld);
    file.WriteParts(parts);
    return file.Commit();
}

fs::path WriteAtomic(const fs::path& path, std::initializer_list<std::string_view> parts,
                     WriteMode how = {}) {
    return WriteAtomic(path, std::span(parts.begin(), parts.size()), how);
}

bool WriteSpans(int fd, const fs::path& path, std::initializer_list<std::string_view> spans) {
    return WriteSpans(fd, path, std::span(spans.begin(), spans.size()));
}

// The parts and a closing CR LF.
std::vector<std::string_view> WithLineEnd(std::span<const std::string_view> parts) {
    std::vector<std::string_view> all(parts.begin(), parts.end());
    all.emplace_back("\r\n");
    return all;
}

// Why a file that is not a regular one is not read.
std::string NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) return SystemMessage(EISDIR);
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "это устройство, а не файл";
    if (S_ISFIFO(mode)) return "это канал, а не файл";
    if (S_ISSOCK(mode)) return "это сокет, а не файл";
    return "это не обычный файл";
}

}  // namespace

FileError::FileError(fs::path path, const std::string& action, const std::string& reason)
    : ProgramMessage("Не удалось " + action + " " + path.string() + ": " + reason),
      path_(std::move(path)) {}

FileError::FileError(fs::path path, const std::string& message)
    : ProgramMessage(message), path_(std::move(path)) {}

std::string SystemMessage(int err) {
    switch (err) {
        case ENOENT:
            return "нет такого файла или папки";
        case EACCES:
            return "нет доступа";
        case EPERM:
            return "действие не разрешено";
        case EISDIR:
            return "это папка, а не файл";
        case ENOTDIR:
            return "часть пути - не папка";
        case ENOSPC:
            return "на диске нет места";
        case EDQUOT:
            return "превышена дисковая квота";
        case EROFS:
            return "файловая система только для чтения";
        case EFBIG:
            return "файл слишком велик";
        case ENAMETOOLONG:
            return "слишком длинное имя";
        case ELOOP:
            return "слишком много символических ссылок";
        case EMFILE:
        case ENFILE:
            return "открыто слишком много файлов";
        case EIO:
            return "ошибка ввода-вывода";
        case ENOMEM:
            return "недостаточно памяти";
        case EBUSY:
        case ETXTBSY:
            return "файл занят";
        default:
            return std::strerror(err);
    }
}

namespace {

// A long text's memory in pages of 2 MiB where the system gives them on request: far fewer
// page faults when it is first written. Only a hint; nothing changes without them.
void AskForLargePages(char* data, size_t size) {
    constexpr uintptr_t kLarge = uintptr_t{2} << 20;
    if (size < 4 * kLarge) return;
    const auto at = reinterpret_cast<uintptr_t>(data);
    const uintptr_t begin = (at + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (at + size) & ~(kLarge - 1);
#ifdef MADV_HUGEPAGE
    if (end > begin) (void)::madvise(data + (begin - at), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace

namespace {

// The file opened for ReadText: a regular file, its size seen. Throws FileError as ReadText does.
int OpenToRead(const fs::path& path, struct stat& st) {
    if (int fault = Fault(path, FileStep::Read))
        throw FileError(path, "прочитать файл", SystemMessage(fault));
    // Opened without waiting, so that a pipe without a writer cannot hold the program; only a
    // regular file is read, as a device could be read without end.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (err == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw FileError(path, "прочитать файл", NotAFile(st.st_mode));
        throw FileError(path, "прочитать файл", SystemMessage(err));
    }
    const int statErr = ::fstat(fd, &st) != 0 ? errno : 0;
    if (statErr || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileError(path, "прочитать файл",
                        statErr ? SystemMessage(statErr) : NotAFile(st.st_mode));
    }
    return fd;
}

}  // namespace

std::string ReadText(const fs::path& path) {
    struct stat st {};
    int fd = OpenToRead(path, st);
    std::string text;
    text.reserve(static_cast<size_t>(st.st_size));
    AskForLargePages(text.data(), text.capacity());
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    char more[4096];
    for (;;) {
        // Read into the string while it has room, then into a small buffer: a file read whole
        // must not cost twice its size in memory.
        const bool room = got < text.size();
        ssize_t n =
            room ? ::read(fd, text.data() + got, text.size() - got) : ::read(fd, more, sizeof more);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw FileError(path, "прочитать файл", SystemMessage(err));
        }
        if (n == 0) break;
        if (room) {
            got += static_cast<size_t>(n);
        } else {  // the file grew meanwhile
            text.append(more, static_cast<size_t>(n));
            got = text.size();
        }
    }
    ::close(fd);
    text.resize(got);
    return text;
}

namespace {

std::atomic<size_t> readThreadLimit{0};  // LimitReadThreads

// The threads a read or a hash may take at most: one per processor, or the limit set.
size_t ThreadsAtMost() {
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t limit = readThreadLimit.load(std::memory_order_relaxed);
    return limit == 0 ? cores : std::min(cores, limit);
}

// Threads for reading `blocks` blocks of a file of `bytes` bytes: one per processor for a long
// file, whose fresh memory costs more to fault in than a thread costs; one for a short one.
size_t ReadThreads(size_t blocks, size_t bytes) {
    constexpr size_t kPerThread = size_t{4} << 20;
    const size_t cores = ThreadsAtMost();
    return std::max<size_t>(1, std::min({cores, blocks, bytes / kPerThread}));
}

template <typename Work>
void OnThreads(size_t threads, const Work& work);

// Told on its reader's thread of each block of the size the file was seen to have once the
// block is read whole: its number and its bytes.
using BlockRead = std::function<void(size_t index, std::string_view block)>;

// ReadTextBlocks, telling `onBlock` (when it is set) of each block read; `seen` is the size
// the file was seen to have when it was opened.
std::vector<std::string> ReadBlocks(const fs::path& path, size_t blockSize,
                                    const BlockRead& onBlock, size_t& seen);

}  // namespace

std::vector<std::string> ReadTextBlocks(const fs::path& path, size_t blockSize) {
    size_t seen = 0;
    return ReadBlocks(path, blockSize, {}, seen);
}

namespace {

std::vector<std::string> ReadBlocks(const fs::path& path, size_t blockSize,
                                    const BlockRead& onBlock, size_t& seenSize) {
    if (blockSize == 0) throw std::invalid_argument("ReadTextBlocks: a block of no bytes");
    struct stat st {};
    int fd = OpenToRead(path, st);
    const auto expected = static_cast<size_t>(st.st_size);
    seenSize = expected;
    // The blocks of the size seen are read at their places on several threads, each into fresh
    // memory that thread faults in; the text ends at the first block found short (the file
    // shrank), and a file grown meanwhile goes on in further blocks read after them.
    const size_t seen = expected / blockSize + (expected % blockSize != 0 ? 1 : 0);
    std::vector<std::string> blocks(seen);
    std::vector<size_t> got(seen, 0);
    std::vector<int> errs(seen, 0);
    OnThreads(ReadThreads(seen, expected), [&](size_t first, size_t step) {
        for (size_t b = first; b < seen; b += step) {
            const size_t at = b * blockSize;
            const size_t want = std::min(blockSize, expected - at);
            std::string& block = blocks[b];
            block.reserve(want);
            AskForLargePages(block.data(), block.capacity());
            block.resize(want);
            while (got[b] < want) {
                const ssize_t n = ::pread(fd, block.data() + got[b], want - got[b],
                                          static_cast<off_t>(at + got[b]));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) errs[b] = errno;
                if (n <= 0) break;
                got[b] += static_cast<size_t>(n);
            }
            if (onBlock && got[b] == want) onBlock(b, block);
        }
    });
    size_t total = 0;
    for (size_t b = 0; b < seen; ++b) {
        if (errs[b] != 0) {
            ::close(fd);
            throw FileError(path, "прочитать файл", SystemMessage(errs[b]));
        }
        blocks[b].resize(got[b]);
        total += got[b];
        if (got[b] < std::min(blockSize, expected - b * blockSize)) {  // short: the file ends here
            blocks.resize(b + 1);
            break;
        }
    }
    // Each further block is made at its full size and filled; the file is read on from where the
    // blocks end until its end.
    for (;;) {
        if (blocks.empty() || blocks.back().size() == blockSize) {
            blocks.emplace_back();
            blocks.back().reserve(1);
        }
        std::string& block = blocks.back();
        const size_t had = block.size();
        // Room up to the block's capacity, a little more when the file grew past it; never past
        // the block's size.
        const size_t room =
            std::min(blockSize - had, std::max<size_t>(block.capacity() - had, 4096));
        block.resize(had + room);
        ssize_t n = ::pread(fd, block.data() + had, room, static_cast<off_t>(total));
        if (n < 0) {
            block.resize(had);
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw FileError(path, "прочитать файл", SystemMessage(err));
        }
        block.resize(had + static_cast<size_t>(n));
        total += static_cast<size_t>(n);
        if (n == 0) break;
    }
    ::close(fd);
    // No empty block after a full one; an empty file is one empty block.
    if (blocks.size() > 1 && blocks.back().empty()) blocks.pop_back();
    return blocks;
}

}  // namespace

void WriteText(const fs::path& path, std::string_view text) {
    WriteAtomic(path, {text, "\r\n"});
}

void WriteExact(const fs::path& path, std::string_view bytes) {
    WriteAtomic(path, {bytes});
}

fs::path WriteKept(const fs::path& path, std::string_view bytes, bool lineEnd, bool keepOld) {
    const WriteMode how{.durable = true, .keepOld = keepOld};
    return lineEnd ? WriteAtomic(path, {bytes, "\r\n"}, how) : WriteAtomic(path, {bytes}, how);
}

void WriteTextParts(const fs::path& path, std::span<const std::string_view> parts) {
    WriteAtomic(path, WithLineEnd(parts));
}

void WriteExactParts(const fs::path& path, std::span<const std::string_view> parts) {
    WriteAtomic(path, parts);
}

fs::path WriteKeptParts(const fs::path& path, std::span<const std::string_view> parts, bool lineEnd,
                        bool keepOld) {
    const WriteMode how{.durable = true, .keepOld = keepOld};
    return lineEnd ? WriteAtomic(path, WithLineEnd(parts), how) : WriteAtomic(path, parts, how);
}

fs::path LinkTarget(const fs::path& path) {
    fs::path p = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::error_code ec;
        fs::path to = fs::read_symlink(p, ec);
        if (ec) return p;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p;
}

void CheckReplaceable(const fs::path& path) {
    if (int fault = Fault(path, FileStep::Create))
        throw FileError(path, "записать файл", SystemMessage(fault));
    // A folder under the name: no file is renamed over it.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw FileError(path, "записать файл", SystemMessage(EISDIR));
    if (MayNotWrite(LinkTarget(path)))
        throw FileError(path, "записать файл", SystemMessage(EACCES) + " (файл только для чтения)");
}

namespace {

// A file is compared and hashed a block at a time (a long one on several threads), never read
// whole; the content's hash is a join of its blocks' hashes.
constexpr size_t kHashBlock = size_t{1} << 20;

uint64_t BlockHash(std::string_view block) {
    return std::hash<std::string_view>{}(block);
}

// The hashes of the blocks, one after another, and the length, into one.
struct HashJoin {
    uint64_t value = 0xcbf29ce484222325u;
    void Add(uint64_t block) { value = (value ^ block) * 0x100000001b3u; }
    uint64_t Done(uint64_t size) {
        Add(size);
        return value;
    }
};

// Threads for hashing `blocks` blocks: a few for a long text, as a thread costs about what
// hashing a block does.
size_t HashThreads(size_t blocks) {
    return std::max<size_t>(1, std::min<size_t>(ThreadsAtMost(), blocks / 4));
}

// Runs work(first, step) on `threads` threads, each taking every step-th block from its first.
template <typename Work>
void OnThreads(size_t threads, const Work& work) {
    std::vector<std::thread> others;
    for (size_t t = 1; t < threads; ++t)
        others.emplace_back([&work, t, threads] { work(t, threads); });
    work(0, threads);
    for (std::thread& t : others) t.join();
}

// Reads `want` bytes at `at`: false for an error or an end before them.
bool ReadAt(int fd, char* into, size_t want, uint64_t at) {
    for (size_t got = 0; got < want;) {
        const ssize_t n = ::pread(fd, into + got, want - got, static_cast<off_t>(at + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool FileHolds(const fs::path& path, std::string_view bytes) {
    return FileHolds(path, std::span(&bytes, 1));
}

bool FileHolds(const fs::path& path, std::span<const std::string_view> parts) {
    std::vector<size_t> starts;  // each part's offset in the joined text
    size_t total = 0;
    for (std::string_view part : parts) {
        starts.push_back(total);
        total += part.size();
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    std::atomic<bool> same =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == total;
    // Each block of the file is compared with the parts' bytes at its place.
    const size_t blocks = same ? (total + kHashBlock - 1) / kHashBlock : 0;
    OnThreads(HashThreads(blocks), [&](size_t first, size_t step) {
        std::string block(std::min(total, kHashBlock), '\0');
        for (size_t b = first; b < blocks && same; b += step) {
            const size_t at = b * kHashBlock;
            const size_t want = std::min(kHashBlock, total - at);
            if (!ReadAt(fd, block.data(), want, at)) {
                same = false;
                break;
            }
            // The part holding the block's first byte, then those after it.
            size_t p = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) -
                                           starts.begin()) -
                       1;
            // Only ever set false here: another thread's difference must stay found.
            for (size_t done = 0; done < want && same; ++p) {
                const size_t off = at + done - starts[p];
                const size_t take = std::min(want - done, parts[p].size() - off);
                if (std::memcmp(block.data() + done, parts[p].data() + off, take) != 0)
                    same = false;
                done += take;
            }
        }
    });
    // Nothing more in the file than was counted (it may have grown since the look).
    char more = 0;
    const bool holds = same && !ReadAt(fd, &more, 1, total);
    ::close(fd);
    return holds;
}

FileStamp StampOf(const fs::path& path) {
    FileStamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return stamp;
    stamp.known = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.seconds = st.st_mtim.tv_sec;
    stamp.nanoseconds = st.st_mtim.tv_nsec;
    // A file system's clock tick may be coarse (up to 2 s): a write in the same tick as the load
    // would not change the time.
    stamp.recent = stamp.seconds + 3 > static_cast<int64_t>(std::time(nullptr));
    return stamp;
}

namespace {

uint64_t JoinHashes(const std::vector<uint64_t>& hashes, uint64_t size) {
    HashJoin join;
    for (uint64_t h : hashes) join.Add(h);
    return join.Done(size);
}

// The hash of the parts' joined text: a block within one part is hashed where it lies, one
// across parts in a copy of its own.
uint64_t ContentHash(std::span<const std::string_view> parts) {
    std::vector<size_t> starts;  // each part's offset in the joined text
    size_t total = 0;
    for (std::string_view part : parts) {
        starts.push_back(total);
        total += part.size();
    }
    const size_t blocks = (total + kHashBlock - 1) / kHashBlock;
    std::vector<uint64_t> hashes(blocks);
    OnThreads(HashThreads(blocks), [&](size_t first, size_t step) {
        std::string joined;
        for (size_t b = first; b < blocks; b += step) {
            const size_t at = b * kHashBlock;
            const size_t want = std::min(kHashBlock, total - at);
            size_t p = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) -
                                           starts.begin()) -
                       1;
            while (parts[p].size() == at - starts[p]) ++p;  // past empty parts
            const size_t off = at - starts[p];
            if (parts[p].size() - off >= want) {
                hashes[b] = BlockHash(parts[p].substr(off, want));
                continue;
            }
            joined.clear();
            for (size_t q = p; joined.size() < want; ++q)
                joined.append(parts[q].substr(q == p ? off : 0, want - joined.size()));
            hashes[b] = BlockHash(joined);
        }
    });
    return JoinHashes(hashes, total);
}

// The hash ContentHash gives of the file's bytes, read a block at a time (on several threads
// for a long file) and never whole; nothing when the file cannot be read or does not hold the
// `size` bytes it was seen to have.
std::optional<uint64_t> FileHash(const fs::path& path, uint64_t size) {
    if (Fault(path, FileStep::Read)) return std::nullopt;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) != size) {
        ::close(fd);
        return std::nullopt;
    }
    const size_t blocks = static_cast<size_t>((size + kHashBlock - 1) / kHashBlock);
    std::vector<uint64_t> hashes(blocks);
    std::atomic<bool> whole{true};
    OnThreads(HashThreads(blocks), [&](size_t first, size_t step) {
        std::string block(std::min<uint64_t>(kHashBlock, size), '\0');
        for (size_t b = first; b < blocks && whole; b += step) {
            const uint64_t at = uint64_t{b} * kHashBlock;
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kHashBlock, size - at));
            if (!ReadAt(fd, block.data(), want, at))
                whole = false;
            else
                hashes[b] = BlockHash(std::string_view(block).substr(0, want));
        }
    });
    // Nothing more than was seen: a file grown meanwhile is another file.
    char more = 0;
    const bool longer = ReadAt(fd, &more, 1, size);
    ::close(fd);
    if (!whole || longer) return std::nullopt;
    return JoinHashes(hashes, size);
}

}  // namespace

void NoteContent(FileStamp& stamp, std::string_view content) {
    NoteContent(stamp, std::span(&content, 1));
}

void NoteContent(FileStamp& stamp, std::span<const std::string_view> parts) {
    if (stamp.known && stamp.recent) stamp.hash = ContentHash(parts);
}

std::vector<std::string> ReadTextBlocks(const fs::path& path, size_t blockSize, FileStamp& stamp) {
    // Blocks of whole blocks of the hash: each block's hashes are taken by the thread that read
    // it, while its bytes are at hand, for a file of the size stamped.
    const bool alongside =
        stamp.known && stamp.recent && stamp.size > 0 && blockSize % kHashBlock == 0;
    const auto stamped = static_cast<size_t>(std::max<int64_t>(stamp.size, 0));
    std::vector<uint64_t> hashes(alongside ? (stamped + kHashBlock - 1) / kHashBlock : 0);
    std::atomic<size_t> hashed{0};
    size_t seen = 0;
    BlockRead hashBlock;
    if (alongside)
        hashBlock = [&](size_t index, std::string_view block) {
            const size_t first = index * (blockSize / kHashBlock);
            for (size_t at = 0, h = first; at < block.size() && h < hashes.size();
                 at += kHashBlock, ++h) {
                hashes[h] = BlockHash(block.substr(at, kHashBlock));
                hashed.fetch_add(1, std::memory_order_relaxed);
            }
        };
    std::vector<std::string> blocks = ReadBlocks(path, blockSize, hashBlock, seen);
    size_t total = 0;
    for (const std::string& block : blocks) total += block.size();
    if (alongside && seen == stamped && total == stamped && hashed.load() == hashes.size()) {
        stamp.hash = JoinHashes(hashes, total);
        return blocks;
    }
    const std::vector<std::string_view> parts(blocks.begin(), blocks.end());
    NoteContent(stamp, parts);
    return blocks;
}

bool ChangedSince(const fs::path& path, const FileStamp& stamp) {
    if (!stamp.known) return false;
    const FileStamp now = StampOf(path);
    if (!now.known || now.device != stamp.device || now.inode != stamp.inode ||
        now.size != stamp.size || now.seconds != stamp.seconds ||
        now.nanoseconds != stamp.nanoseconds)
        return true;
    if (!stamp.recent) return false;
    const std::optional<uint64_t> hash = FileHash(path, static_cast<uint64_t>(stamp.size));
    return !hash || *hash != stamp.hash;
}

void OverwriteScratch(const fs::path& path, std::string_view bytes) {
    if (int fault = Fault(path, FileStep::Create))
        throw FileError(path, "записать файл", SystemMessage(fault));
    // Never through a link, and only into a plain file of the user's own with no other name:
    // the scratch file is truncated only once that is known.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        std::string reason = SystemMessage(err);
        if (err == ELOOP)
            reason = "это символическая ссылка, а не файл";
        else if (err == ENXIO && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            reason = NotAFile(st.st_mode);  // a pipe without a reader, a socket
        throw FileError(path, "записать файл", reason);
    }
    struct stat st {};
    std::string refusal;
    const bool seen = ::fstat(fd, &st) == 0;
    if (seen && !S_ISREG(st.st_mode))
        refusal = NotAFile(st.st_mode);
    else if (seen && (st.st_uid != ::geteuid() || st.st_nlink != 1))
        refusal = "это не собственный файл программы";
    else if (!seen || ::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0)
        refusal = SystemMessage(errno);
    if (!refusal.empty()) {
        ::close(fd);
        throw FileError(path, "записать файл", refusal);
    }
    bool ok = WriteSpans(fd, path, {bytes});
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) throw FileError(path, "записать файл", SystemMessage(err));
}

namespace {

// (folder / name).string() for a plain name, written into one text: no path is made for it.
std::string InFolder(const fs::path& folder, std::string_view name) {
    std::string in;
    in.reserve(folder.native().size() + 1 + name.size() + 16);
    in.append(folder.native());
    if (!in.empty() && in.back() != '/') in.push_back('/');
    in.append(name);
    return in;
}

}  // namespace

void WritePrivate(const fs::path& path, std::string_view bytes) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    if (int fault = Fault(path, FileStep::Create))
        throw FileError(path, "записать файл", SystemMessage(fault));
    // mkstemp creates the file anew, of mode 0600; the rename replaces whatever stands at
    // `path`, a link included, and never writes through it.
    std::string tmpl = InFolder(folder, ".dravik-piece.XXXXXX");
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) throw FileError(path, "записать файл", SystemMessage(errno));
    bool ok = WriteSpans(fd, path, {bytes});
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmpl.c_str());
        throw FileError(path, "записать файл", SystemMessage(err));
    }
}

void AppendText(const fs::path& path, std::string_view text) {
    // Appending in place gives the same bytes as rewriting the old content with the text; a
    // failed append is cut back to the old length.
    if (int fault = Fault(path, FileStep::Create))
        throw FileError(path, "дополнить файл", SystemMessage(fault));
    if (MayNotWrite(path))
        throw FileError(path, "дополнить файл",
                        SystemMessage(EACCES) + " (файл только для чтения)");
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw FileError(path, "дополнить файл", SystemMessage(errno));
    off_t oldSize = ::lseek(fd, 0, SEEK_END);
    bool ok = oldSize >= 0 && WriteSpans(fd, path, {text, "\r\n"});
    int err = ok ? 0 : errno;
    if (!ok && oldSize >= 0) (void)!::ftruncate(fd, oldSize);
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) throw FileError(path, "дополнить файл", SystemMessage(err));
}

void CheckWritableFolder(const fs::path& folder) {
    fs::path f = folder.empty() ? fs::path(".") : folder;
    if (int fault = Fault(f / ".dravik-check", FileStep::Create))
        throw FileError(f, "создать файл в папке", SystemMessage(fault));
    // Named as a partial file, so that one left by a killed run is tidied as those are.
    std::string tmpl =
        (f / (std::string(kPartialPrefix) + "XXXXXX" + std::string(kPartialSuffix))).string();
    int fd = ::mkstemps(tmpl.data(), static_cast<int>(kPartialSuffix.size()));
    if (fd < 0) throw FileError(f, "создать файл в папке", SystemMessage(errno));
    ::close(fd);
    ::unlink(tmpl.c_str());
}

void RenameFile(const fs::path& from, const fs::path& to) {
    int err = Fault(to, FileStep::Create);
    if (!err && ::rename(from.c_str(), to.c_str()) != 0) err = errno;
    if (err)
        throw FileError(from, "Не удалось переименовать файл " + from.string() + " в " +
                                  to.string() + ": " + SystemMessage(err));
}

void SetFileFaultHook(FileFaultHook hook) {
    auto set = hook ? std::make_shared<const FileFaultHook>(std::move(hook)) : nullptr;
    std::lock_guard<std::mutex> lock(Hook().mutex);
    Hook().hook = std::move(set);
}

// Opened without waiting (O_NONBLOCK): the open of a pipe with no writer would block.
void CheckReadable(const fs::path& path) {
    int err = Fault(path, FileStep::Read);
    int fd = err ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (!err && fd < 0) err = errno;
    if (err) throw FileError(path, "прочитать файл", SystemMessage(err));
    struct stat st {};
    err = ::fstat(fd, &st) != 0 ? errno
          : S_ISREG(st.st_mode) ? 0
          : S_ISDIR(st.st_mode) ? EISDIR
                                : -1;
    ::close(fd);
    if (err > 0) throw FileError(path, "прочитать файл", SystemMessage(err));
    if (err < 0) throw FileError(path, "прочитать файл", "это не файл");
}

namespace {

// A partial file left by a killed run is removed once per folder and process, before the first
// write into the folder.
void TidyFolderOnce(const fs::path& folder) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> tidied;
    // A folder named as it was kept (absolute and normal, as most are) is found without making
    // its name again.
    if (folder.is_absolute()) {
        std::lock_guard<std::mutex> lock(mutex);
        if (tidied.contains(folder.native())) return;
    }
    std::error_code ec;
    const fs::path where = fs::absolute(folder, ec);
    std::lock_guard<std::mutex> lock(mutex);
    if (!ec && tidied.insert(where.lexically_normal().string()).second)
        RemoveDeadPartialFiles(folder);
}

// The file system of `folder` has room for a new file of `bytes` bytes, and some to spare for
// its own: the whole write would not run out of space (a user's quota is not seen here).
bool RoomForCopy(const fs::path& folder, uint64_t bytes) {
    struct statvfs vs {};
    if (::statvfs(folder.c_str(), &vs) != 0) return false;
    const uint64_t block = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
    if (block == 0) return false;
    const uint64_t blocks = (bytes + block - 1) / block;
    const uint64_t spare = blocks / 64 + 16;
    return vs.f_bavail >= blocks + spare && (vs.f_files == 0 || vs.f_favail > 0);
}

}  // namespace

bool AppendLineEndKept(const fs::path& path, uint64_t size) {
    // The whole write asks the hook at each of its steps: a fault there is met by that write.
    for (FileStep step : {FileStep::Create, FileStep::Write, FileStep::Flush, FileStep::Rename})
        if (Fault(path, step)) return false;
    const fs::path real = LinkTarget(path);
    fs::path folder = real.parent_path();
    if (folder.empty()) folder = ".";
    // The whole write makes its temporary file in the folder and gives it the old mode, and
    // only root the old owner and group: another user's file would become the user's own.
    struct stat dir {};
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 ||
        ::stat(folder.c_str(), &dir) != 0 || MayNotWrite(real) || !RoomForCopy(folder, size + 2))
        return false;
    const int fd = ::open(real.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool root = ::geteuid() == 0;
    const gid_t newGroup = (dir.st_mode & S_ISGID) ? dir.st_gid : ::getegid();
    // One name (a second one would see the CR LF too), the size that was known, and no
    // set-user or set-group bit, which a write by an ordinary user takes away.
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                static_cast<uint64_t>(st.st_size) == size &&
                (st.st_mode & (S_ISUID | S_ISGID)) == 0 &&
                (root || (st.st_uid == ::geteuid() && st.st_gid == newGroup));
    if (same) {
        TidyFolderOnce(folder);
        const std::string_view end = "\r\n";
        size_t done = 0;
        while (same && done < end.size()) {
            const ssize_t n =
                ::pwrite(fd, end.data() + done, end.size() - done, static_cast<off_t>(size + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                same = false;
            else
                done += static_cast<size_t>(n);
        }
        if (!same && done > 0) (void)!::ftruncate(fd, static_cast<off_t>(size));
    }
    if (::close(fd) != 0 && same) {
        (void)!::truncate(real.c_str(), static_cast<off_t>(size));
        same = false;
    }
    return same;
}

FileWriter::FileWriter(const fs::path& path, bool durable, bool keepOld)
    : path_(path), real_(LinkTarget(path)), durable_(durable), keepOld_(keepOld) {
    folder_ = real_.parent_path();
    if (folder_.empty()) folder_ = ".";
    if (int fault = Fault(path_, FileStep::Create))
        throw FileError(path_, "записать файл", SystemMessage(fault));
    if (MayNotWrite(real_))
        throw FileError(path_, "записать файл",
                        SystemMessage(EACCES) + " (файл только для чтения)");
    TidyFolderOnce(folder_);
    std::string tmpl = InFolder(folder_, kPartialPrefix);
    tmpl.append("XXXXXX").append(kPartialSuffix);
    fd_ = ::mkstemps(tmpl.data(), static_cast<int>(kPartialSuffix.size()));
    if (fd_ < 0) throw FileError(path_, "записать файл", SystemMessage(errno));
    temp_ = tmpl;
    slot_ = RegisterLeftover(temp_, false);
    (void)::flock(fd_, LOCK_EX | LOCK_NB);  // a later run sees the file is in use
    struct stat old {};
    exists_ = ::stat(real_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (exists_ && ::geteuid() == 0) (void)!::fchown(fd_, old.st_uid, old.st_gid);
    (void)::fchmod(fd_, exists_ ? (old.st_mode & 07777) : NewFileMode());
}

FileWriter::~FileWriter() {
    if (fd_ >= 0 || !temp_.empty()) Abandon();
}

void FileWriter::Abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        ForgetLeftover(slot_);
        temp_.clear();
    }
}

void FileWriter::Fail(int err) {
    Abandon();
    throw FileError(path_, "записать файл", SystemMessage(err));
}

void FileWriter::WriteParts(std::span<const std::string_view> parts) {
    if (fd_ < 0) throw std::logic_error("FileWriter: written after Commit");
    bool ok = true;
    if (!asked_) {
        asked_ = true;
        ok = WriteSpans(fd_, path_, parts);
    } else {
        for (std::string_view part : parts)
            if (ok) ok = WriteAll(fd_, part.data(), part.size());
    }
    if (!ok) Fail(errno);
    for (std::string_view part : parts) size_ += part.size();
}

void FileWriter::WriteParts(std::initializer_list<std::string_view> parts) {
    WriteParts(std::span(parts.begin(), parts.size()));
}

void FileWriter::Write(std::string_view bytes) {
    WriteParts({bytes});
}

void FileWriter::WriteAt(uint64_t offset, std::string_view bytes) {
    if (fd_ < 0) throw std::logic_error("FileWriter: written after Commit");
    if (offset > size_ || bytes.size() > size_ - offset)
        throw std::logic_error("FileWriter: written again past its end");
    const char* data = bytes.data();
    size_t left = bytes.size();
    auto at = static_cast<off_t>(offset);
    while (left > 0) {
        const ssize_t n = ::pwrite(fd_, data, left, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        data += n;
        at += n;
        left -= static_cast<size_t>(n);
    }
}

std::string FileWriter::ReadAt(uint64_t offset, size_t size) const {
    if (fd_ < 0) throw std::logic_error("FileWriter: read after Commit");
    if (offset > size_ || size > size_ - offset)
        throw std::logic_error("FileWriter: read past its end");
    std::string out(size, '\0');
    size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(fd_, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw FileError(path_, "прочитать файл", SystemMessage(n < 0 ? errno : EIO));
        done += static_cast<size_t>(n);
    }
    return out;
}

fs::path FileWriter::Commit() {
    if (fd_ < 0) throw std::logic_error("FileWriter: committed twice");
    if (!asked_) WriteParts({});
    int err = 0;
    if (durable_) err = Flush(fd_, path_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err) Fail(err);
    fs::path backup;
    if (keepOld_ && exists_) {
        try {
            backup = KeepOld(real_);
        } catch (...) {
            Abandon();
            throw;
        }
    }
    err = Fault(path_, FileStep::Rename);
    if (!err && ::rename(temp_.c_str(), real_.c_str()) != 0) err = errno;
    if (err) {
        if (!backup.empty()) ::unlink(backup.c_str());
        Fail(err);
    }
    ForgetLeftover(slot_);
    temp_.clear();
    if (durable_) SyncFolder(folder_);
    return backup;
}

void LimitReadThreads(size_t threads) {
    readThreadLimit.store(threads, std::memory_order_relaxed);
}

}  // namespace dravik
