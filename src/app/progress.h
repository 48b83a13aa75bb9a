// Where a long task reports as it goes: the status line's text and its width.
#pragma once

#include <string>

namespace dravik {

class Progress {
  public:
    virtual ~Progress() = default;
    // Status texts are UTF-8.
    virtual void SetStatus(const std::string& text) = 0;
    // The status line's width as a fraction of the window's; may exceed 1.
    virtual void ShowProgress(double fraction) = 0;
};

}  // namespace dravik
