#pragma once

// Support commands for installers: list the serial ports, send the test frame to a display.
//   serial-ports
//   display-test --port P [--baud 9600] [--protocol epson] [--charset cp866] [--upper] [--width 20]
// Each returns the process exit status.

#include <QStringList>

namespace kassa {

int runSerialPortsCommand(const QStringList &args);
int runDisplayTestCommand(const QStringList &args);

} // namespace kassa
