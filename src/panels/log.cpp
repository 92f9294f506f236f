/*
 * Defines the Qt logging category that panel code writes its warnings to.
 */
#include "panels/log.h"

Q_LOGGING_CATEGORY(lcPanels, "tessellon.panels")
