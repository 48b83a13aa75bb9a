// What the commands of dravik-cli share: escapes in arguments, the clock, the quiet progress
// and the run's own piece folder.
#pragma once

#include <string>
#include <string_view>

#include "builder/build_types.h"
#include "workspace/load_source.h"
#include "workspace/piece_store.h"
#include "workspace/state.h"

namespace dravik::cli {

// \r, \n, \t and \\ stand for CR, LF, TAB and a backslash; any other backslash stands for itself.
std::string Unescape(std::string_view text);
// The other way: CR, LF, TAB and a backslash as \r, \n, \t and \\, so that Unescape gives the
// text back and a line holds no line end or tab of its own.
std::string Escape(std::string_view text);

// The time of day as 24-hour HH:MM:SS.
std::string ClockTime();

// A build seen from the command line: nothing to draw, the clock for the report. A source
// changed since it was loaded is written over only with --force.
class QuietProgress : public BuildProgress {
  public:
    explicit QuietProgress(bool force = false) : force_(force) {}
    void SetStatus(const std::string&) override {}
    void ShowProgress(double) override {}
    std::string TimeOfDay() override { return ClockTime(); }
    bool OverwriteChangedSource(const std::filesystem::path&) override { return force_; }

  private:
    bool force_;
};

// What the tool says when it does not write over a changed source.
std::string ChangedSourceRefusal(const std::string& what);

// A private piece folder for one run in the temporary folder, locked while the run lives and
// removed at its end (also on SIGINT, SIGTERM, SIGHUP and a broken pipe) unless kept. Run
// folders of dead runs are removed first.
class RunFolder {
  public:
    RunFolder();
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::string& Path() const { return path_; }
    void Keep();

  private:
    std::string path_;
    int lock_ = -1;
    int slot_ = -1;
    bool keep_ = false;
};

// The three texts every build needs: an empty one is refused, naming its option.
void RefuseEmptyMarkers(std::string_view name, std::string_view start, std::string_view end);

// A source loaded for a build into a run folder of its own: its pieces there (or, without
// `pieceFiles`, in memory: the run then writes nothing into its folder), the program's text of
// its view, and its folder checked to take the outputs. An empty source is refused.
struct BuildSource {
    BuildSource(const std::string& path, std::string_view encoding, bool pieceFiles);
    RunFolder folder;
    PieceStore store;
    AppState state;
    LoadedSource loaded;
};

}  // namespace dravik::cli
