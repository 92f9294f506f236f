/*
 * Defines the logging category through which the language data reports its warnings.
 */
#include "insight/log.h"

Q_LOGGING_CATEGORY(lcInsight, "tessellon.insight")
