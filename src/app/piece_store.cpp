/*
 * Keeps a long source as numbered files of fixed size, and finds or makes the folders they live
 * in. Split cuts by byte count and saves through SavePiece, and Join reads the same numbers back
 * in order. The store doesn't remember how many pieces it wrote, so callers keep the count that
 * Split returns and pass it to Join and TotalSize.
 */
#include "app/piece_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/file_store.h"

namespace dravik {
namespace fs = std::filesystem;

// A size of 0 falls back to the default: Split advances by this size and would otherwise never
// end.
PieceStore::PieceStore(fs::path winDir, size_t pieceSize, std::string folder)
    : winDir_(std::move(winDir)),
      pieceSize_(pieceSize == 0 ? kPieceSize : pieceSize),
      folder_(std::move(folder)) {}

fs::path PieceStore::PiecePath(int k) const {
    return Folder() / ("tz" + std::to_string(k));
}

fs::path PieceStore::ScratchPath() const {
    EnsureFolder();
    return Folder() / "tz00";
}

void PieceStore::EnsureFolder() const {
    std::error_code ec;
    if (fs::is_directory(Folder(), ec)) return;
    fs::create_directories(Folder(), ec);
    if (ec) throw FileError(Folder(), "создать папку", SystemMessage(ec.value()));
    ::chmod(winDir_.c_str(), 0700);
    ::chmod(Folder().c_str(), 0700);
}

void PieceStore::SavePiece(int k, std::string_view text) const {
    EnsureFolder();
    // WriteExact adds no CR LF, which would otherwise turn up at every seam of the joined text.
    WriteExact(PiecePath(k), text);
}

std::string PieceStore::LoadPiece(int k) const {
    return ReadText(PiecePath(k));
}

// Cuts may fall inside a line or a word. With pieces of 524288 bytes, a source of 1200000 gives
// two full pieces and a third of 151424; one of exactly 524288 stays whole and returns 0.
int PieceStore::Split(std::string_view source) const {
    if (source.size() <= pieceSize_) return 0;
    int k = 0;
    for (size_t at = 0; at < source.size(); at += pieceSize_)
        SavePiece(++k, source.substr(at, pieceSize_));
    return k;
}

size_t PieceStore::TotalSize(int count) const {
    size_t total = 0;
    for (int k = 1; k <= count; ++k) {
        std::error_code ec;
        auto size = fs::file_size(PiecePath(k), ec);
        if (!ec) total += static_cast<size_t>(size);
    }
    return total;
}

std::string PieceStore::Join(int count) const {
    std::string joined;
    // Only a size hint, as TotalSize skips files it can't see; a missing piece makes LoadPiece
    // throw below.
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
    // The copy gives atoi its terminating zero. "*12" gives 12, and a star without digits gives 0.
    return std::atoi(std::string(entry.substr(1)).c_str());
}

fs::path DefaultProgramFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    fs::path base;
    // An empty variable counts as unset; used as the base, it would make the folder relative to
    // the working directory.
    if (cache && *cache) {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && *home ? home : "/tmp") / ".cache";
    }
    fs::path dir = base / "dravik";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw FileError(dir, "создать папку", SystemMessage(ec.value()));
    ::chmod(dir.c_str(), 0700);
    return dir;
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
    // mkdtemp replaces the six X in place, so afterwards tmpl holds the name of the folder made.
    if (!::mkdtemp(tmpl.data()))
        throw FileError(temp, "создать временную папку в", SystemMessage(errno));
    return tmpl;
}

}  // namespace dravik
