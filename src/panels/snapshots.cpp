/*
 * Keeps the named views in two parallel lists, m_names and m_views, where one index stands for one
 * entry, and moves them to and from two text files. load() joins the files by name and save()
 * writes both in list order. store() and remove() change only the lists, so the caller has to call
 * save() afterwards. The file paths are the folder with a name appended, so setFolder() needs a
 * trailing separator and must come before load() or save().
 */
#include "panels/snapshots.h"

#include "common/atomicfile.h"

#include <QFile>
#include <QHash>

namespace tessellon {

namespace {

std::optional<QString> readText(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    return QString::fromUtf8(f.readAll());
}

QStringList linesOf(const QString &text)
{
    // Accepts both line endings; empty lines at the end are dropped, those in between stay for the
    // caller to skip.
    QStringList lines = text.split(u'\n');
    for (QString &l : lines) {
        if (l.endsWith(u'\r'))
            l.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString TSnapshotList::namesPath() const
{
    return m_folder + QStringLiteral("filebrowsersnapshots_content.txt");
}

QString TSnapshotList::dataPath() const
{
    return m_folder + QStringLiteral("filebrowsersnapshots_data.txt");
}

bool TSnapshotList::load(QString *error)
{
    m_names.clear();
    m_views.clear();
    // With either file absent the list is simply empty, which counts as success.
    if (!QFile::exists(namesPath()) || !QFile::exists(dataPath()))
        return true;
    const auto names = readText(namesPath(), error);
    const auto data = readText(dataPath(), error);
    if (!names || !data)
        return false;
    QHash<QString, QString> views;
    for (const QString &line : linesOf(*data)) {
        // Only the first tab separates, so a view may contain tabs itself. A line without a tab or
        // with an empty name is skipped.
        const qsizetype tab = line.indexOf(u'\t');
        if (tab > 0)
            views.insert(line.left(tab), line.mid(tab + 1));
    }
    for (const QString &name : linesOf(*names)) {
        if (name.isEmpty() || m_names.contains(name))
            continue;
        m_names << name;
        // A name without a data line keeps its place with an empty view, so the two lists stay
        // equally long.
        m_views << views.value(name);
    }
    return true;
}

bool TSnapshotList::save(QString *error) const
{
    QString names;
    QString data;
    for (int i = 0; i < m_names.size(); ++i) {
        names += m_names[i] + QStringLiteral("\r\n");
        data += m_names[i] + u'\t' + m_views[i] + QStringLiteral("\r\n");
    }
    // The names are written only once the views are on disk; if the first write fails, the names
    // file stays as it was.
    return writeFileAtomically(dataPath(), data.toUtf8(), error)
           && writeFileAtomically(namesPath(), names.toUtf8(), error);
}

std::optional<QString> TSnapshotList::view(const QString &name) const
{
    const qsizetype i = m_names.indexOf(name);
    if (i < 0)
        return std::nullopt;
    return m_views[i];
}

int TSnapshotList::store(const QString &rawName, const QString &view)
{
    QString name = rawName;
    // Cleaned before the lookup, so "a TAB b" finds the entry already stored as "a b". A raw tab
    // or line break would split the entry wrongly on the next load.
    for (QChar &c : name) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    QString cleanView = view;
    cleanView.remove(u'\r');
    cleanView.remove(u'\n');
    const qsizetype existing = m_names.indexOf(name);
    if (existing >= 0) {
        m_views[existing] = cleanView;
        return int(existing);
    }
    m_names << name;
    m_views << cleanView;
    return int(m_names.size() - 1);
}

int TSnapshotList::remove(int index)
{
    if (index < 0 || index >= m_names.size())
        return -1;
    m_names.removeAt(index);
    m_views.removeAt(index);
    if (m_names.isEmpty())
        return -1;
    // The entry that moved up is selected next, or the new last one: removing index 2 of three
    // gives 1, removing index 0 gives 0.
    return std::min<int>(index, m_names.size() - 1);
}

} // namespace tessellon
