#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace tessellon {

// Where documents' bytes come from and go to. Completion is always reported later, from the
// event loop, never inside the call, so that documents treat every source alike (a slow FTP
// upload and a local write follow the same path, and a save can be pending while the user
// types). Local files are read whole and written atomically.
class DocumentFileAccess : public QObject
{
    Q_OBJECT
public:
    using LoadDone = std::function<void(bool ok, const QByteArray &data, const QString &error)>;
    using SaveDone = std::function<void(bool ok, const QString &error)>;

    explicit DocumentFileAccess(QObject *parent = nullptr);

    // `context` ends the request's callback when it is destroyed first.
    virtual void load(const QString &location, QObject *context, LoadDone done);
    virtual void save(const QString &location, const QByteArray &data, QObject *context,
                      SaveDone done);

    // The process-wide instance documents use.
    static DocumentFileAccess *instance();
};

} // namespace tessellon
