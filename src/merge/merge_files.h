// The merge behind "Готово!": the listed files joined into one HTML source in the merge folder,
// then handed to LoadSource.
//
// Three kinds of text travel here: document text (title, from-text, to-text, the merged file)
// in Windows-1251, window texts (status, captions, messages) in UTF-8, and file names (entries,
// output name, paths) as the system gives them.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/program_message.h"
#include "workspace/load_source.h"
#include "workspace/piece_store.h"
#include "workspace/progress.h"
#include "workspace/state.h"

namespace dravik {

// What the merge window holds when "Готово!" is pressed.
struct MergeRequest {
    std::filesystem::path mergeFolder;  // MergeFolder
    // fileList in order: a bare file name in the merge folder, or a path (it holds a separator).
    std::vector<std::string> entries;
    std::string title;                // nameBox
    std::string fromText = "<body>";  // fromTextBox; empty: pieces begin at the start of the file
    std::string toText = "</body>";   // toTextBox; empty: pieces have no end marker
    std::string outputName;           // outputNameBox, the merged file's name without ".htm"
    bool contents = false;            // contentsCheck: contents list and anchors
};

// What the windows show once the merge has written its file.
struct MergeResult {
    std::filesystem::path mergedFile;  // the merge folder and the output file name
    std::string srcName;               // SrcName: the output file name
    std::filesystem::path srcFolder;   // SrcFolder: the merge folder
    std::string titleCaption;          // the main window's titleCaption (UTF-8)
    std::string title;                 // the main window's nameBox: the merge window's title
    // An earlier file of the output's name, kept as NAME.htm.bak (or .1.bak, ...); empty when
    // there was none.
    std::filesystem::path backup;
};

// What the user is told when an earlier file was kept (UTF-8).
std::string MergeKeptMessage(const MergeResult& result);

// A merge refused before anything was written; the message (UTF-8) says why.
class MergeError : public ProgramMessage {
  public:
    using ProgramMessage::ProgramMessage;
};

inline constexpr std::string_view kMergeStatus = "Собираю текст в один файл...";

// Joins the entries into <output name>.htm in the merge folder. Refuses with MergeError, before
// anything is written, an empty output name or one that holds a path separator, an entry whose
// file cannot be read (the message names it), and an output file that is the file of a listed
// entry. The merged file is written whole at the end, replacing a file of that name; a failed
// write throws FileError and leaves the old file as it was. `progress` is told kMergeStatus once,
// as the files begin to be joined, and then 0 at the first file to 1 at the last (1 when there is
// only one).
MergeResult MergeFiles(const MergeRequest& request, Progress& progress);

// The anchor of an entry: its file-name part (after the last separator), up to its first dot;
// the whole file-name part when it has no dot.
std::string AnchorName(std::string_view entry);

// Whether an entry is a path rather than a bare file name of the merge folder.
bool IsPathEntry(std::string_view entry);
// The file an entry stands for: the entry itself when it is a path, else the merge folder's file.
std::filesystem::path EntryPath(const std::filesystem::path& mergeFolder, const std::string& entry);

// The hand-off: LoadSource on the merged file, then SrcFolder := the merge folder, and the
// loaded source's caption and name box as the merge leaves them. The window shows the result as
// it shows any loaded source.
LoadedSource HandOffMerge(const MergeResult& result, const PieceStore& store, AppState& state);

}  // namespace dravik
