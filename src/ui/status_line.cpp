#include "ui/status_line.h"

#include <cmath>

#include "ui/window_chrome.h"

namespace dravik {

StatusLine::StatusLine(QWidget* strip) : QLabel(strip) {
    Paint(this, kTealColor, Qt::white);
    setToolTip("Щелчок - изменить");
    setCursor(Qt::CrossCursor);
    setContentsMargins(4, 0, 0, 0);
    m_noticeTimer.setSingleShot(true);
    QObject::connect(&m_noticeTimer, &QTimer::timeout, this, [this] { EndNotice(); });
}

void StatusLine::Notice(const QString& text, int ms) {
    if (!NoticeShown()) m_resting = this->text();
    m_notice = text;
    setText(text);
    m_noticeTimer.start(ms);
}

void StatusLine::EndNotice() {
    // A text set meanwhile stays.
    if (text() == m_notice && !m_notice.isEmpty()) setText(m_resting);
    m_noticeTimer.stop();
    m_notice.clear();
}

QString StatusLine::RestingText() const {
    return NoticeShown() ? m_resting : text();
}

void StatusLine::SetStatus(const std::string& text) {
    m_noticeTimer.stop();
    m_notice.clear();
    setText(QString::fromStdString(text));
    repaint();
}

void StatusLine::ShowProgress(double fraction, int fullWidth) {
    QWidget* strip = parentWidget();
    const int w = static_cast<int>(std::lround(fullWidth * fraction));
    if (w == width() && height() == strip->height()) return;
    setGeometry(0, 0, w, strip->height());
    // Painting each step of a build cost twice the build itself. Painted at most every 40 ms,
    // the line still grows smoothly to the eye; a step in between is painted with the next, or
    // when the window is idle again.
    if (!m_painted.isValid() || m_painted.elapsed() >= 40 || fraction >= 1) {
        strip->repaint();
        m_painted.start();
    } else {
        strip->update();
    }
}

}  // namespace dravik
