/*
 * Defines the logging category that search code writes its warnings to.
 */
#include "search/log.h"

Q_LOGGING_CATEGORY(lcSearch, "tessellon.search")
