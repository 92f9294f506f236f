#pragma once

#include <QString>
#include <QStringList>

namespace tessellon {

// The temporary files made during a session (run and preview copies). They are deleted when
// their document closes and, for whatever is left, at exit.
class TTempFileList
{
public:
    void add(const QString &path);
    void remove(const QString &path);
    QStringList files() const { return m_files; }
    bool isEmpty() const { return m_files.isEmpty(); }

    // Deletes every recorded file, each tried up to `tries` times `pauseMs` apart (a viewer
    // may still hold it for a moment). A file that is already gone counts as deleted. Names
    // that could not be deleted stay recorded and are returned.
    QStringList deleteAll(int tries = 10, int pauseMs = 10);

    // Deletes one file the same way; true when it is gone.
    static bool deleteWithRetries(const QString &path, int tries = 10, int pauseMs = 10);

private:
    QStringList m_files;
};

} // namespace tessellon
