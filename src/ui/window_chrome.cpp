/*
 * Gives plain Qt widgets the look and mouse behaviour of the program's windows, and opens the help
 * file. Mouse handling is added from outside by event filters, so a widget needs no subclass to
 * drag a window or answer a click. Each filter is a child of the widget it watches and is deleted
 * with it.
 */
#include "ui/window_chrome.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>

#include "platform/platform.h"
#include "platform/settings.h"
#include "text/number.h"
#include "ui/text_window.h"
#include "workspace/status_text.h"

namespace dravik {

void Paint(QWidget* w, const QColor& background, const QColor& text) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    // Without a colour group setColor sets all groups, so the grey of the disabled group must be
    // set after this or it would be overwritten.
    p.setColor(QPalette::WindowText, text);
    // A disabled caption is greyed, as the system draws one.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    w->setPalette(p);
    // A child widget does not fill its background by itself, and the Window colour would not show
    // without this.
    w->setAutoFillBackground(true);
}

QLabel* StripLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f("MS Sans Serif");
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(9.75);
    f.setBold(true);
    l->setFont(f);
    Paint(l, kTealColor, Qt::white);
    return l;
}

// A twip is 1/1440 inch, so the result follows the screen's logical DPI: 1000 twips are 67 pixels
// at 96 DPI and 83 at 120. With no screen at all, 96 is taken.
int Twips(const QWidget* widget, int twips) {
    const QScreen* s = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const double dpi = s ? s->logicalDotsPerInch() : 96.0;
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

WindowDrag::WindowDrag(QWidget* window, QWidget* handle) : QObject(handle), m_window(window) {
    handle->installEventFilter(this);
}

// The move starts once the mouse has gone a little way with its button down: a double-click
// on the handle stays a double-click.
bool WindowDrag::eventFilter(QObject*, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    // The cast is valid only because other event types have already returned above.
    auto* m = static_cast<QMouseEvent*>(event);
    switch (type) {
        case QEvent::MouseButtonPress:
            if (m->button() != Qt::LeftButton) return false;
            m_pressed = true;
            m_dragging = false;
            m_pressAt = m->globalPosition().toPoint();
            // Measured from the frame's corner because move() places the frame of a top-level
            // window. Pressed at (500, 300) with the frame at (420, 280), the offset is (80, 20);
            // the mouse at (510, 330) then puts the frame at (430, 310).
            m_offset = m_pressAt - m_window->frameGeometry().topLeft();
            m_window->activateWindow();
            return true;
        case QEvent::MouseMove:
            if (!m_pressed) return false;
            if (!m_dragging) {
                // The distance is the sum of both axes: with a start distance of 10, a move by (4,
                // 5) makes 9 and still waits.
                if ((m->globalPosition().toPoint() - m_pressAt).manhattanLength() <
                    QApplication::startDragDistance())
                    return true;
                // Once the window system takes over the move, the release may never arrive here,
                // so the press is forgotten at once. Where it declines, the window is moved by
                // hand with each mouse event.
                if (m_window->windowHandle() && m_window->windowHandle()->startSystemMove()) {
                    m_pressed = false;
                    return true;
                }
                m_dragging = true;
            }
            m_window->move(m->globalPosition().toPoint() - m_offset);
            return true;
        case QEvent::MouseButtonRelease:
            m_pressed = m_dragging = false;
            // The release is passed on, so a click filter on the same handle can still get it.
            return false;
        default:
            return false;
    }
}

namespace {

// Runs an action on one event type and consumes that event. A single click is taken at the
// button's release; a double-click has two releases, so an action set for single clicks runs twice
// then.
class ClickFilter : public QObject {
  public:
    ClickFilter(QWidget* w, std::function<void()> action, bool doubleClick)
        : QObject(w),
          m_action(std::move(action)),
          m_type(doubleClick ? QEvent::MouseButtonDblClick : QEvent::MouseButtonRelease) {
        w->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != m_type) return false;
        m_action();
        return true;
    }

  private:
    std::function<void()> m_action;
    QEvent::Type m_type;
};

}  // namespace

void OnClick(QWidget* widget, std::function<void()> action, bool doubleClick) {
    new ClickFilter(widget, std::move(action), doubleClick);
}

void SwitchPopupButton(QLabel* status, bool zeroDoesNothing) {
    const double v = ReadNumber(status->text().toStdString());
    if (zeroDoesNothing && v == 0) return;
    // The distance from 3 swaps the numbers in pairs: 1 becomes 2 and 2 becomes 1, while 0 and 3
    // change places unless zeroDoesNothing stops the 0.
    const auto n = static_cast<int16_t>(std::nearbyint(std::fabs(v - 3)));
    const std::string text = StatusText(n);
    status->setText(QString::fromStdString(text));
    // The number is read back from the new text, so the setting agrees with what the label shows.
    Settings::Write("Vorn", "Button",
                    QString::number(static_cast<long long>(std::nearbyint(ReadNumber(text)))));
}

void OpenHelpFile(Platform& platform, QWidget* owner, bool reportFailure) {
    const QString path = platform.HelpFile();
    if (platform.OpenDocument(path)) return;
    // No program of the desktop opens it: the program shows it itself.
    if (QFileInfo(path).isFile() && TextWindow::Show(owner, path)) return;
    if (reportFailure)
        platform.Message(owner, QMessageBox::Critical, "Dravik",
                         "Файл справки (nrd.txt) не найден");
}

}  // namespace dravik
