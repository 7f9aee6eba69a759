/*
 * Defines the logging category under which the customer display reports failed writes.
 */
#include "display/displaylog.h"

Q_LOGGING_CATEGORY(lcDisplay, "kassa.display")
