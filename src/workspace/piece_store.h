// Sources longer than one piece are cut into numbered piece files tz1 ... tzN in the folder
// Temp under the program folder; the view shows one piece at a time. A store may instead hold
// its pieces in memory, for a run that needs no piece files (the command line's build).
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

inline constexpr size_t kPieceSize = 524288;

class PieceStore {
  public:
    // `winDir` is the program folder; pieces go to its subfolder `folder` (Temp, or Temp2 ... for
    // a second window), created when missing.
    explicit PieceStore(std::filesystem::path winDir, size_t pieceSize = kPieceSize,
                        std::string folder = "Temp");
    // A store whose pieces live in a table of its own and never touch the disk: no piece file,
    // no scratch file (ScratchPath is empty), no piece folder made. Its copies share the table.
    // SavePiece, LoadPiece and the rest may be called from several threads at once.
    static PieceStore InMemory(std::filesystem::path winDir, size_t pieceSize = kPieceSize);

    size_t PieceSize() const { return pieceSize_; }
    const std::filesystem::path& WinDir() const { return winDir_; }
    const std::filesystem::path& Folder() const { return folderPath_; }
    bool InMemory() const { return memory_ != nullptr; }
    // The piece's file; in memory the name it would have, for messages.
    std::filesystem::path PiecePath(int k) const;
    // The markup stripper's scratch file tz00; not a piece. Its folder is made when missing.
    // In memory it is empty: the stripper then keeps its text in memory alone.
    std::filesystem::path ScratchPath() const;

    // Exact: no line end added, none taken away.
    void SavePiece(int k, std::string_view text) const;
    // SavePiece of a text the caller gives away: in memory it is kept without a copy.
    void KeepPiece(int k, std::string text) const;
    std::string LoadPiece(int k) const;
    // LoadPiece of a piece the caller needs only once: in memory it is then let go of (missing
    // as a piece never saved is), and a text it was a slice of when no piece holds it any more;
    // until then the memory of the slice's own whole pages goes at once. A piece file stays.
    std::string TakePiece(int k) const;
    // TakePiece of a piece in memory that nobody reads any more, without its copy: the piece is
    // let go of, and a text it was a slice of when no piece holds it any more; until then the
    // memory of the slice's own whole pages goes at once (no view into it may be read again).
    // A piece missing is passed over; a piece file stays.
    void DropPiece(int k) const;
    // Pieces 1 to `count` one after another as views, for a write of their joined text without
    // a joined copy: into the table in memory (valid until a piece is saved again), else into
    // `loaded`, which receives the piece files' texts.
    std::vector<std::string_view> Views(int count, std::vector<std::string>& loaded) const;

    // Writes the pieces of `source` and returns their number, or 0 when the source is not longer
    // than a piece and stays whole (then nothing is written).
    int Split(std::string_view source) const;
    // Split of a text the caller gives away: in memory the pieces are slices of it, kept without
    // a copy; a piece is copied out of it only by LoadPiece, and the text is let go of once no
    // piece is a slice of it any more.
    int SplitGiven(std::string source) const;
    // SplitGiven of the blocks' joined text, each block but the last a whole number of pieces
    // long: in memory a piece is its block when the block is one piece long, else a slice of it,
    // and a block is let go of once no piece is a slice of it any more.
    int SplitGivenBlocks(std::vector<std::string> blocks) const;
    // The summed size of the files of pieces 1 to `count`, as far as they can be seen.
    size_t TotalSize(int count) const;
    // The joined text of pieces 1 to `count`.
    std::string Join(int count) const;

    // Piece files written behind (the window's store; the file mode only, nothing in memory):
    // from this call on, HandOver and SplitGiven give their texts to writer threads of the
    // store's own and return once the piece folder is checked. Until a text is written,
    // LoadPiece, TakePiece, Views, Join and TotalSize see it and not the file; SavePiece and
    // Split write at once, in place of a text still waiting. A write that fails keeps its text
    // (it is tried again at the next HandOver and at Flush) and calls `failed` on the writer's
    // thread; TakeFailure then gives its error. Called again, only `failed` is replaced. The
    // last copy of the store waits for what is left to write.
    void WriteBehind(std::function<void()> failed = {}) const;
    // SavePiece of a text the caller gives away; written behind when WriteBehind was called.
    void HandOver(int k, std::string text) const;
    // Waits until every text handed over is written; one whose write failed is written again on
    // this thread, and its FileError thrown (the text still kept). Without WriteBehind, nothing.
    void Flush() const;
    // The error of the first write behind that failed since the last call, or null.
    std::exception_ptr TakeFailure() const;
    // The number of texts handed over and not yet written.
    size_t Unwritten() const;
    // Runs `task` on the writer threads when WriteBehind was called, else at once: tidying of the
    // piece folder that the window need not wait for (as the removal of a build's kept copies).
    // Flush and the last copy of the store wait for it. A task must not throw.
    void Behind(std::function<void()> task) const;

    // Makes the program folder and the piece folder when missing (in memory too: for what is
    // kept there besides the pieces, as the copies of a build's undo). Either must be the user's
    // own (see CheckPrivateFolder); throws FileError naming the one that is not.
    void EnsureFolder() const;

  private:
    struct Table;
    struct Writer;
    std::filesystem::path winDir_;
    size_t pieceSize_;
    std::string folder_;
    std::filesystem::path folderPath_;  // winDir_ / folder_, made once: most calls need it
    std::shared_ptr<Table> memory_;     // the pieces in memory, or null for the piece files
    // The piece files' texts not yet written, and the threads that write them (started by
    // WriteBehind); shared by the copies of a store, as the table in memory is.
    std::shared_ptr<Writer> writer_;
};

// The piece list: "000" for an unsplit source, else "*1" ... "*N".
std::vector<std::string> PieceEntries(int pieces);
// The piece number of a list entry; 0 for an entry that names no piece ("000").
int PieceOfEntry(std::string_view entry);

// Throws FileError naming `folder` unless it is a folder of the user's own: a real folder (not a
// link) owned by the user that nobody else may write. It is then closed to others (no access
// for group and others; a new folder is made with mode 0700).
void CheckPrivateFolder(const std::filesystem::path& folder);
// Makes `folder` (its parent exists) with mode 0700, or checks the one that stands there.
void MakePrivateOrCheck(const std::filesystem::path& folder);

// Throws FileError unless the user may make or write `path` without leaving anything in another
// user's folders (as a run as root that kept another user's HOME would): the first of `path` and
// the folders above it that stands, a link judged by its own owner, is the user's. Its message
// names that one: "Не удалось использовать папку …: её владелец - другой пользователь" (for a
// file, "Не удалось записать файл …: его владелец - …").
void CheckOwnPlace(const std::filesystem::path& path);

struct ProgramFolder {
    std::filesystem::path path;
    bool temporary = false;  // made for this run alone: nothing else will find it again
};
// The per-user program folder, the user's own (see CheckPrivateFolder): $XDG_CACHE_HOME/dravik,
// else ~/.cache/dravik; without a usable cache or home folder, $XDG_RUNTIME_DIR/dravik, else a
// new private folder for this run. Throws FileError naming the folder that cannot be used.
ProgramFolder DefaultProgramFolder();
// A new private folder of its own (mode 0700) under the system's temporary folder.
std::filesystem::path MakePrivateFolder(std::string_view prefix);

}  // namespace dravik
