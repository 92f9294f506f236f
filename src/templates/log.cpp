/*
 * Defines the logging category that Qt's filter rules address as "tessellon.templates".
 */
#include "templates/log.h"

Q_LOGGING_CATEGORY(lcTemplates, "tessellon.templates")
