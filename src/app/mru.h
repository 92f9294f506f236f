#pragma once

#include <QString>
#include <QStringList>

namespace tessellon {

// The recent-files list: newest first, at most 20 locations, no duplicates. Kept in "mru.ini"
// (section "MRU", keys MRU1..MRU20) in the user data folder.
class RecentFiles
{
public:
    static constexpr int kMaxEntries = 20;

    // Puts a location at the top (moving an existing entry), dropping the oldest beyond 20.
    // Locations are normalised first (FTP: port filled in, password removed).
    void add(const QString &location);
    void remove(const QString &location);
    void clear() { m_items.clear(); }
    // Drops local entries that no longer name a file (FTP locations stay).
    void dropMissing();
    const QStringList &items() const { return m_items; }

    // Reads the list; empty values are skipped. A missing file gives an empty list; one that
    // cannot be read or is not UTF-8 is set aside (false), and never written over when even
    // that fails.
    bool load(const QString &path);
    // Writes the list atomically, keeping any other sections of the file; writes nothing when
    // the file already holds these bytes.
    bool save(const QString &path, QString *error = nullptr) const;

    // The menu caption of entry `index` (0-based): "&1 location" .. "&9", then "&A".."&Z".
    static QString menuCaption(int index, const QString &location);

private:
    QStringList m_items;
    bool m_canSave = true;
};

} // namespace tessellon
