/*
 * Defines the Qt logging category whose messages appear under "tessellon.markup".
 */
#include "markup/log.h"

Q_LOGGING_CATEGORY(lcMarkup, "tessellon.markup")
