#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tessellon {

// Named views of the file browser panel. The view kept for a name is the file browser's
// folder. Two files in the user data folder: the names in list order, one per line
// ("filebrowsersnapshots_content.txt"), and the views ("filebrowsersnapshots_data.txt", one
// "name TAB folder" line each). Both are written after every change.
class TSnapshotList
{
public:
    void setFolder(const QString &userDataFolder) { m_folder = userDataFolder; }
    QString namesPath() const;
    QString dataPath() const;

    // Reads the files only when both exist.
    bool load(QString *error = nullptr);
    bool save(QString *error = nullptr) const;

    const QStringList &names() const { return m_names; }
    std::optional<QString> view(const QString &name) const;
    // Saves a view under `name` (a name in use gets the new view in its place); returns its
    // index. Tabs and line breaks in the name become blanks.
    int store(const QString &name, const QString &view);
    // Removes the entry at `index`; returns the index to select afterwards (-1 for none).
    int remove(int index);

private:
    QString m_folder;
    QStringList m_names;
    QStringList m_views;
};

} // namespace tessellon
