#pragma once

// The printing support commands of the program, run without a window (installers set up hardware
// with them; tests and checks use them). Each returns the process exit status; errors go to stderr.
//   printers                                        the system printers, one per line
//   print-test --target JSON [--paper 58|80] [--lang kk|ru]
//   receipt [--data-dir DIR] [--demo] (--no N | --uuid U) [--copy] (--png FILE | --bytes FILE)

#include <QString>
#include <QStringList>

namespace kassa {

struct PrintSupportContext {
    QString dataDir;
    QString modeFlagPath; // chooses the database when --demo is not given
};

int runPrintersCommand(const PrintSupportContext &context, const QStringList &args);
int runPrintTestCommand(const PrintSupportContext &context, const QStringList &args);
int runReceiptCommand(const PrintSupportContext &context, const QStringList &args);

} // namespace kassa
