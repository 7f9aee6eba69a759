/*
 * Defines the sync log category; debug messages are off by default.
 */
#include "sync/synclog.h"

Q_LOGGING_CATEGORY(lcSync, "kassa.sync", QtInfoMsg)
