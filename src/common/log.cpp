/*
 * Defines the logging category shared by the messages of the common code.
 */
#include "common/log.h"

Q_LOGGING_CATEGORY(lcCommon, "tessellon.common")
