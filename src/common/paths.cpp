/*
 * Works out where the program's data, settings and runtime files live, from the program's own
 * folder, XDG variables and the home and temporary folders. Folder results end in '/', so callers
 * append a name directly; an empty string means failure. Most functions only compute a path, while
 * userDataFolder() and privateRuntimeFolder() also create the folder.
 */
#include "common/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace tessellon {

namespace {

QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

// A folder is private when it is ours, a real folder (not a link) and nobody else may enter.
bool isPrivateFolder(const QString &path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // lstat() looks at the link itself, so a link to a private folder is refused. The mask 077
    // covers the group and other bits: mode 0700 passes, 0750 leaves 050 and fails.
    if (lstat(native.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

} // namespace

QString installFolder()
{
    // applicationDirPath() needs an application object; without one the current folder stands in.
    if (QCoreApplication::instance())
        return withSlash(QCoreApplication::applicationDirPath());
    return withSlash(QDir::currentPath());
}

QString findShareFolder(const QString &programFolder, const QStringList &dataFolders)
{
    // From "/opt/t/bin/" this gives "/opt/t/share/tessellon/". cleanPath() resolves the ".." but
    // drops the final slash, hence the outer withSlash().
    const QString beside = withSlash(
        QDir::cleanPath(withSlash(programFolder) + QStringLiteral("../share/tessellon")));
    if (QFileInfo(beside).isDir())
        return beside;
    for (const QString &folder : dataFolders) {
        const QString candidate = withSlash(folder) + QStringLiteral("tessellon/");
        // An empty entry must be skipped, because withSlash() turns it into "/" and the candidate
        // would be "/tessellon/".
        if (!folder.isEmpty() && QFileInfo(candidate).isDir())
            return withSlash(QDir::cleanPath(candidate));
    }
    return beside;
}

QString shareFolder()
{
    return findShareFolder(installFolder(),
                           QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
}

QString appDataFolder()
{
    // A relative value is ignored like an unset one, since it would change meaning with the
    // current folder.
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(xdg)))
        return withSlash(QString::fromLocal8Bit(xdg));
    return withSlash(QDir::homePath() + QStringLiteral("/.config"));
}

QString userDataFolder(QString *error)
{
    const QString folder = appDataFolder() + QStringLiteral("Tessellon/");
    if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
        return folder;
    if (error)
        *error = QString::fromLatin1(kCannotCreateDataFolder);
    return QString();
}

QString settingsFilePath()
{
    return appDataFolder() + QStringLiteral("tessellon.xml");
}

QString privateRuntimeFolder(QString *error)
{
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && isPrivateFolder(runtime)) {
        const QString folder = withSlash(runtime) + QStringLiteral("tessellon");
        // The results of these two calls are not looked at: the check after them decides, and a
        // failure falls through to the temporary folder.
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (isPrivateFolder(folder))
            return withSlash(folder);
    }
    const QString folder = QDir::tempPath() + QStringLiteral("/tessellon-") +
                           QString::number(getuid());
    const QByteArray native = QFile::encodeName(folder);
    // mkdir() sets the mode as it creates the folder, so it is never open to others in between. An
    // existing folder is no error here, because the check below judges it.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("Cannot create the private folder %1").arg(folder);
        return QString();
    }
    // Someone else may have made it first: refuse a folder we do not own or others can enter.
    if (!isPrivateFolder(folder)) {
        if (error)
            *error = QStringLiteral("The folder %1 is not private to this user").arg(folder);
        return QString();
    }
    return withSlash(folder);
}

QString versionString()
{
    return QStringLiteral(TESSELLON_VERSION);
}

} // namespace tessellon
