#pragma once

// Finding rows of the file-tree panels in tests.

#include "projects/ui/projecttreemodel.h"

// The row under `parent` whose item has that name, or an invalid index.
inline QModelIndex childNamed(tessellon::TProjectTreeModel *model, const QModelIndex &parent,
                              const QString &name)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (model->itemAt(index)->GetName() == name)
            return index;
    }
    return {};
}
