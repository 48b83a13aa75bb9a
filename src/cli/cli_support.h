// What the commands of dravik-cli share: escapes in arguments, the clock, the quiet progress
// and the run's own piece folder.
#pragma once

#include <string>
#include <string_view>

#include "builder/build_types.h"

namespace dravik::cli {

// \r, \n, \t and \\ stand for CR, LF, TAB and a backslash; any other backslash stands for itself.
std::string Unescape(std::string_view text);

// The time of day as 24-hour HH:MM:SS.
std::string ClockTime();

// A build seen from the command line: nothing to draw, the clock for the report.
class QuietProgress : public BuildProgress {
  public:
    void SetStatus(const std::string&) override {}
    void ShowProgress(double) override {}
    std::string TimeOfDay() override { return ClockTime(); }
};

// A private piece folder for one run, removed at the end unless kept.
class RunFolder {
  public:
    RunFolder();
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::string& Path() const { return path_; }
    void Keep() { keep_ = true; }

  private:
    std::string path_;
    bool keep_ = false;
};

}  // namespace dravik::cli
