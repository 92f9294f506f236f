#pragma once
// The list of the "Jump to Declaration" dialog: every declaration of one file or of all
// parsed files, filtered by name, file and kind. Places are copies (file, position, names),
// never model pointers, so a re-parse while the dialog is open cannot leave them dangling.

#include "insight/codemanager.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace tessellon {

// The dialog's kind filter.
enum DeclarationKindFilter : unsigned {
    KindFunctions = 1,
    KindClasses = 2,    // classes, interfaces, traits, enums
    KindConstants = 4,  // constants and enum cases
    KindVariables = 8,
    KindAll = 15,
};

struct DeclarationPlace {
    QString fileName;
    int line = 0;
    int column = 0;
    CodeItemKind kind = CodeItemKind::None;
    QByteArray name;
    QString display;        // "Class::member" for members, else the name
    QString upperDisplay;
    QString upperFile;
    QString pathText;       // "%s (Ln %d: Col %d)"
    QString upperPath;
    unsigned kindBit = 0;
};

// Copies the answer of CodeManager::findDeclarations (on the UI thread, before the next
// publish can free the items it points at).
std::vector<DeclarationPlace> declarationPlaces(const std::vector<CodeSearchRec> &found);
// "Function", "Variable", "Constant", "Interface", "Class", "Trait", "Enum".
QString declarationTypeWord(CodeItemKind kind);

class DeclarationListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, TypeColumn, PathColumn };

    explicit DeclarationListModel(QObject *parent = nullptr);

    void setPlaces(std::vector<DeclarationPlace> places);
    // Refills the rows: kind in `kinds`, the name filter anywhere in the display name and the
    // file filter anywhere in the file name, both without regard to case.
    void setFilter(const QString &name, const QString &file, unsigned kinds);
    int totalCount() const { return int(m_places.size()); }
    // "%d/%d": rows shown, places given.
    QString countText() const;
    const DeclarationPlace *placeAt(int row) const;
    // The distinct file names of the places, sorted.
    QStringList fileNames() const;
    // "Jump to" and the checked kinds, as the dialog's header shows them.
    static QString caption(unsigned kinds);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void refill(bool narrowing = false);

    std::vector<DeclarationPlace> m_places;
    std::vector<int> m_order;   // every place in the sort order
    std::vector<int> m_rows;    // the shown places, in the sort order
    QString m_name;
    QString m_file;
    unsigned m_kinds = KindAll;
    bool m_filtered = false;    // m_rows answer m_name, m_file and m_kinds
    int m_sortColumn = NameColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace tessellon
