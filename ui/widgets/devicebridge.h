#pragma once

// The screens' way to the till's devices: one device command table (`list_printers`, `print_raw`)
// per QML engine, so jobs outlive the dialog that started them and the event thread never waits on
// a printer. Tests replace a command by adding their own under the same name.

#include "devicecommands.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kassa {

class DeviceBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Devices)
    QML_SINGLETON

public:
    explicit DeviceBridge(QObject *parent = nullptr);
    ~DeviceBridge() override;

    [[nodiscard]] DeviceCommands &commands() { return m_commands; }

private:
    DeviceCommands m_commands;
};

} // namespace kassa
