/*
 * Serves manual pages from one of two sources, a compiled help file held in m_chm or a folder held
 * in m_folder, and builds the page names and addresses to ask for. open() fills one of them, and
 * hasPage() and readPage() go to the help file when there is one, else to folderFile(). A
 * requested page passes cleanPage() before it reaches either source, so both kinds share one rule
 * on which names lie inside the manual. pageUrl() and pageOfUrl() carry the same names through
 * browser addresses.
 */
#include "panels/phpmanual.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace tessellon {

namespace {

// A PHP identifier: a letter, '_' or any byte from 0x80 up, then those or digits. The
// manual's names are these with '_' turned into '-'.
bool isIdentifier(const QString &text)
{
    if (text.isEmpty() || text.size() > 200)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Works on UTF-16 units: a character outside the basic plane arrives as two surrogates,
        // neither of them a letter, so the text is rejected.
        const char16_t c = text[i].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'
                            || (c >= 0x80 && text[i].isLetterOrNumber());
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

} // namespace

TPhpManual::TPhpManual() = default;
TPhpManual::~TPhpManual() = default;

bool TPhpManual::open(const QString &path, bool extended, QString *error)
{
    // Closing comes first, so a failed open leaves no manual open instead of the previous one.
    close();
    m_extended = extended;
    const QFileInfo info(path);
    if (info.isDir()) {
        // The trailing '/' keeps the prefix test in folderFile() exact: "/docs/php/" does not
        // match a file in "/docs/php-old/".
        m_folder = info.canonicalFilePath() + u'/';
        m_path = path;
        return true;
    }
    if (!info.isFile()) {
        if (error)
            *error = QStringLiteral("The PHP manual could not be found!");
        return false;
    }
    auto chm = std::make_unique<TChmFile>();
    if (!chm->open(path)) {
        if (error)
            *error = QStringLiteral("%1 is not a compiled help file").arg(path);
        return false;
    }
    // Handed over only after a successful open, so m_chm never holds a file that failed to open.
    m_chm = std::move(chm);
    m_path = path;
    return true;
}

void TPhpManual::close()
{
    m_chm.reset();
    m_folder.clear();
    m_path.clear();
}

bool TPhpManual::isOpen() const
{
    return m_chm || !m_folder.isEmpty();
}

QString TPhpManual::lookupName(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!isIdentifier(trimmed))
        return {};
    // " MySQL_Connect " gives "mysql-connect"; a blank inside the text has already been refused by
    // isIdentifier().
    return QString(trimmed).replace(u'_', u'-').toLower();
}

QString TPhpManual::functionPage(const QString &name) const
{
    const QString page = QStringLiteral("function.") + name + QStringLiteral(".html");
    return m_extended ? page : QStringLiteral("res/") + page;
}

QString TPhpManual::entryPage(const QString &name) const
{
    const QString page = QString(name).replace(u'_', u'-').toLower() + QStringLiteral(".html");
    return m_extended ? page : QStringLiteral("res/") + page;
}

QString TPhpManual::cleanPage(const QString &page)
{
    QString p = page;
    // Backslashes are turned before cleanPath() runs, so that "..\" is resolved as a parent step
    // too.
    p.replace(u'\\', u'/');
    if (p.contains(QChar(0)))
        return {};
    // Without the leading slashes the path is relative, and cleanPath() then keeps a ".." that
    // climbs out, where the test below can see it. "/res/../../x" becomes "../x" and gives an
    // empty result, while "/res/a/../b.html" gives "res/b.html".
    while (p.startsWith(u'/'))
        p.remove(0, 1);
    p = QDir::cleanPath(p);
    if (p.isEmpty() || p == QStringLiteral(".") || p == QStringLiteral("..")
        || p.startsWith(QStringLiteral("../")) || p.startsWith(u'/'))
        return {};
    return p;
}

QString TPhpManual::folderFile(const QString &page) const
{
    const QString clean = cleanPage(page);
    if (clean.isEmpty() || m_folder.isEmpty())
        return {};
    // The name as given is tried first, then the one without "res/", so a page present in both
    // places comes from "res/".
    QStringList candidates{clean};
    // The downloadable folder form has no "res/" level.
    if (clean.startsWith(QStringLiteral("res/")))
        candidates << clean.mid(4);
    for (const QString &candidate : std::as_const(candidates)) {
        const QFileInfo info(m_folder + candidate);
        if (!info.isFile())
            continue;
        // A link inside the folder may point elsewhere: only what really lies inside counts.
        const QString real = info.canonicalFilePath();
        if (real.startsWith(m_folder))
            return real;
    }
    return {};
}

bool TPhpManual::hasPage(const QString &page) const
{
    if (m_chm) {
        const QString clean = cleanPage(page);
        return !clean.isEmpty() && m_chm->contains(clean);
    }
    return !folderFile(page).isEmpty();
}

std::optional<QByteArray> TPhpManual::readPage(const QString &page) const
{
    if (m_chm) {
        const QString clean = cleanPage(page);
        if (clean.isEmpty())
            return std::nullopt;
        return m_chm->read(clean);
    }
    const QString file = folderFile(page);
    if (file.isEmpty())
        return std::nullopt;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QString TPhpManual::mimeType(const QString &page)
{
    const QString lower = page.toLower();
    if (lower.endsWith(QStringLiteral(".html")) || lower.endsWith(QStringLiteral(".htm")))
        return QStringLiteral("text/html");
    if (lower.endsWith(QStringLiteral(".css")))
        return QStringLiteral("text/css");
    if (lower.endsWith(QStringLiteral(".js")))
        return QStringLiteral("text/javascript");
    // Other types are judged by the extension alone, as no page content is passed in.
    return QMimeDatabase().mimeTypeForFile(page, QMimeDatabase::MatchExtension).name();
}

QUrl TPhpManual::pageUrl(const QString &page)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    // A page refused by cleanPage() leaves the bare path "/", which pageOfUrl() turns back into an
    // empty name.
    url.setPath(u'/' + cleanPage(page));
    return url;
}

QString TPhpManual::pageOfUrl(const QUrl &url)
{
    if (url.scheme() != QLatin1String(kScheme))
        return {};
    return cleanPage(url.path());
}

QUrl TPhpManual::onlineUrl(const QString &name)
{
    // lookupName() leaves only letters, digits and '-' to go into the address; anything else
    // yields an empty URL.
    const QString clean = lookupName(name);
    if (clean.isEmpty())
        return {};
    return QUrl(QStringLiteral("https://www.php.net/manual/en/function.%1.php").arg(clean));
}

} // namespace tessellon
