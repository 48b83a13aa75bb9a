// What the two borderless windows share: their colours, the labels of the title strip, sizes
// in twips, moving the window by its caption, the status line's button switch and the help file.
#pragma once

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace dravik {

class Platform;

inline const QColor kWindowColor(255, 192, 128);  // light orange
inline const QColor kTealColor(0, 64, 64);        // the title strip and the status line

void Paint(QWidget* w, const QColor& background, const QColor& text = Qt::black);
// "?" or "X" on the title strip: bold white on teal.
QLabel* StripLabel(const QString& text, QWidget* parent);
// Twips (15 a pixel at 96 dpi) in pixels of the widget's screen.
int Twips(const QWidget* widget, int twips);

// Moves `window` while the mouse drags `handle`: by the system where it can, else by following
// the mouse (as without a window manager).
class WindowDrag : public QObject {
  public:
    WindowDrag(QWidget* window, QWidget* handle);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* m_window;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressAt;
    QPoint m_offset;
};

// Runs `action` when the mouse button is released over `widget` (a label that acts as a button),
// or, with `doubleClick`, when it is double-clicked.
void OnClick(QWidget* widget, std::function<void()> action, bool doubleClick = false);

// A click on the status line: the popup button number n it reads becomes |n - 3| (1 and 2 trade
// places), shown and stored in the settings. With `zeroDoesNothing`, a line that reads 0 (a
// progress text) is left alone.
void SwitchPopupButton(QLabel* status, bool zeroDoesNothing);

// Opens nrd.txt beside the program with the desktop's program for text, else in a read-only
// window of the program's own; a file that is not there is said so when `reportFailure`.
void OpenHelpFile(Platform& platform, QWidget* owner, bool reportFailure);

}  // namespace dravik
