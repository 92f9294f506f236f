/*
 * Defines lcApp, the logging category the application code writes its messages to.
 */
#include "app/log.h"

Q_LOGGING_CATEGORY(lcApp, "tessellon.app")
