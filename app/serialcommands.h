#pragma once

// The serial port commands in the device command table, and the way the application layer writes
// to a port through them.
//   serial_ports {}                                   → array of PortInfo, or the listing's error
//   serial_write {port, baud: u32, data: [0..255]}    → null, or the port's error text
//   serial_close {}                                   → null

#include "display/displayqueue.h"
#include "display/serialservice.h"
#include "printing/devicecommands.h"

#include <QList>
#include <QString>
#include <memory>
#include <variant>

namespace kassa {

void addSerialCommands(DeviceCommands &commands, std::shared_ptr<SerialService> serial);

// `serial_write` of the table as the display's writer.
[[nodiscard]] SerialWrite serialWriteVia(DeviceCommands &commands);
// `serial_ports` of the table: the ports, or the error text.
[[nodiscard]] QFuture<std::variant<QList<PortInfo>, QString>> listDisplayPorts(DeviceCommands &commands);

} // namespace kassa
