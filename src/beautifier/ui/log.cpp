/*
 * Defines the logging category used for warnings about caret mapping.
 */
#include "beautifier/ui/log.h"

Q_LOGGING_CATEGORY(lcBeautifierUi, "tessellon.beautifier.ui")
