#pragma once

#include "app/filetypes.h"

#include <QDialog>

class QListWidget;

namespace tessellon {

// The "New..." dialog: a list of document kinds with PHP selected. OK, Enter or a double click
// accepts the selected kind; Escape closes without a choice.
class TDlgNewDocument : public QDialog
{
    Q_OBJECT
public:
    explicit TDlgNewDocument(QWidget *parent = nullptr);

    // The kinds in the order the list shows them.
    static QList<HighlighterKind> kinds();

    HighlighterKind selectedKind() const;
    void selectKind(HighlighterKind kind);
    QListWidget *list() const { return m_list; }

private:
    QListWidget *m_list;
};

} // namespace tessellon
