/*
 * Defines the log category that warnings of the project code go through.
 */
#include "projects/log.h"

Q_LOGGING_CATEGORY(lcProjects, "tessellon.projects")
