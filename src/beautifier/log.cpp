/*
 * Defines the logging category by whose name Qt filters these messages.
 */
#include "beautifier/log.h"

Q_LOGGING_CATEGORY(lcBeautifier, "tessellon.beautifier")
