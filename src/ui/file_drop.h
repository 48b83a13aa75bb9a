// A file dropped onto a window: the path of a local file goes to `open`, whichever of the
// window's watched controls it lands on. A drag of text, not of a file, is left to the control.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMimeData;
class QWidget;

namespace dravik {

class FileDrop : public QObject {
  public:
    FileDrop(QWidget* window, std::function<void(const QString&)> open);
    // `control` (or its viewport) would take a drag for its own: the file is taken here first.
    void Watch(QWidget* control);
    // The first local file the drag carries; "" when it carries none.
    static QString DroppedFile(const QMimeData* data);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(const QString&)> m_open;
};

}  // namespace dravik
