// The status line along the bottom strip of a window: a long task's status text, and by its
// width the task's progress.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <string>

namespace dravik {

class StatusLine : public QLabel {
  public:
    // A line in `strip`, which holds it at the strip's height.
    explicit StatusLine(QWidget* strip);

    // The text (UTF-8), painted at once: the task that sets it holds the event loop.
    void SetStatus(const std::string& text);
    // The line `fraction` of `fullWidth` pixels wide. A task moves the line by a pixel hundreds
    // of times; it is painted at most every 40 ms, and always at 1.
    void ShowProgress(double fraction, int fullWidth);

  private:
    QElapsedTimer m_painted;
};

}  // namespace dravik
