/*
 * Defines the logging category that the FTP code writes to.
 */
#include "ftp/log.h"

Q_LOGGING_CATEGORY(lcFtp, "tessellon.ftp")
