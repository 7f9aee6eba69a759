#pragma once

// The till's entry in the user's autostart folder ($XDG_CONFIG_HOME/autostart): with it the desktop
// starts the till when the session starts. The entry's place and every line of it are fixed: nothing
// typed or received goes into either.

#include <QByteArray>
#include <QString>

namespace kassa {

class Autostart {
public:
    // The entry's path; empty when the user's configuration folder is unknown or not an absolute path.
    [[nodiscard]] static QString entryPath();
    // On while the entry exists and the desktop's own session settings have not switched it off.
    [[nodiscard]] static bool isOn();
    // Writes or removes the entry; false with the system's reason in *error when that fails.
    static bool setOn(bool on, QString *error);
    [[nodiscard]] static QByteArray entryText();
};

} // namespace kassa
