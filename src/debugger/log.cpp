#include "debugger/log.h"

Q_LOGGING_CATEGORY(lcDebugger, "tessellon.debugger")
