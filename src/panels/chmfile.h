#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

struct chmFile;

namespace tessellon {

// A compiled HTML help file (".chm") read through chmlib. Paths inside the file are given
// without the leading '/' ("res/index.html") and compare case-insensitively, as help files
// do. Not thread-safe: one reader per thread.
class TChmFile
{
public:
    TChmFile() = default;
    ~TChmFile();
    TChmFile(const TChmFile &) = delete;
    TChmFile &operator=(const TChmFile &) = delete;

    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    QString path() const { return m_path; }

    bool contains(const QString &innerPath) const;
    std::optional<QByteArray> read(const QString &innerPath) const;
    // Every file inside the help file (for tests and the table of contents).
    QStringList entries() const;

private:
    chmFile *m_handle = nullptr;
    QString m_path;
};

} // namespace tessellon
