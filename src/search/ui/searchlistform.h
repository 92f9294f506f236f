#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QListWidget;

namespace tessellon {

// One place a "Select File" list offers: a file and a 1-based line and column.
struct TSearchListPlace {
    QString fileName;
    int line = 0;
    int column = 0;
};

// "Select File": picks one of several places (jumps that have more than one target). Enter,
// "Open" or a double click choose the selected entry; Escape or "Cancel" choose nothing.
class TSearchListForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSearchListForm(const QList<TSearchListPlace> &places, QWidget *parent = nullptr);

    // The entry's text for one place: "FILE (LINE:COLUMN)".
    static QString entryText(const TSearchListPlace &place);
    // The chosen index, or nothing when the list is empty (not shown) or the user cancels.
    static std::optional<int> choose(const QList<TSearchListPlace> &places,
                                     QWidget *parent = nullptr);

    int selectedIndex() const;

private:
    QListWidget *m_list;
};

} // namespace tessellon
