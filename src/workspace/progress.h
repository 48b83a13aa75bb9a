// Where a long task reports as it goes: the status line's text and its width. The one interface
// of every long task of the engine (the build, the save, the tag removal, the merge, the replace
// walk over the pieces); a task that needs more of its caller extends it (BuildProgress,
// ReplaceSink).
#pragma once

#include <string>

namespace dravik {

class Progress {
  public:
    virtual ~Progress() = default;
    // Status texts are UTF-8.
    virtual void SetStatus(const std::string& text) = 0;
    // The status line's width as a fraction of the main window's; may exceed 1. A task ends its
    // walk at 1.
    virtual void ShowProgress(double fraction) = 0;
};

}  // namespace dravik
