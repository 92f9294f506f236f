// libFuzzer target for the FTP listing parser (bytes a server sends). Checks, for any input:
// - parsing ends, as machine (MLSD) and as human-readable listing;
// - no entry that comes out has a name that could leave the folder or break a command
//   (empty, ".", "..", or holding '/', CR, LF or NUL);
// - a permission text is empty or ten characters long.

#include "projects/ftplisting.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdlib>

using namespace tessellon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // A fixed "now", so a run is repeatable.
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);
    for (const bool machine : {true, false}) {
        const TFtpListing listing = ftplisting::parse(bytes, machine, now);
        for (const TFtpEntry &e : listing.entries) {
            if (!ftplisting::checkName(e.name).isEmpty())
                abort();
            if (!e.permissions.isEmpty() && e.permissions.size() != 10)
                abort();
        }
    }
    return 0;
}
