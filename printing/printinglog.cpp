/*
 * Defines the printing log category; debug messages are off by default.
 */
#include "printing/printinglog.h"

Q_LOGGING_CATEGORY(lcPrinting, "kassa.printing", QtInfoMsg)
