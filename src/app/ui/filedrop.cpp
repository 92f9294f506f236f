/*
 * Decides which drag-and-drop events carry addresses and takes those, so that a window can pass
 * its events in and handle the rest itself on false.
 */
#include "app/ui/filedrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace tessellon {

bool acceptFileDrag(QEvent *event)
{
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove)
        return false;
    auto *drag = static_cast<QDropEvent *>(event);
    if (!drag->mimeData()->hasUrls())
        return false;
    drag->acceptProposedAction();
    return true;
}

bool takeFileDrop(QEvent *event, QStringList *paths)
{
    if (event->type() != QEvent::Drop)
        return false;
    auto *drop = static_cast<QDropEvent *>(event);
    if (!drop->mimeData()->hasUrls())
        return false;
    paths->clear();
    for (const QUrl &url : drop->mimeData()->urls()) {
        // Web addresses are left out, so a drop with nothing else is still accepted but gives an
        // empty list.
        if (url.isLocalFile())
            paths->append(url.toLocalFile());
    }
    drop->acceptProposedAction();
    return true;
}

} // namespace tessellon
