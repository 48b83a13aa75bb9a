// A borderless window that grows: resized from its edges and corners and by a size grip,
// maximised and restored by a double-click on its title strip, its size and place kept in the
// settings (section [Dravik], which only this program reads) and brought back at the next start
// inside the visible screen.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <optional>

class QSizeGrip;
class QWidget;

namespace dravik {

// `wanted` moved and, where it must, shrunk to lie inside `available`; never smaller than
// `minimum` where `available` has the room.
QRect FitOnScreen(const QRect& wanted, const QSize& minimum, const QRect& available);

// The place of a window as kept in the settings: "left top width height maximised".
struct KeptGeometry {
    QRect normal;
    bool maximised = false;
};
QString GeometryText(const KeptGeometry& g);
// Nothing for a text that names no usable place.
std::optional<KeptGeometry> ParseGeometry(const QString& text);

class WindowGeometry : public QObject {
    Q_OBJECT
  public:
    // `window` opens at its present size, the least it can take, unless the settings hold a
    // place under `key`.
    WindowGeometry(QWidget* window, const QString& key);
    // A size grip at the bottom-right corner of `strip`, on top of what the strip shows.
    QSizeGrip* AddSizeGrip(QWidget* strip);
    // Where a double-click maximises the window, or restores it.
    void AddTitle(QWidget* title);
    void ToggleMaximised();
    // Puts the window where the settings keep it; false, and the window left alone, when they
    // keep nothing.
    bool Restore();
    void Save() const;
    static constexpr const char* kSection = "Dravik";

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void LayOutGrips();
    QWidget* m_window;
    QString m_key;
    QWidget* m_strip = nullptr;
    QSizeGrip* m_sizeGrip = nullptr;
    QWidget* m_grips[8] = {};
    bool m_shown = false;
};

}  // namespace dravik
