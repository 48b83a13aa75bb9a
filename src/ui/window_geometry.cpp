/*
 * Lets a borderless window be resized, maximised and brought back where it was. WindowGeometry
 * lays eight EdgeGrip strips around the window and watches its events to keep them in place. When
 * a window that has been shown is hidden, its normal rectangle and maximised flag go to the
 * settings as text; Restore parses that text, fits the rectangle to a present screen and applies
 * it. The window must have its intended smallest size before WindowGeometry is constructed,
 * because that size becomes the minimum for both the grips and Restore.
 */
#include "ui/window_geometry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSizeGrip>
#include <QStringList>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "platform/settings.h"
#include "ui/window_chrome.h"

namespace dravik {

// The minimum is applied last and so wins over a smaller screen; likewise the left and top edges
// win, so an oversized window runs off to the right and below. QRect::right() is left + width - 1,
// hence the + 1. On a screen 1920 wide starting at 0, a window 800 wide wanted at x = 1800 is
// moved to 1919 + 1 - 800 = 1120.
QRect FitOnScreen(const QRect& wanted, const QSize& minimum, const QRect& available) {
    const int w = std::max(std::min(wanted.width(), available.width()), minimum.width());
    const int h = std::max(std::min(wanted.height(), available.height()), minimum.height());
    const int x = std::max(std::min(wanted.x(), available.right() + 1 - w), available.left());
    const int y = std::max(std::min(wanted.y(), available.bottom() + 1 - h), available.top());
    return {x, y, w, h};
}

QString GeometryText(const KeptGeometry& g) {
    return QString("%1 %2 %3 %4 %5")
        .arg(g.normal.x())
        .arg(g.normal.y())
        .arg(g.normal.width())
        .arg(g.normal.height())
        .arg(g.maximised ? 1 : 0);
}

// All five fields must be whole numbers within range, or the text is refused as a whole. Left and
// top may be negative, since a screen can lie to the left of or above the primary one.
std::optional<KeptGeometry> ParseGeometry(const QString& text) {
    const QStringList parts = text.split(' ', Qt::SkipEmptyParts);
    if (parts.size() != 5) return std::nullopt;
    int v[5];
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok) return std::nullopt;
    }
    // Sizes a screen can show; anything else is a damaged setting.
    if (v[2] <= 0 || v[3] <= 0 || v[2] > 100000 || v[3] > 100000 || std::abs(v[0]) > 100000 ||
        std::abs(v[1]) > 100000 || (v[4] != 0 && v[4] != 1))
        return std::nullopt;
    return KeptGeometry{QRect(v[0], v[1], v[2], v[3]), v[4] == 1};
}

namespace {

// A strip along an edge or a corner of the window that resizes it: by the system where it can,
// else by following the mouse.
class EdgeGrip : public QWidget {
  public:
    EdgeGrip(QWidget* window, Qt::Edges edges) : QWidget(window), m_window(window), m_edges(edges) {
        const bool h = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool v = edges & (Qt::TopEdge | Qt::BottomEdge);
        // A corner has both a horizontal and a vertical edge. The top-left and bottom-right
        // corners share the "\" cursor, the other two the "/" one.
        const bool diagonal =
            (edges == (Qt::TopEdge | Qt::LeftEdge)) || (edges == (Qt::BottomEdge | Qt::RightEdge));
        setCursor(h && v ? (diagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor)
                  : h    ? Qt::SizeHorCursor
                         : Qt::SizeVerCursor);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    static constexpr int kThickness = 4;

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // When the system takes the resize, m_following stays false and the move handler below
        // does nothing.
        if (m_window->windowHandle() && m_window->windowHandle()->startSystemResize(m_edges))
            return;
        m_following = true;
        m_pressAt = e->globalPosition().toPoint();
        m_startGeometry = m_window->geometry();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!m_following) return;
        // The distance is measured from the press and applied to the starting rectangle, not added
        // up move by move, so an edge stopped at the minimum meets the pointer again when the
        // mouse comes back.
        const QPoint d = e->globalPosition().toPoint() - m_pressAt;
        QRect g = m_startGeometry;
        const QSize least = m_window->minimumSize();
        // The opposite edge stays put and the dragged one stops at the minimum size. With left
        // 100, right 499 and a least width of 300, the left edge goes no further than 499 - 300 +
        // 1 = 200.
        if (m_edges & Qt::LeftEdge)
            g.setLeft(std::min(g.left() + d.x(), g.right() - least.width() + 1));
        if (m_edges & Qt::RightEdge)
            g.setRight(std::max(g.right() + d.x(), g.left() + least.width() - 1));
        if (m_edges & Qt::TopEdge)
            g.setTop(std::min(g.top() + d.y(), g.bottom() - least.height() + 1));
        if (m_edges & Qt::BottomEdge)
            g.setBottom(std::max(g.bottom() + d.y(), g.top() + least.height() - 1));
        m_window->setGeometry(g);
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_following = false; }

  private:
    QWidget* m_window;
    Qt::Edges m_edges;
    bool m_following = false;
    QPoint m_pressAt;
    QRect m_startGeometry;
};

// The order must match that of `places` in LayOutGrips, which pairs the two by index.
const Qt::Edges kGripEdges[8] = {
    Qt::LeftEdge,
    Qt::RightEdge,
    Qt::TopEdge,
    Qt::BottomEdge,
    Qt::TopEdge | Qt::LeftEdge,
    Qt::TopEdge | Qt::RightEdge,
    Qt::BottomEdge | Qt::LeftEdge,
    Qt::BottomEdge | Qt::RightEdge,
};

}  // namespace

WindowGeometry::WindowGeometry(QWidget* window, const QString& key)
    : QObject(window), m_window(window), m_key(key) {
    window->setMinimumSize(window->size());
    for (int i = 0; i < 8; ++i) m_grips[i] = new EdgeGrip(window, kGripEdges[i]);
    window->installEventFilter(this);
    LayOutGrips();
}

QSizeGrip* WindowGeometry::AddSizeGrip(QWidget* strip) {
    m_strip = strip;
    m_sizeGrip = new QSizeGrip(strip);
    m_sizeGrip->setToolTip("Потяните, чтобы изменить размер окна");
    // The strip is watched as well, because the size grip is placed by the strip's size, which can
    // change apart from the window's.
    strip->installEventFilter(this);
    LayOutGrips();
    return m_sizeGrip;
}

void WindowGeometry::AddTitle(QWidget* title) {
    OnClick(
        title, [this] { ToggleMaximised(); }, true);
}

void WindowGeometry::ToggleMaximised() {
    if (m_window->isMaximized())
        m_window->showNormal();
    else
        m_window->showMaximized();
}

// The side strips leave out the corners, so each corner grip has its own square. With a thickness
// of 4 and a window of 400 by 300, the left strip is at (0, 4), 4 by 292, and the bottom-right
// corner at (396, 296). Grips are hidden while the window is maximised or full screen, and raised
// each time so that sibling widgets do not cover them.
void WindowGeometry::LayOutGrips() {
    const int t = EdgeGrip::kThickness;
    const int w = m_window->width(), h = m_window->height();
    const QRect places[8] = {
        {0, t, t, h - 2 * t}, {w - t, t, t, h - 2 * t},
        {t, 0, w - 2 * t, t}, {t, h - t, w - 2 * t, t},
        {0, 0, t, t},         {w - t, 0, t, t},
        {0, h - t, t, t},     {w - t, h - t, t, t},
    };
    const bool resizable = !m_window->isMaximized() && !m_window->isFullScreen();
    for (int i = 0; i < 8; ++i) {
        m_grips[i]->setGeometry(places[i]);
        m_grips[i]->setVisible(resizable);
        m_grips[i]->raise();
    }
    if (m_sizeGrip) {
        const QSize s = m_sizeGrip->sizeHint();
        m_sizeGrip->setGeometry(m_strip->width() - s.width(), m_strip->height() - s.height(),
                                s.width(), s.height());
        m_sizeGrip->raise();
    }
}

bool WindowGeometry::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || type == QEvent::WindowStateChange || type == QEvent::Show)
        LayOutGrips();
    // Until the window has been shown once, a hide event must not overwrite the kept place.
    if (watched == m_window && type == QEvent::Show) m_shown = true;
    // Kept when the window goes: closed, or put away for another.
    if (watched == m_window && type == QEvent::Hide && m_shown) Save();
    return false;
}

void WindowGeometry::Save() const {
    KeptGeometry g;
    g.maximised = m_window->isMaximized();
    // For a maximised window the rectangle to keep is the one it returns to, not the one filling
    // the screen; the present geometry serves if Qt has no valid normal one.
    g.normal = g.maximised && m_window->normalGeometry().isValid() ? m_window->normalGeometry()
                                                                   : m_window->geometry();
    Settings::Write(kSection, m_key, GeometryText(g));
}

bool WindowGeometry::Restore() {
    const std::optional<KeptGeometry> kept = ParseGeometry(Settings::Read(kSection, m_key, ""));
    if (!kept) return false;
    // The centre decides which screen the window belongs to. If that point is on no screen now,
    // for example after a monitor was unplugged, the window's own screen or the primary one is
    // used.
    const QScreen* screen = QGuiApplication::screenAt(kept->normal.center());
    if (!screen)
        screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return false;
    m_window->setGeometry(
        FitOnScreen(kept->normal, m_window->minimumSize(), screen->availableGeometry()));
    // The normal rectangle is set first, so that leaving the maximised state has a size and place
    // to return to.
    if (kept->maximised) m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    return true;
}

}  // namespace dravik
