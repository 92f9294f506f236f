/*
 * Reads memory figures of the running process from the status text that Linux provides under
 * /proc.
 */
#include "common/procstats.h"

#include <QByteArray>
#include <QFile>

namespace tessellon {

namespace {

long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key(field);
    for (const QByteArray &line : f.readAll().split('\n')) {
        // "VmRSS:   1234 kB" leaves "1234 kB" after the key, and its first word gives 1234.
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace

long peakResidentKb()
{
    return statusKb("VmHWM:");
}

long residentKb()
{
    return statusKb("VmRSS:");
}

} // namespace tessellon
