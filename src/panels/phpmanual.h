#pragma once

#include "panels/chmfile.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace tessellon {

// The PHP manual as the program reads it: a compiled help file (".chm") or a folder of HTML
// pages. Pages are named by their path inside the manual ("res/function.mysql-connect.html");
// nothing outside the manual can be read through it.
class TPhpManual
{
public:
    // The scheme under which the embedded browser asks for manual pages.
    static constexpr const char *kScheme = "tessellon-manual";

    TPhpManual();
    ~TPhpManual();

    // `extended`: the pages lie at the top of the help file instead of under "res".
    bool open(const QString &path, bool extended, QString *error = nullptr);
    void close();
    bool isOpen() const;
    bool isFolder() const { return !m_folder.isEmpty(); }
    QString path() const { return m_path; }

    // The manual name for a word or selection: '_' becomes '-', lower case. Empty when the
    // text is not made of PHP identifier characters (so no path can be formed from it).
    static QString lookupName(const QString &text);
    // "res/function.NAME.html" (or without "res/" for an extended manual).
    QString functionPage(const QString &name) const;
    // An entry page by name ("index", "getting-started", "funcref", "langref").
    QString entryPage(const QString &name) const;

    // The page's path inside the manual after resolving "." and ".."; empty when it would
    // leave the manual.
    static QString cleanPage(const QString &page);
    bool hasPage(const QString &page) const;
    std::optional<QByteArray> readPage(const QString &page) const;
    static QString mimeType(const QString &page);

    // Addresses of pages for the embedded browser, and back.
    static QUrl pageUrl(const QString &page);
    // Empty when the address is not one of the manual's.
    static QString pageOfUrl(const QUrl &url);
    // The online manual page of a function, from the word as written (no manual configured).
    static QUrl onlineUrl(const QString &name);

private:
    // A folder manual's pages may lie under "res/" or at the top.
    QString folderFile(const QString &page) const;

    std::unique_ptr<TChmFile> m_chm;
    QString m_folder; // canonical, with a trailing '/'
    QString m_path;
    bool m_extended = false;
};

} // namespace tessellon
