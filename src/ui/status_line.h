// The status line along the bottom strip of a window: a long task's status text, and by its
// width the task's progress.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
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

    // A notice over the text for `ms` milliseconds, or until another text is set or the line is
    // clicked; then the text it stood over comes back.
    void Notice(const QString& text, int ms = kNoticeMs);
    void EndNotice();
    // The text under a notice (what the line reads as, such as its popup button), else the text.
    QString RestingText() const;
    bool NoticeShown() const { return m_noticeTimer.isActive() && text() == m_notice; }

    static constexpr int kNoticeMs = 6000;

  private:
    QElapsedTimer m_painted;
    QTimer m_noticeTimer;
    QString m_notice, m_resting;
};

}  // namespace dravik
