// What one build takes in and what it hands back to the window.
//
// Two kinds of text travel here: document text (the view, the markers, the dictionary name) in
// Windows-1251, and window texts (status line, captions, report lines, file names) in UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/label_template.h"
#include "builder/output_types.h"
#include "workspace/file_store.h"
#include "workspace/progress.h"

namespace dravik {

// The heading formats that replace the type list's entries after a Bible-program build.
enum HeadingCase : int { AsInFile = 0, AllUpper = 1, AllLower = 2, FirstUpper = 3 };
extern const char* const kHeadingCaseCaptions[4];

inline constexpr std::string_view kStartPlaceholder = "{%@%@%}";
inline constexpr std::string_view kEndPlaceholder = "{%#%#%}";

struct BuildRequest {
    std::string name;         // Windows-1251
    std::string startMarker;  // Windows-1251; begins with CR LF when "new line" is ticked
    std::string endMarker;    // Windows-1251
    int outputType = BibleDictionary;
    std::string typeCaption;  // UTF-8, shown in the first status text
    std::string srcName;      // file name of the source
    std::filesystem::path srcFolder;
    std::vector<std::string> pieceEntries{"000"};
    int16_t curPiece = 1;
    // The two language lines of a DSL header (Windows-1251).
    std::string indexLanguage = "Russian";
    std::string contentsLanguage = "Russian";
    // The source as it was loaded: a write over it first makes sure no other program changed it.
    FileStamp sourceStamp;
    // The text given to the build is the loaded file's bytes as they were read, neither converted
    // nor edited (the command line): while the file is unchanged since the load, it holds them.
    bool sourceAsLoaded = false;
    // The threads that work the pieces of a source of several pieces (0: one per processor).
    // The outputs are the same bytes for every number; the progress still comes in piece order,
    // on the thread that started the build.
    int jobs = 1;
    // The files the build writes over are kept for "Назад" (BuildResult::undo); false where
    // nobody takes the build back (the command line), so that nothing is kept.
    bool undo = true;
    // Called by the road with each piece's text as the build takes it, before the piece is
    // changed, and the text roads' NormaliseSource of it (empty on the Bible-program road), on
    // the thread that works the piece (`worker` as RunPieces numbers it, 0 on the build's own
    // thread); the pieces may come in any order. Empty: nothing is called.
    std::function<void(int piece, int worker, std::string_view text, std::string_view ready)>
        onPiece;
    // With several pieces on the text roads: called with each finished piece's text in piece
    // order, on the build's own thread, in place of keeping it in the piece store; the road then
    // takes each piece out of the store as it works it, so that neither waits in memory. The
    // view of the result is then left empty. Empty: the finished pieces go to the store.
    std::function<void(int piece, std::string text)> onFinished;

    bool Split() const { return pieceEntries.size() > 1; }
    int Pieces() const { return static_cast<int>(pieceEntries.size()); }
};

// Where a build reports as it goes: the status line of every long task, and what only a build
// asks of its window besides: the clock for the report, the busy view, and whether a source
// changed by another program is written over.
class BuildProgress : public Progress {
  public:
    // The time of day in the system's format, with seconds.
    virtual std::string TimeOfDay() = 0;
    // True while the build runs (hourglass, light view), false once the road is done.
    virtual void Busy(bool) {}
    // The source `path` was changed by another program since it was loaded: true to write the
    // output over it all the same. Asked once, before the first write over the source.
    virtual bool OverwriteChangedSource(const std::filesystem::path& path) {
        (void)path;
        return false;
    }
};

// The source was changed since it was loaded and is not written over.
class SourceChangedError : public FileError {
  public:
    explicit SourceChangedError(const std::filesystem::path& path);
};

struct BuildStats {
    size_t sourceSize = 0;
    long articleCount = 0;
    std::string startTime;
    std::string endTime;
};

// What a build did to the disk, kept while its result is reviewed so that the build can be
// taken back (UndoBuild in builder/build_undo.h). The kept copies live in the piece folder.
struct BuildUndo {
    struct Written {
        std::filesystem::path path;  // the file (symbolic links followed)
        std::filesystem::path copy;  // its old bytes: a second link, or a copy, in the piece folder
        FileStamp built;             // the file as the build left it
        FileStamp found;             // of a file replaced: as it was before the build
    };
    std::vector<Written> created;        // files that were not there before the build (no copy)
    std::vector<Written> replaced;       // outputs and piece files the build wrote over
    std::filesystem::path source;        // the loaded source
    std::filesystem::path sourceBackup;  // the backup of it this build made, if any
    // The files that could not be kept before the build and so cannot be put back.
    std::vector<std::filesystem::path> notKept;
    // The folders the build may make that were not there before it, innermost first: removed
    // again once empty.
    std::vector<std::filesystem::path> madeFolders;
    bool Empty() const { return created.empty() && replaced.empty() && notKept.empty(); }
};

// What a build that found no article says, beside its report: it wrote no output file.
inline constexpr std::string_view kNoArticlesMessage =
    "Статей не найдено: проверьте признаки начала статьи и конца заголовка; файлы не записаны";

// The window after a build, as the build leaves it.
struct BuildResult {
    std::string outFile;
    // The markers found no article: no output file was written or replaced, the source was not
    // kept, and there is nothing to save (the review offers only "Назад"). The report's last
    // line is kNoArticlesMessage, and the view for review is left empty.
    bool noArticles = false;
    BuildStats stats;
    std::string namesShown;                // "lexicon.idx + lexicon.htm" or "lexicon.txt"
    std::string reportTitle;               // the dictionary name, UTF-8
    std::vector<std::string> reportLines;  // five lines, UTF-8

    // Review state.
    std::string titleCaption;  // names shown, " в ", source folder
    std::string statusText = "Как бы готово...";
    double progress = 1;
    bool typeListVisible = true;
    std::vector<std::string> typeListEntries;  // refilled when not empty (UTF-8)
    int typeListIndex = 0;
    std::string outputTypeCaption;
    bool pieceListVisible = true;
    int viewWidthTwips = 0;                   // 0 leaves the width alone
    std::optional<std::string> startBoxText;  // Windows-1251
    std::optional<std::string> endBoxText;    // Windows-1251
    bool tagRemovalVisible = false;

    // The Bible program's index in the form the build gives it (a blank after every heading, an
    // empty line after the name and after each piece's entries, no heading case applied). It is
    // kept here, not under its name: while the run goes on the name holds the old index, until
    // the save writes the final one or LeaveAsBuilt this one. Empty on the other roads.
    std::optional<std::string> builtIndex;

    // The view filled for review.
    std::string viewText;
    int selectionStart = 1;
    int16_t curPiece = 1;

    // The source as the build found it, when an output the save writes is the source itself (the
    // Bible program's index): the save asks again only about a change made after this.
    std::optional<FileStamp> sourceStamp;

    // Where the source was kept (NAME.bak, NAME.1.bak, ...) because an output file of the build
    // was the source itself; empty when the build wrote over no source.
    std::filesystem::path sourceBackup;

    BuildUndo undo;

    // Of a Unicode build whose check counted short italic labels: their template, which the
    // window may write afterwards (WriteTemplateFile).
    std::optional<LabelTemplate> labelTemplate;
};

// What the user is told once the source has been kept as `backup` (UTF-8).
std::string SourceKeptMessage(const std::filesystem::path& backup);

// The report's five lines joined by CR LF, no line end after the last.
std::string ReportText(const BuildResult& result);

}  // namespace dravik
