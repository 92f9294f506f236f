#pragma once

#include <QStringList>

class QEvent;

namespace tessellon {

// Drag and drop of files onto the main window and the editors.
// Accepts a drag-enter or drag-move event that carries file addresses; true when taken.
bool acceptFileDrag(QEvent *event);
// For a drop event that carries file addresses: accepts it and returns true, with the local
// files in the order given in `paths`. Other events and drops are left alone (false).
bool takeFileDrop(QEvent *event, QStringList *paths);

} // namespace tessellon
