#include "devicebridge.h"

#include "printcommands.h"

namespace kassa {

DeviceBridge::DeviceBridge(QObject *parent)
    : QObject(parent)
{
    addPrintCommands(m_commands);
}

DeviceBridge::~DeviceBridge() = default;

} // namespace kassa
