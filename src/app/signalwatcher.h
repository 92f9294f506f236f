#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

namespace tessellon {

// Turns POSIX signals (SIGTERM at logout, SIGINT from Ctrl+C) into a Qt signal on the thread
// that made the watcher. The handler only writes the signal number into a pipe (the only
// async-signal-safe thing worth doing); a socket notifier reads it in the event loop.
// One watcher may exist at a time; its destructor restores the default handlers.
class TSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TSignalWatcher(const QList<int> &signalNumbers, QObject *parent = nullptr);
    ~TSignalWatcher() override;

    bool isActive() const { return m_notifier != nullptr; }

signals:
    void signalReceived(int signalNumber);

private:
    void readPipe();

    QList<int> m_signals;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace tessellon
