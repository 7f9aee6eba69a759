#pragma once

// The logging category of receipt printing; device errors are logged here as well as returned.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPrinting)
