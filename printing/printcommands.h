#pragma once

// `list_printers` and `print_raw` in the device command table.
//   list_printers {}                    → array of system printer names
//   print_raw {target, data: [0..255]}  → null, or the printer's error text

#include "printing/devicecommands.h"
#include "printing/printservice.h"

#include <QByteArray>
#include <QJsonValue>
#include <variant>

namespace kassa {

void addPrintCommands(DeviceCommands &commands, const PrintTimeouts &timeouts = {});

// A JSON array of integers 0–255 as bytes, or the decoder's message.
[[nodiscard]] std::variant<QByteArray, QString> decodeByteArray(const QJsonValue &json);
[[nodiscard]] QJsonArray byteArrayToJson(const QByteArray &bytes);

} // namespace kassa
