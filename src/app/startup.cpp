/*
 * Turns file names into open requests at start-up, paced by single-shot timers, and can log opened
 * locations to a file. Names from later starts gather in m_files until m_paramReady has fired,
 * then leave through openPendingFiles. This start's own names wait in m_memoOpenParameter until
 * applyUpstartOption has reopened the last files and started their timer.
 */
#include "app/startup.h"

#include "app/handover.h"
#include "app/log.h"
#include "app/startsequence.h"
#include "app/startupfiles.h"
#include "common/atomicfile.h"

#include <QFileInfo>

#include <utility>

namespace tessellon {

TStartupController::TStartupController(const TStartupTimings &timings, QObject *parent)
    : QObject(parent)
{
    const auto setUp = [this](QTimer &timer, int interval, void (TStartupController::*slot)()) {
        timer.setSingleShot(true);
        timer.setInterval(interval);
        if (slot)
            connect(&timer, &QTimer::timeout, this, slot);
    };
    // No slot is passed here because the lambda connected below handles this timer.
    setUp(m_paramReady, timings.paramReady, nullptr);
    setUp(m_openParam, timings.openParam, &TStartupController::openPendingFiles);
    setUp(m_openOwnParameters, timings.openOwnParameters, &TStartupController::openOwnParameters);
    setUp(m_upstart, timings.upstart, &TStartupController::applyUpstartOption);
    connect(&m_paramReady, &QTimer::timeout, this, [this] {
        m_ready = true;
        qCInfo(lcApp) << "ready to take files from later starts";
        if (!m_files.isEmpty())
            m_openParam.start(); // names that came early were kept for this moment
        emit becameReady();
    });
}

void TStartupController::processParameters(const QStringList &parameters)
{
    // This start's own names wait in the memo for tOpenParam.
    ProcessParameters(parameters, [](const QString &) {}, &m_memoOpenParameter);
}

void TStartupController::startParamReady()
{
    m_paramReady.start();
}

void TStartupController::startUpstart(const QString &userDataFolder)
{
    m_userDataFolder = userDataFolder;
    m_upstart.start();
}

void TStartupController::OnParameter(const QString &parameter)
{
    m_files.append(parameter);
    if (!m_ready) {
        qCDebug(lcStartup) << "not ready yet, queued" << parameter;
        return;
    }
    // Starting a running timer again moves its deadline, so names that arrive close together are
    // opened in one batch after the last of them.
    m_openParam.start();
}

void TStartupController::openPendingFiles()
{
    // The list is taken out before anything is emitted, so a name added by a slot lands in the
    // fresh list and does not disturb this loop.
    const QStringList files = std::exchange(m_files, {});
    for (const QString &file : files) {
        if (QFileInfo(file).isFile())
            emit openRequested(file);
        else
            qCInfo(lcApp) << "handed-over name is not a file:" << file;
    }
}

void TStartupController::openOwnParameters()
{
    const QStringList names = std::exchange(m_memoOpenParameter, {});
    for (const QString &name : names) {
        // Only blank names are dropped; without the isFile test of openPendingFiles, receivers
        // must expect names that do not exist.
        if (!name.trimmed().isEmpty())
            emit openRequested(name);
    }
}

void TStartupController::applyUpstartOption()
{
    // The default start-up option, "Open last Opened Files".
    if (!m_userDataFolder.isEmpty()) {
        TUserTextFile list(m_userDataFolder + QString::fromLatin1(kLastOpenedFilesFile));
        if (list.load()) {
            const TReopenLists lists = splitReopenList(list.lines());
            if (!lists.missing.isEmpty()) {
                const QString message = couldNotOpenMessage(lists.missing);
                qCInfo(lcApp).noquote() << message;
                emit reopenFailed(lists.missing, message);
            }
            for (const QString &location : lists.openable)
                emit openRequested(location);
        }
    }
    // This runs even when there was no folder or no readable list, since nothing else here starts
    // the timer for this start's own names.
    m_openOwnParameters.start();
}

TOpenRecorder::TOpenRecorder()
    : m_path(QString::fromLocal8Bit(qgetenv("TESSELLON_RECORD_OPENS")))
{
}

void TOpenRecorder::record(const QString &location)
{
    if (m_path.isEmpty())
        return;
    m_lines.append(location);
    QString text;
    // The atomic write replaces the file, so the text is rebuilt from all locations so far: after
    // a.php and b.php it holds both lines.
    for (const QString &line : std::as_const(m_lines))
        text += line + QLatin1Char('\n');
    QString error;
    if (!writeFileAtomically(m_path, text.toLocal8Bit(), &error))
        qCWarning(lcApp) << "cannot record opened files:" << error;
}

} // namespace tessellon
