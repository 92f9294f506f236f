/*
 * Picks the peak memory figure out of the status text Linux keeps for the running process.
 */
#include "common/procstats.h"

#include <QByteArray>
#include <QFile>

namespace tessellon {

long peakResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // "VmHWM:   5120 kB" loses its six-character label, is trimmed to "5120 kB" and yields
        // 5120.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace tessellon
