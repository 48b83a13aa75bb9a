#include "workspace/piece_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "workspace/file_store.h"

namespace dravik {
namespace fs = std::filesystem;

// The pieces of a store in memory: piece k at [k - 1]. The lock is held for every look and
// change, so that the workers of a build may load and save different pieces at once.
struct PieceStore::Table {
    // A piece is a text of its own, or a slice of the text it was split from, which it holds.
    // The text is not changed through it: only the pages of a slice taken are given back.
    struct Piece {
        std::string own;
        std::shared_ptr<std::string> whole;
        std::string_view slice;
        bool present = false;
        std::string_view Text() const { return whole ? slice : std::string_view(own); }
    };
    std::mutex mutex;
    std::vector<Piece> pieces;
    // Piece k, made when missing; the lock is held.
    Piece& At(size_t at) {
        if (pieces.size() <= at) pieces.resize(at + 1);
        return pieces[at];
    }
    // Takes piece k out of the table, or nothing when it is not there. A text it was a slice of
    // is let go of by the caller, outside the lock.
    std::optional<Piece> Remove(int k) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto at = static_cast<size_t>(k - 1);
        if (k < 1 || at >= pieces.size() || !pieces[at].present) return std::nullopt;
        return std::exchange(pieces[at], Piece{});
    }
    // A slice taken out of the table: while its text stays for its other pieces, the memory of
    // this one's own pages goes now.
    static void GiveBack(const Piece& piece);
};

namespace {

// Gives the system back the memory of the whole pages within `slice` of `text`, which nothing
// reads again: they read as zeros if touched.
void GiveBackPages(std::string& text, std::string_view slice) {
    static const auto kPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    char* const base = text.data();
    const auto at = static_cast<size_t>(slice.data() - base);
    const auto address = reinterpret_cast<uintptr_t>(base + at);
    const size_t skip = (kPage - address % kPage) % kPage;
    if (kPage == 0 || slice.size() <= skip) return;
    const size_t length = (slice.size() - skip) / kPage * kPage;
    if (length > 0) (void)::madvise(base + at + skip, length, MADV_DONTNEED);
}

// The folder is one CheckPrivateFolder takes as it is: a real folder (not a link) of the user's
// that others may not enter. One look, for the folders made or checked before, as most are.
bool AlreadyPrivate(const fs::path& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

void PieceStore::Table::GiveBack(const Piece& piece) {
    if (piece.whole && piece.whole.use_count() > 1) GiveBackPages(*piece.whole, piece.slice);
}

// The piece files written behind: the texts handed over, by piece, until their files hold them.
// One thread at a time writes a piece; a newer text handed over meanwhile waits until that write
// is done, so that the file ends with the newest. The lock is held for every look and change.
struct PieceStore::Writer {
    struct Entry {
        std::shared_ptr<const Table::Piece> text;
        uint64_t serial = 0;    // which handing over the text came from
        bool inFlight = false;  // a thread is writing it
        bool failed = false;    // its last write failed: not taken again until told
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, Entry> pending;
    std::vector<std::function<void()>> tasks;  // Behind's, in the order given
    size_t tasksRunning = 0;
    uint64_t serial = 0;
    bool stop = false;
    std::exception_ptr failure;
    std::function<void()> failed;
    std::vector<std::thread> threads;
    fs::path folder;

    ~Writer() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& t : threads) t.join();
    }
    bool Started() {
        std::lock_guard<std::mutex> lock(mutex);
        return !threads.empty();
    }
    // A text a thread may write now; the lock is held.
    std::map<int, Entry>::iterator Next() {
        return std::find_if(pending.begin(), pending.end(),
                            [](const auto& e) { return !e.second.inFlight && !e.second.failed; });
    }
    // Whether a text waits for a thread or is being written, or a task; the lock is held.
    bool Busy() const {
        return !tasks.empty() || tasksRunning > 0 ||
               std::any_of(pending.begin(), pending.end(),
                           [](const auto& e) { return !e.second.failed; });
    }
    // Hands the text over; the lock is held. A failed text is tried again with it.
    void Put(int k, std::shared_ptr<const Table::Piece> text) {
        for (auto& e : pending) e.second.failed = false;
        Entry& e = pending[k];
        e.text = std::move(text);
        e.serial = ++serial;
    }
    // The text piece `k` waits to be written with, or null.
    std::shared_ptr<const Table::Piece> Waiting(int k) {
        std::lock_guard<std::mutex> lock(mutex);
        auto at = pending.find(k);
        return at == pending.end() ? nullptr : at->second.text;
    }
    // Forgets the text piece `k` waits with, once no thread writes it.
    void Drop(int k) {
        std::shared_ptr<const Table::Piece> old;  // let go of outside the lock
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] {
            auto at = pending.find(k);
            return at == pending.end() || !at->second.inFlight;
        });
        auto at = pending.find(k);
        if (at == pending.end()) return;
        old = std::move(at->second.text);
        pending.erase(at);
    }
    // Writes the text of `at` (the lock is held, and held again on return); false when the
    // write failed and no newer text was handed over meanwhile (that one stays to be written).
    bool WriteOne(std::unique_lock<std::mutex>& lock, std::map<int, Entry>::iterator at,
                  std::exception_ptr& error) {
        const int k = at->first;
        const uint64_t serial = at->second.serial;
        std::shared_ptr<const Table::Piece> text = at->second.text;
        at->second.inFlight = true;
        lock.unlock();
        try {
            WritePrivate(folder / ("tz" + std::to_string(k)), text->Text());
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        at = pending.find(k);  // still there: only the thread writing it takes it away
        at->second.inFlight = false;
        const bool newest = at->second.serial == serial;
        if (newest && !error) pending.erase(at);
        if (newest && error) at->second.failed = true;
        changed.notify_all();
        lock.unlock();
        text.reset();  // the last piece of a split source lets the source go here
        lock.lock();
        return !(newest && error);
    }
    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (!tasks.empty()) {
                std::function<void()> task = std::move(tasks.front());
                tasks.erase(tasks.begin());
                ++tasksRunning;
                lock.unlock();
                try {
                    task();
                } catch (...) {  // tidying only: nothing to tell
                }
                task = nullptr;
                lock.lock();
                --tasksRunning;
                changed.notify_all();
                continue;
            }
            auto at = Next();
            if (at == pending.end()) {
                if (stop) return;
                changed.wait(lock);
                continue;
            }
            std::exception_ptr error;
            if (WriteOne(lock, at, error)) continue;
            // Told once per failure; the text waits for the next handing over or Flush.
            if (!failure) failure = error;
            std::function<void()> tell = failed;
            lock.unlock();
            if (tell) tell();
            lock.lock();
        }
    }
};

PieceStore::PieceStore(fs::path winDir, size_t pieceSize, std::string folder)
    : winDir_(std::move(winDir)),
      pieceSize_(pieceSize == 0 ? kPieceSize : pieceSize),
      folder_(std::move(folder)),
      folderPath_(winDir_ / folder_),
      writer_(std::make_shared<Writer>()) {}

PieceStore PieceStore::InMemory(fs::path winDir, size_t pieceSize) {
    PieceStore store(std::move(winDir), pieceSize);
    store.memory_ = std::make_shared<Table>();
    return store;
}

fs::path PieceStore::PiecePath(int k) const {
    return Folder() / ("tz" + std::to_string(k));
}

fs::path PieceStore::ScratchPath() const {
    if (memory_) return {};
    EnsureFolder();
    return Folder() / "tz00";
}

void PieceStore::EnsureFolder() const {
    if (!AlreadyPrivate(winDir_)) {
        std::error_code ec;
        if (!winDir_.parent_path().empty()) fs::create_directories(winDir_.parent_path(), ec);
        MakePrivateOrCheck(winDir_);
    }
    MakePrivateOrCheck(Folder());
}

void PieceStore::SavePiece(int k, std::string_view text) const {
    if (memory_) return KeepPiece(k, std::string(text));
    EnsureFolder();
    writer_->Drop(k);
    WritePrivate(PiecePath(k), text);
}

void PieceStore::WriteBehind(std::function<void()> failed) const {
    if (memory_) return;
    std::lock_guard<std::mutex> lock(writer_->mutex);
    writer_->failed = std::move(failed);
    if (!writer_->threads.empty()) return;
    writer_->folder = Folder();
    // A few threads: the load hands over every piece of a source at once.
    const unsigned count = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    for (unsigned i = 0; i < count; ++i)
        writer_->threads.emplace_back([w = writer_.get()] { w->Run(); });
}

void PieceStore::HandOver(int k, std::string text) const {
    if (memory_ || !writer_->Started()) return KeepPiece(k, std::move(text));
    EnsureFolder();
    auto piece = std::make_shared<Table::Piece>();
    piece->own = std::move(text);
    piece->present = true;
    {
        std::lock_guard<std::mutex> lock(writer_->mutex);
        writer_->Put(k, std::move(piece));
    }
    writer_->changed.notify_all();
}

void PieceStore::Flush() const {
    if (memory_ || !writer_->Started()) return;
    Writer& w = *writer_;
    std::unique_lock<std::mutex> lock(w.mutex);
    w.changed.wait(lock, [&] { return !w.Busy(); });
    // What is left failed on a writer thread: written again here, its error thrown.
    while (!w.pending.empty()) {
        std::exception_ptr error;
        if (!w.WriteOne(lock, w.pending.begin(), error)) {
            w.failure = nullptr;  // said by the caller
            std::rethrow_exception(error);
        }
    }
}

void PieceStore::Behind(std::function<void()> task) const {
    if (memory_ || !writer_->Started()) return task();
    {
        std::lock_guard<std::mutex> lock(writer_->mutex);
        writer_->tasks.push_back(std::move(task));
    }
    writer_->changed.notify_all();
}

std::exception_ptr PieceStore::TakeFailure() const {
    std::lock_guard<std::mutex> lock(writer_->mutex);
    return std::exchange(writer_->failure, nullptr);
}

size_t PieceStore::Unwritten() const {
    std::lock_guard<std::mutex> lock(writer_->mutex);
    return writer_->pending.size();
}

void PieceStore::KeepPiece(int k, std::string text) const {
    if (!memory_) return SavePiece(k, text);
    if (k < 1) throw FileError(PiecePath(k), "записать файл", SystemMessage(EINVAL));
    Table::Piece old;  // let go of outside the lock
    std::lock_guard<std::mutex> lock(memory_->mutex);
    Table::Piece& piece = memory_->At(static_cast<size_t>(k - 1));
    old = std::move(piece);
    piece = Table::Piece{};
    piece.own = std::move(text);
    piece.present = true;
}

std::string PieceStore::LoadPiece(int k) const {
    if (!memory_) {
        if (auto waiting = writer_->Waiting(k)) return std::string(waiting->Text());
        return ReadText(PiecePath(k));
    }
    std::lock_guard<std::mutex> lock(memory_->mutex);
    const auto at = static_cast<size_t>(k - 1);
    if (k < 1 || at >= memory_->pieces.size() || !memory_->pieces[at].present)
        throw FileError(PiecePath(k), "прочитать файл", SystemMessage(ENOENT));
    return std::string(memory_->pieces[at].Text());
}

std::string PieceStore::TakePiece(int k) const {
    if (!memory_) return LoadPiece(k);
    std::optional<Table::Piece> taken = memory_->Remove(k);
    if (!taken) throw FileError(PiecePath(k), "прочитать файл", SystemMessage(ENOENT));
    if (!taken->whole) return std::move(taken->own);
    std::string text(taken->slice);
    Table::GiveBack(*taken);
    return text;
}

void PieceStore::DropPiece(int k) const {
    if (!memory_) return;
    if (std::optional<Table::Piece> dropped = memory_->Remove(k)) Table::GiveBack(*dropped);
}

std::vector<std::string_view> PieceStore::Views(int count, std::vector<std::string>& loaded) const {
    std::vector<std::string_view> views;
    views.reserve(static_cast<size_t>(std::max(count, 0)));
    if (!memory_) {
        // Read on a few threads: most of a read is the copy into new memory and its page faults.
        // The first failure in piece order is thrown, as of one read after another.
        loaded.assign(static_cast<size_t>(std::max(count, 0)), std::string());
        std::vector<std::exception_ptr> failed(loaded.size());
        std::atomic<size_t> next = 0;
        auto read = [&] {
            for (size_t at = next++; at < loaded.size(); at = next++) {
                try {
                    loaded[at] = LoadPiece(static_cast<int>(at) + 1);
                } catch (...) {
                    failed[at] = std::current_exception();
                }
            }
        };
        const size_t helpers = std::min<size_t>(
            loaded.size() / 8, std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u) - 1);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < helpers; ++i) threads.emplace_back(read);
        read();
        for (std::thread& t : threads) t.join();
        for (const std::exception_ptr& e : failed)
            if (e) std::rethrow_exception(e);
        for (const std::string& piece : loaded) views.emplace_back(piece);
        return views;
    }
    std::lock_guard<std::mutex> lock(memory_->mutex);
    for (int k = 1; k <= count; ++k) {
        const auto at = static_cast<size_t>(k - 1);
        if (at >= memory_->pieces.size() || !memory_->pieces[at].present)
            throw FileError(PiecePath(k), "прочитать файл", SystemMessage(ENOENT));
        views.push_back(memory_->pieces[at].Text());
    }
    return views;
}

int PieceStore::Split(std::string_view source) const {
    if (source.size() <= pieceSize_) return 0;
    int k = 0;
    for (size_t at = 0; at < source.size(); at += pieceSize_)
        SavePiece(++k, source.substr(at, pieceSize_));
    return k;
}

int PieceStore::SplitGiven(std::string source) const {
    if (!memory_ && source.size() > pieceSize_ && writer_->Started()) {
        EnsureFolder();
        const auto whole = std::make_shared<std::string>(std::move(source));
        const std::string_view text(*whole);
        int k = 0;
        {
            std::lock_guard<std::mutex> lock(writer_->mutex);
            for (size_t at = 0; at < text.size(); at += pieceSize_) {
                auto piece = std::make_shared<Table::Piece>();
                piece->whole = whole;
                piece->slice = text.substr(at, pieceSize_);
                piece->present = true;
                writer_->Put(++k, std::move(piece));
            }
        }
        writer_->changed.notify_all();
        return k;
    }
    if (!memory_ || source.size() <= pieceSize_) return Split(source);
    const auto whole = std::make_shared<std::string>(std::move(source));
    const std::string_view text(*whole);
    std::vector<Table::Piece> old;  // let go of outside the lock
    std::lock_guard<std::mutex> lock(memory_->mutex);
    int k = 0;
    for (size_t at = 0; at < text.size(); at += pieceSize_, ++k) {
        Table::Piece& piece = memory_->At(static_cast<size_t>(k));
        old.push_back(std::move(piece));
        piece = Table::Piece{};
        piece.whole = whole;
        piece.slice = text.substr(at, pieceSize_);
        piece.present = true;
    }
    return k;
}

int PieceStore::SplitGivenBlocks(std::vector<std::string> blocks) const {
    size_t total = 0;
    for (const std::string& block : blocks) {
        if (&block != &blocks.back() && (block.empty() || block.size() % pieceSize_ != 0))
            throw std::invalid_argument("SplitGivenBlocks: a block not of whole pieces");
        total += block.size();
    }
    if (total <= pieceSize_) {
        std::string whole;
        for (const std::string& block : blocks) whole += block;
        return Split(whole);
    }
    if (!memory_) {
        int k = 0;
        for (const std::string& block : blocks)
            for (size_t at = 0; at < block.size(); at += pieceSize_)
                SavePiece(++k, std::string_view(block).substr(at, pieceSize_));
        return k;
    }
    std::vector<Table::Piece> old;  // let go of outside the lock
    std::lock_guard<std::mutex> lock(memory_->mutex);
    int k = 0;
    // Piece k + 1, its old text let go of after the lock.
    auto next = [&]() -> Table::Piece& {
        Table::Piece& piece = memory_->At(static_cast<size_t>(k++));
        old.push_back(std::move(piece));
        piece = Table::Piece{};
        piece.present = true;
        return piece;
    };
    for (std::string& block : blocks) {
        if (block.empty()) continue;
        if (block.size() <= pieceSize_) {
            next().own = std::move(block);
            continue;
        }
        const auto whole = std::make_shared<std::string>(std::move(block));
        const std::string_view text(*whole);
        for (size_t at = 0; at < text.size(); at += pieceSize_) {
            Table::Piece& piece = next();
            piece.whole = whole;
            piece.slice = text.substr(at, pieceSize_);
        }
    }
    return k;
}

size_t PieceStore::TotalSize(int count) const {
    size_t total = 0;
    if (memory_) {
        std::lock_guard<std::mutex> lock(memory_->mutex);
        for (size_t at = 0; at < static_cast<size_t>(std::max(count, 0)); ++at)
            if (at < memory_->pieces.size()) total += memory_->pieces[at].Text().size();
        return total;
    }
    for (int k = 1; k <= count; ++k) {
        if (auto waiting = writer_->Waiting(k)) {
            total += waiting->Text().size();
            continue;
        }
        std::error_code ec;
        auto size = fs::file_size(PiecePath(k), ec);
        if (!ec) total += static_cast<size_t>(size);
    }
    return total;
}

std::string PieceStore::Join(int count) const {
    std::string joined;
    joined.reserve(TotalSize(count));
    for (int k = 1; k <= count; ++k) joined += LoadPiece(k);
    return joined;
}

std::vector<std::string> PieceEntries(int pieces) {
    if (pieces <= 0) return {"000"};
    std::vector<std::string> entries;
    entries.reserve(pieces);
    for (int k = 1; k <= pieces; ++k) entries.push_back("*" + std::to_string(k));
    return entries;
}

int PieceOfEntry(std::string_view entry) {
    if (entry.empty() || entry[0] != '*') return 0;
    return std::atoi(std::string(entry.substr(1)).c_str());
}

void CheckPrivateFolder(const fs::path& folder) {
    // Looked at through one descriptor, opened without following a link, so that what is checked
    // is what is made private.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        std::string reason = SystemMessage(err);
        if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            reason = "это символическая ссылка, а не папка";
        else if (err == ENOTDIR)
            reason = "это не папка";
        throw FileError(folder, "использовать папку", reason);
    }
    struct stat st {};
    std::string reason;
    if (::fstat(fd, &st) != 0)
        reason = SystemMessage(errno);
    else if (st.st_uid != ::geteuid())
        reason = "её владелец - другой пользователь";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        reason = "в неё могут писать другие пользователи";
    // Closed to others; what the user took away from himself (a read-only folder) stays so.
    else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 07700) != 0)
        reason = "не удалось закрыть её от других пользователей: " + SystemMessage(errno);
    ::close(fd);
    if (!reason.empty()) throw FileError(folder, "использовать папку", reason);
}

void MakePrivateOrCheck(const fs::path& folder) {
    if (AlreadyPrivate(folder)) return;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw FileError(folder, "создать папку", SystemMessage(errno));
    CheckPrivateFolder(folder);
}

void CheckOwnPlace(const fs::path& path) {
    fs::path p = path;
    struct stat st {};
    while (::lstat(p.c_str(), &st) != 0) {
        if (!p.has_relative_path()) return;  // nothing stands, not even the root
        p = p.parent_path();
    }
    if (st.st_uid == ::geteuid()) return;
    if (S_ISDIR(st.st_mode))
        throw FileError(p, "использовать папку", "её владелец - другой пользователь");
    throw FileError(p, "записать файл", "его владелец - другой пользователь");
}

namespace {

// An absolute path from the environment, or nothing.
std::optional<fs::path> AbsoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value || value[0] != '/') return std::nullopt;
    return fs::path(value);
}

// A folder of the user's own: a real folder (not a link) owned by the user, that nobody else
// may enter or write, as the system's runtime folder of a user is.
bool OwnAndClosed(const fs::path& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool OwnFolder(const fs::path& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool OwnPlace(const fs::path& path) {
    try {
        CheckOwnPlace(path);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace

ProgramFolder DefaultProgramFolder() {
    // The cache folder of the user, else one in the user's home; without either, the user's
    // runtime folder, else a new private folder for this run alone. Never a folder that another
    // user could have made first.
    std::optional<fs::path> base = AbsoluteFromEnv("XDG_CACHE_HOME");
    std::error_code ec;
    // Another user's cache folder is not ours to fill (as under sudo, which keeps the variables),
    // nor one to be made in another user's folder.
    if (base && ((fs::exists(*base, ec) && !OwnFolder(*base)) || !OwnPlace(*base))) base.reset();
    if (!base) {
        std::optional<fs::path> home = AbsoluteFromEnv("HOME");
        if (home && OwnFolder(*home) && OwnPlace(*home / ".cache")) base = *home / ".cache";
    }
    if (!base) {
        std::optional<fs::path> runtime = AbsoluteFromEnv("XDG_RUNTIME_DIR");
        if (runtime && OwnAndClosed(*runtime)) base = runtime;
    }
    if (!base) {
        fs::path own = MakePrivateFolder("dravik-");
        CheckPrivateFolder(own);
        return {own, true};
    }
    fs::create_directories(*base, ec);
    if (ec) throw FileError(*base, "создать папку", SystemMessage(ec.value()));
    fs::path dir = *base / "dravik";
    MakePrivateOrCheck(dir);
    return {dir, false};
}

fs::path MakePrivateFolder(std::string_view prefix) {
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) {
        // The folder TMPDIR names is missing or no folder: said in Russian, with its name.
        const char* named = std::getenv("TMPDIR");
        throw FileError(named && *named ? named : "/tmp", "создать временную папку в",
                        SystemMessage(ec.value()));
    }
    std::string tmpl = (temp / (std::string(prefix) + "XXXXXX")).string();
    if (!::mkdtemp(tmpl.data()))
        throw FileError(temp, "создать временную папку в", SystemMessage(errno));
    return tmpl;
}

}  // namespace dravik
