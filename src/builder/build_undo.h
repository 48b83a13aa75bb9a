// Taking a build back. Before a build, the files it may write over are kept in the piece folder;
// "Назад" in review puts them back and removes the files the build made, so that the folder and
// the piece files are again as they were before the build.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "builder/build_types.h"
#include "workspace/file_store.h"
#include "workspace/piece_store.h"

namespace dravik {

// Before a build: each of `targets` that exists is kept under a name of its own in the piece
// folder (a second link, or a copy where no link can be made there and for the scratch file,
// which is written in place); one that does not exist is
// noted, to be removed again should the build make it. Copies a dead run left there are removed
// first. A file that can be neither linked nor copied is noted in `notKept`.
// Of `folders`, the folders the build may make (innermost first), those not there are noted,
// to be removed again when empty.
BuildUndo KeepForUndo(const std::vector<std::filesystem::path>& targets, const PieceStore& store,
                      const std::vector<std::filesystem::path>& folders = {});

// After the build, before NoteWritten: each of `made` that the record does not name yet is noted
// as made by the build, for files whose names only the build knew and that were not there before
// it (a folder's files that were there were among the targets).
void NoteMade(BuildUndo& record, const std::vector<std::filesystem::path>& made);

// After the build: of the noted files, those the build made stay in `created`; each file is
// stamped as the build left it, but for the piece folder's files, which the window writes again
// in review.
void NoteWritten(BuildUndo& record, const PieceStore& store);

struct UndoOutcome {
    // The files that are left as the build wrote them: not kept, or not put back.
    std::vector<std::filesystem::path> notRestored;
    // The source when it was put back as a new file (from a copy): its stamp then, for the next
    // build's check that no other program changed it. Put back from a link, the source is the
    // very file that was loaded and its old stamp holds.
    std::optional<FileStamp> sourceStamp;
};

// Puts back every file the build wrote over, removes the files it made and then the folders it
// made once they are empty, and removes the backup
// of the source the build made once the source's name holds the old bytes again (else the
// backup stays). A file another program changed since the build (another file, size or time)
// is left as it is and named in `notRestored`. The record is empty afterwards.
UndoOutcome UndoBuild(BuildUndo& record);

// The review is over and the build stays: the kept copies are removed. The record is empty
// afterwards.
void DropUndo(BuildUndo& record);

}  // namespace dravik
