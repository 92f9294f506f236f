#include "debugger/log.h"

// Debug messages (the protocol trace) only when asked for with QT_LOGGING_RULES.
Q_LOGGING_CATEGORY(lcDebugger, "tessellon.debugger", QtInfoMsg)
