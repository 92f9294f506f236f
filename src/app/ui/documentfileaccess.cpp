/*
 * Picks a local or FTP file item for a location, runs its load or save, and delivers the outcome
 * through a zero-length timer tied to the caller's context. The context is checked when the file
 * action reports and again when the timer fires, so a document closed in between gets no callback.
 * A location without an item fails along the same delayed path.
 */
#include "app/ui/documentfileaccess.h"

#include "common/location.h"
#include "projects/fslocal.h"
#include "projects/ftpfs.h"
#include "projects/fstree.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace tessellon {

namespace {

const QString kNoFtp = QStringLiteral("The FTP address is not valid.");

// The file item behind a location: a server file for "ftp://" and "sftp://" addresses, else
// a local file.
TFSFileItemPtr fileItemFor(const QString &location)
{
    if (isRemoteLocation(location))
        return TFSFtpFileSystem::fileItemForLocation(location);
    return TFSLocalFileSystem::fileItem(location);
}

// Falls back from the detail to the error class and then to the description, so a failure that
// brings no detail can still be told to the user.
QString errorOf(const TFSActionPtr &action)
{
    QString text = action->GetErrorDetail();
    if (text.isEmpty())
        text = action->GetErrorClass();
    if (text.isEmpty())
        text = action->GetDescription();
    return text;
}

// Hands a result to `fn` from the event loop, skipping it when `context` is gone by then.
void later(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, std::move(fn));
}

} // namespace

DocumentFileAccess::DocumentFileAccess(QObject *parent) : QObject(parent) {}

DocumentFileAccess *DocumentFileAccess::instance()
{
    // Made on first use and parented to the application object, which has to exist by then.
    static DocumentFileAccess *access = new DocumentFileAccess(QCoreApplication::instance());
    return access;
}

void DocumentFileAccess::load(const QString &location, QObject *context, LoadDone done)
{
    const TFSFileItemPtr item = fileItemFor(location);
    if (!item) {
        later(context, [done] { done(false, QByteArray(), kNoFtp); });
        return;
    }
    // The context may be destroyed while the action runs; a plain pointer handed to the timer
    // would dangle.
    QPointer<QObject> guard(context);
    item->Load([guard, done](const TFSActionPtr &action) {
        if (!guard)
            return;
        const bool ok = action->GetState() == TFSActionState::Done;
        const QByteArray data =
            ok ? static_cast<TFSActionLoadStream *>(action.get())->content() : QByteArray();
        const QString error = ok ? QString() : errorOf(action);
        later(guard, [done, ok, data, error] { done(ok, data, error); });
    });
}

void DocumentFileAccess::save(const QString &location, const QByteArray &data,
                              QObject *context, SaveDone done)
{
    const TFSFileItemPtr item = fileItemFor(location);
    if (!item) {
        later(context, [done] { done(false, kNoFtp); });
        return;
    }
    QPointer<QObject> guard(context);
    item->Save(data, [guard, done](const TFSActionPtr &action) {
        if (!guard)
            return;
        const bool ok = action->GetState() == TFSActionState::Done;
        const QString error = ok ? QString() : errorOf(action);
        later(guard, [done, ok, error] { done(ok, error); });
    });
}

} // namespace tessellon
