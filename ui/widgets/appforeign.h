#pragma once

// The application layer's models as QML types. The settings form is created by the screens themselves;
// the others come from the root and are typed only, so bindings over them can be checked.

#include "app/adminpanelmodel.h"
#include "app/applicationroot.h"
#include "app/checkoutcontroller.h"
#include "app/closingguard.h"
#include "app/customerdisplay.h"
#include "app/devicelinker.h"
#include "app/displaysection.h"
#include "app/sessioncontroller.h"
#include "app/settingsform.h"
#include "app/syncstatus.h"

#include <QtQml/qqml.h>

namespace kassa {

struct SettingsFormForeign {
    Q_GADGET
    QML_FOREIGN(kassa::SettingsForm)
    QML_NAMED_ELEMENT(SettingsForm)
};

struct ApplicationRootForeign {
    Q_GADGET
    QML_FOREIGN(kassa::ApplicationRoot)
    QML_NAMED_ELEMENT(ApplicationRoot)
    QML_UNCREATABLE("The host makes the root.")
};

struct AdminPanelModelForeign {
    Q_GADGET
    QML_FOREIGN(kassa::AdminPanelModel)
    QML_NAMED_ELEMENT(AdminPanelModel)
    QML_UNCREATABLE("The sale screen opens the panel.")
};

struct CheckoutControllerForeign {
    Q_GADGET
    QML_FOREIGN(kassa::CheckoutController)
    QML_NAMED_ELEMENT(CheckoutController)
    QML_UNCREATABLE("Made with the sale screen.")
};

struct CustomerDisplayForeign {
    Q_GADGET
    QML_FOREIGN(kassa::CustomerDisplay)
    QML_NAMED_ELEMENT(CustomerDisplay)
    QML_UNCREATABLE("Made by the root.")
};

struct DeviceLinkerForeign {
    Q_GADGET
    QML_FOREIGN(kassa::DeviceLinker)
    QML_NAMED_ELEMENT(DeviceLinker)
    QML_UNCREATABLE("Made by the root.")
};

struct SessionControllerForeign {
    Q_GADGET
    QML_FOREIGN(kassa::SessionController)
    QML_NAMED_ELEMENT(SessionController)
    QML_UNCREATABLE("Made by the root.")
};

struct ClosingGuardForeign {
    Q_GADGET
    QML_FOREIGN(kassa::ClosingGuard)
    QML_NAMED_ELEMENT(ClosingGuard)
    QML_UNCREATABLE("Made by the root.")
};

struct SyncStatusForeign {
    Q_GADGET
    QML_FOREIGN(kassa::SyncStatus)
    QML_NAMED_ELEMENT(SyncStatus)
    QML_UNCREATABLE("Made by the root.")
};

struct DisplaySectionForeign {
    Q_GADGET
    QML_FOREIGN(kassa::DisplaySection)
    QML_NAMED_ELEMENT(DisplaySection)
    QML_UNCREATABLE("Part of the settings form.")
};

} // namespace kassa
