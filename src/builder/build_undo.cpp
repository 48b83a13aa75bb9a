#include "builder/build_undo.h"

#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace dravik {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view kUndoPrefix = "undo.";

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void RemoveStaleCopies(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(kUndoPrefix)) stale.push_back(it->path());
    for (const fs::path& p : stale) fs::remove(p, ec);
}

// A second name for `path` at `copy`, or a copy of its bytes (always for a scratch file, which
// is written in place and so must have no second name).
bool Keep(const fs::path& path, const fs::path& copy, bool scratch) {
    std::error_code ec;
    if (!scratch) {
        fs::create_hard_link(path, copy, ec);
        if (!ec) return true;
        ec.clear();
    }
    fs::copy_file(path, copy, fs::copy_options::none, ec);
    if (!ec) return true;
    fs::remove(copy, ec);
    return false;
}

// True when `path` holds the bytes of `other`: the same file, or the same content.
bool SameBytes(const fs::path& path, const fs::path& other) {
    std::error_code ec;
    if (fs::equivalent(path, other, ec)) return true;
    try {
        return FileHolds(path, ReadText(other));
    } catch (const FileError&) {
        return false;
    }
}

}  // namespace

BuildUndo KeepForUndo(const std::vector<fs::path>& targets, const PieceStore& store,
                      const std::vector<fs::path>& folders) {
    store.EnsureFolder();
    RemoveStaleCopies(store.Folder());
    // Named once: the folder was checked just above, and each path asked of the store checks it
    // again.
    const fs::path scratch = store.ScratchPath();
    BuildUndo record;
    for (const fs::path& folder : folders) {
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(folder, ec))) record.madeFolders.push_back(folder);
    }
    for (const fs::path& target : targets) {
        const fs::path real = LinkTarget(target);
        std::error_code ec;
        if (!fs::exists(real, ec)) {
            record.created.push_back({real, {}, {}, {}});
            continue;
        }
        const fs::path copy =
            store.Folder() / (std::string(kUndoPrefix) + std::to_string(record.replaced.size()));
        FileStamp found = StampOf(real);
        found.recent = false;  // the build writes its outputs anew or longer: never the same
        if (Keep(real, copy, real == scratch))
            record.replaced.push_back({real, copy, {}, found});
        else
            record.notKept.push_back(real);
    }
    return record;
}

void NoteMade(BuildUndo& record, const std::vector<fs::path>& made) {
    auto key = [](const fs::path& path) {
        std::error_code ec;
        fs::path real = fs::weakly_canonical(path, ec);
        return ec ? path.lexically_normal() : real;
    };
    std::set<fs::path> named;
    for (const auto* files : {&record.created, &record.replaced})
        for (const BuildUndo::Written& w : *files) named.insert(key(w.path));
    for (const fs::path& file : made)
        if (named.insert(key(file)).second)
            record.created.push_back({LinkTarget(file), {}, {}, {}});
}

void NoteWritten(BuildUndo& record, const PieceStore& store) {
    std::erase_if(record.created, [](const BuildUndo::Written& w) { return !Exists(w.path); });
    // An output the build left alone (the Bible program's index waits for the save) has nothing
    // to put back: its copy goes.
    std::erase_if(record.replaced, [&](const BuildUndo::Written& w) {
        if (w.path.parent_path() == store.Folder() || !w.found.known ||
            ChangedSince(w.path, w.found))
            return false;
        std::error_code ec;
        fs::remove(w.copy, ec);
        return true;
    });
    for (auto* files : {&record.created, &record.replaced}) {
        for (BuildUndo::Written& w : *files) {
            // The piece files are the window's own, written again in review.
            if (w.path.parent_path() == store.Folder()) continue;
            w.built = StampOf(w.path);
            // Compared by file, size and time only: the content is not read again.
            w.built.recent = false;
        }
    }
}

UndoOutcome UndoBuild(BuildUndo& record) {
    UndoOutcome outcome;
    outcome.notRestored = record.notKept;
    std::error_code ec;
    // Backwards, so that a file named twice ends up holding what it held first.
    for (auto it = record.replaced.rbegin(); it != record.replaced.rend(); ++it) {
        const BuildUndo::Written& kept = *it;
        if (fs::equivalent(kept.copy, kept.path, ec)) {
            fs::remove(kept.copy, ec);  // never written over
            continue;
        }
        if (ChangedSince(kept.path, kept.built)) {
            // Another program's bytes now: not written over.
            outcome.notRestored.push_back(kept.path);
            fs::remove(kept.copy, ec);
            continue;
        }
        ec.clear();
        fs::rename(kept.copy, kept.path, ec);
        if (!ec) continue;
        // A copy on another file system: its bytes are written back.
        try {
            const std::string bytes = ReadText(kept.copy);
            WriteKept(kept.path, bytes, false, false);
            fs::remove(kept.copy, ec);
            if (!record.source.empty() && fs::equivalent(kept.path, record.source, ec)) {
                FileStamp stamp = StampOf(kept.path);
                NoteContent(stamp, bytes);
                outcome.sourceStamp = stamp;
            }
        } catch (const FileError&) {
            // The copy stays in the piece folder until the next build.
            outcome.notRestored.push_back(kept.path);
        }
    }
    for (const BuildUndo::Written& made : record.created) {
        if (ChangedSince(made.path, made.built))
            outcome.notRestored.push_back(made.path);
        else
            fs::remove(made.path, ec);
    }
    for (const fs::path& folder : record.madeFolders)
        if (fs::is_directory(fs::symlink_status(folder, ec))) fs::remove(folder, ec);  // if empty
    if (!record.sourceBackup.empty() && !record.source.empty() &&
        SameBytes(record.source, record.sourceBackup))
        fs::remove(record.sourceBackup, ec);
    record = {};
    return outcome;
}

void DropUndo(BuildUndo& record) {
    std::error_code ec;
    for (const BuildUndo::Written& kept : record.replaced) fs::remove(kept.copy, ec);
    record = {};
}

}  // namespace dravik
