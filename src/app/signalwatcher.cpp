/*
 * Installs one handler for the requested signals and carries each signal number through a
 * non-blocking pipe into the Qt event loop, where readPipe emits it. The pipe is file-scope state
 * because a signal handler gets no object pointer; a negative g_pipe[0] means that no watcher owns
 * it. The pipe must exist before the handlers are installed, and the destructor resets the
 * handlers before it closes the pipe.
 */
#include "app/signalwatcher.h"

#include "app/log.h"

#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace tessellon {

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void writeSignalToPipe(int signalNumber)
{
    // The handler can interrupt code between a failed call and its look at errno, so the value
    // that write may change is put back.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do when the pipe is full: the watcher will wake up for the bytes already in it.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TSignalWatcher::TSignalWatcher(const QList<int> &signalNumbers, QObject *parent)
    : QObject(parent)
{
    Q_ASSERT_X(g_pipe[0] < 0, "TSignalWatcher", "only one signal watcher may exist");
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcApp) << "cannot watch signals";
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TSignalWatcher::readPipe);
    for (int signalNumber : signalNumbers) {
        struct sigaction action {};
        action.sa_handler = writeSignalToPipe;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(signalNumber, &action, nullptr) == 0)
            m_signals.append(signalNumber);
    }
}

TSignalWatcher::~TSignalWatcher()
{
    for (int signalNumber : std::as_const(m_signals)) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
    if (m_notifier) {
        delete m_notifier;
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

void TSignalWatcher::readPipe()
{
    unsigned char bytes[16];
    ssize_t count;
    // One wake-up drains the pipe until read finds it empty and returns -1; three queued bytes
    // give three emissions.
    while ((count = ::read(g_pipe[0], bytes, sizeof(bytes))) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            qCInfo(lcApp) << "received signal" << int(bytes[i]);
            emit signalReceived(int(bytes[i]));
        }
    }
}

} // namespace tessellon
