/*
 * Defines the logging category that the worker threads write their messages to.
 */
#include "threads/log.h"

Q_LOGGING_CATEGORY(lcThreads, "tessellon.threads")
