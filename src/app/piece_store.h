// Sources longer than one piece are cut into numbered piece files tz1 ... tzN in the folder
// Temp under the program folder; the view shows one piece at a time.
#pragma once

#include <cstddef>
#include <filesystem>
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

    size_t PieceSize() const { return pieceSize_; }
    const std::filesystem::path& WinDir() const { return winDir_; }
    std::filesystem::path Folder() const { return winDir_ / folder_; }
    std::filesystem::path PiecePath(int k) const;
    // The markup stripper's scratch file tz00; not a piece. Its folder is made when missing.
    std::filesystem::path ScratchPath() const;

    // Exact: no line end added, none taken away.
    void SavePiece(int k, std::string_view text) const;
    std::string LoadPiece(int k) const;

    // Writes the pieces of `source` and returns their number, or 0 when the source is not longer
    // than a piece and stays whole (then nothing is written).
    int Split(std::string_view source) const;
    // The summed size of the files of pieces 1 to `count`, as far as they can be seen.
    size_t TotalSize(int count) const;
    // The joined text of pieces 1 to `count`.
    std::string Join(int count) const;

    // Makes the program folder and the piece folder when missing. Either must be the user's own
    // (see CheckPrivateFolder); throws FileError naming the one that is not.
    void EnsureFolder() const;

  private:
    std::filesystem::path winDir_;
    size_t pieceSize_;
    std::string folder_;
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
