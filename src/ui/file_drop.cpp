/*
 * Filters the drag events of the watched controls ahead of their own handlers and takes those that
 * carry a local file. Other events and drags go on to the control.
 */
#include "ui/file_drop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace dravik {

FileDrop::FileDrop(QWidget* window, std::function<void(const QString&)> open)
    : QObject(window), m_open(std::move(open)) {
    Watch(window);
}

void FileDrop::Watch(QWidget* control) {
    control->setAcceptDrops(true);
    control->installEventFilter(this);
}

QString FileDrop::DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return url.toLocalFile();
    return {};
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    // Qt derives the drag enter and move events from QDropEvent, so one cast serves all three
    // types.
    auto* drop = static_cast<QDropEvent*>(event);
    const QString path = DroppedFile(drop->mimeData());
    if (path.isEmpty()) return false;
    // Copy, not move, so that the drag's source has no cause to remove its file.
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        // Opened once the drop is over: the opening replaces the window it was dropped on.
        QMetaObject::invokeMethod(
            this, [open = m_open, path] { open(path); }, Qt::QueuedConnection);
    }
    return true;
}

}  // namespace dravik
