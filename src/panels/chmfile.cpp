/*
 * Reads single objects out of a compiled help file through chmlib. open obtains the library handle
 * that the other methods share, and close releases it; without a handle, lookups report nothing
 * found and entries is empty. Inner paths gain a leading '/' on the way into the library and lose
 * it on the way out, so a name from entries can be passed to read unchanged.
 */
#include "panels/chmfile.h"

#include "panels/log.h"

#include <QFile>

#include <chm_lib.h>

namespace tessellon {

namespace {

// Larger objects are not manual pages; refusing them keeps a damaged file from asking for
// an absurd allocation.
constexpr LONGUINT64 kMaxObjectSize = 64 * 1024 * 1024;

// The returned array must live until the library call ends; as a temporary inside the call
// expression it does.
QByteArray innerName(const QString &innerPath)
{
    QString p = innerPath;
    if (!p.startsWith(u'/'))
        p.prepend(u'/');
    return p.toUtf8();
}

int collect(struct chmFile *, struct chmUnitInfo *ui, void *context)
{
    auto *list = static_cast<QStringList *>(context);
    QString name = QString::fromUtf8(ui->path);
    if (name.startsWith(u'/'))
        name.remove(0, 1);
    // The root "/" is empty once its slash is gone and is left out.
    if (!name.isEmpty())
        list->append(name);
    return CHM_ENUMERATOR_CONTINUE;
}

} // namespace

TChmFile::~TChmFile()
{
    close();
}

// Any file opened before is closed first, so a failed open leaves the object closed with an empty
// path.
bool TChmFile::open(const QString &path)
{
    close();
    m_handle = chm_open(QFile::encodeName(path).constData());
    if (!m_handle) {
        qCDebug(lcPanels) << "not a compiled help file:" << path;
        return false;
    }
    m_path = path;
    return true;
}

void TChmFile::close()
{
    if (m_handle)
        chm_close(m_handle);
    m_handle = nullptr;
    m_path.clear();
}

bool TChmFile::contains(const QString &innerPath) const
{
    if (!m_handle)
        return false;
    chmUnitInfo ui{};
    return chm_resolve_object(m_handle, innerName(innerPath).constData(), &ui)
           == CHM_RESOLVE_SUCCESS;
}

std::optional<QByteArray> TChmFile::read(const QString &innerPath) const
{
    if (!m_handle)
        return std::nullopt;
    chmUnitInfo ui{};
    if (chm_resolve_object(m_handle, innerName(innerPath).constData(), &ui)
        != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    // Checked before the buffer is allocated; exactly 64 MiB still passes.
    if (ui.length > kMaxObjectSize)
        return std::nullopt;
    QByteArray data(qsizetype(ui.length), Qt::Uninitialized);
    // An empty object is a success and differs from nullopt; asking the library for zero bytes
    // would look like a failure below.
    if (ui.length == 0)
        return data;
    const LONGINT64 got = chm_retrieve_object(
        m_handle, &ui, reinterpret_cast<unsigned char *>(data.data()), 0, LONGINT64(ui.length));
    if (got <= 0)
        return std::nullopt;
    // The buffer starts uninitialized, so the part beyond the bytes received must be cut off.
    data.truncate(qsizetype(got));
    return data;
}

QStringList TChmFile::entries() const
{
    QStringList list;
    if (m_handle)
        chm_enumerate(m_handle, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, collect, &list);
    return list;
}

} // namespace tessellon
