#pragma once

// The application layer's models that screens create themselves, registered under their own names.

#include "app/settingsform.h"

#include <QtQml/qqml.h>

namespace kassa {

struct SettingsFormForeign {
    Q_GADGET
    QML_FOREIGN(kassa::SettingsForm)
    QML_NAMED_ELEMENT(SettingsForm)
};

} // namespace kassa
