#pragma once

// The models of the libraries below the interface, as QML types the screens receive but never create.
// They are registered here so those libraries need no QML, and the screens' bindings over them can be
// checked and compiled.

#include "catalog/quickitems.h"
#include "core/i18n/translator.h"
#include "sale/cardcheckout.h"
#include "sale/cardstate.h"
#include "sale/cartmodel.h"
#include "sale/demoaids.h"
#include "sale/heldlistmodel.h"
#include "sale/lastsale.h"
#include "sale/paymentmodel.h"
#include "sale/receipthistorymodel.h"
#include "sale/refunddesk.h"
#include "sale/refunddialogmodel.h"
#include "sale/saledialog.h"
#include "sale/salescreenmodel.h"
#include "sale/searchfield.h"
#include "terminals/openattemptsmodel.h"
#include "terminals/terminalchoicemodel.h"
#include "terminals/terminalflows.h"
#include "terminals/terminalsettingsmodel.h"

#include <QtQml/qqml.h>

namespace kassa {

struct LanguageForeign {
    Q_GADGET
    QML_FOREIGN(kassa::Language)
    QML_NAMED_ELEMENT(Language)
    QML_UNCREATABLE("Made by the application.")
};

// The sale screen's dialog kinds, as SaleDialog.Qty and so on.
namespace SaleDialogForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(kassa::SaleDialog)
QML_NAMED_ELEMENT(SaleDialog)
} // namespace SaleDialogForeign

struct TierSelectionForeign {
    Q_GADGET
    QML_FOREIGN(kassa::TierSelection)
    QML_NAMED_ELEMENT(TierSelection)
    QML_UNCREATABLE("Part of the sale screen.")
};

struct LineEditsForeign {
    Q_GADGET
    QML_FOREIGN(kassa::LineEdits)
    QML_NAMED_ELEMENT(LineEdits)
    QML_UNCREATABLE("Part of the sale screen.")
};

struct RefundDeskForeign {
    Q_GADGET
    QML_FOREIGN(kassa::RefundDesk)
    QML_NAMED_ELEMENT(RefundDesk)
    QML_UNCREATABLE("Part of the sale screen.")
};

struct LastSaleForeign {
    Q_GADGET
    QML_FOREIGN(kassa::LastSale)
    QML_NAMED_ELEMENT(LastSale)
    QML_UNCREATABLE("Part of the sale screen.")
};

struct DemoAidsForeign {
    Q_GADGET
    QML_FOREIGN(kassa::DemoAids)
    QML_NAMED_ELEMENT(DemoAids)
    QML_UNCREATABLE("Part of the sale screen.")
};

struct SaleScreenModelForeign {
    Q_GADGET
    QML_FOREIGN(kassa::SaleScreenModel)
    QML_NAMED_ELEMENT(SaleScreenModel)
    QML_UNCREATABLE("Made by the application.")
};

struct SearchFieldForeign {
    Q_GADGET
    QML_FOREIGN(kassa::SearchField)
    QML_NAMED_ELEMENT(SearchField)
    QML_UNCREATABLE("Made by the application.")
};

struct CardCheckoutForeign {
    Q_GADGET
    QML_FOREIGN(kassa::CardCheckout)
    QML_NAMED_ELEMENT(CardCheckout)
    QML_UNCREATABLE("Made by the application.")
};

struct CartModelForeign {
    Q_GADGET
    QML_FOREIGN(kassa::CartModel)
    QML_NAMED_ELEMENT(CartModel)
    QML_UNCREATABLE("Made by the application.")
};

struct CardStateForeign {
    Q_GADGET
    QML_FOREIGN(kassa::CardState)
    QML_NAMED_ELEMENT(CardState)
    QML_UNCREATABLE("Made by the application.")
};

struct PaymentModelForeign {
    Q_GADGET
    QML_FOREIGN(kassa::PaymentModel)
    QML_NAMED_ELEMENT(PaymentModel)
    QML_UNCREATABLE("Made by the application.")
};

struct HeldListModelForeign {
    Q_GADGET
    QML_FOREIGN(kassa::HeldListModel)
    QML_NAMED_ELEMENT(HeldListModel)
    QML_UNCREATABLE("Made by the application.")
};

struct ReceiptHistoryModelForeign {
    Q_GADGET
    QML_FOREIGN(kassa::ReceiptHistoryModel)
    QML_NAMED_ELEMENT(ReceiptHistoryModel)
    QML_UNCREATABLE("Made by the application.")
};

struct RefundDialogModelForeign {
    Q_GADGET
    QML_FOREIGN(kassa::RefundDialogModel)
    QML_NAMED_ELEMENT(RefundDialogModel)
    QML_UNCREATABLE("Made by the application.")
};

struct QuickItemsForeign {
    Q_GADGET
    QML_FOREIGN(kassa::QuickItems)
    QML_NAMED_ELEMENT(QuickItems)
    QML_UNCREATABLE("Made by the application.")
};

struct QuickSectionListForeign {
    Q_GADGET
    QML_FOREIGN(kassa::QuickSectionList)
    QML_NAMED_ELEMENT(QuickSectionList)
    QML_UNCREATABLE("Made by the application.")
};

struct QuickTileListForeign {
    Q_GADGET
    QML_FOREIGN(kassa::QuickTileList)
    QML_NAMED_ELEMENT(QuickTileList)
    QML_UNCREATABLE("Made by the application.")
};

struct TerminalFlowForeign {
    Q_GADGET
    QML_FOREIGN(kassa::TerminalFlow)
    QML_NAMED_ELEMENT(TerminalFlow)
    QML_UNCREATABLE("Made by the application.")
};

struct TerminalPaymentFlowForeign {
    Q_GADGET
    QML_FOREIGN(kassa::TerminalPaymentFlow)
    QML_NAMED_ELEMENT(TerminalPaymentFlow)
    QML_UNCREATABLE("Made by the application.")
};

struct TerminalRefundFlowForeign {
    Q_GADGET
    QML_FOREIGN(kassa::TerminalRefundFlow)
    QML_NAMED_ELEMENT(TerminalRefundFlow)
    QML_UNCREATABLE("Made by the application.")
};

struct TerminalSettingsModelForeign {
    Q_GADGET
    QML_FOREIGN(kassa::TerminalSettingsModel)
    QML_NAMED_ELEMENT(TerminalSettingsModel)
    QML_UNCREATABLE("Made by the application.")
};

struct OpenAttemptsModelForeign {
    Q_GADGET
    QML_FOREIGN(kassa::OpenAttemptsModel)
    QML_NAMED_ELEMENT(OpenAttemptsModel)
    QML_UNCREATABLE("Made by the application.")
};

struct TerminalChoiceModelForeign {
    Q_GADGET
    QML_FOREIGN(kassa::TerminalChoiceModel)
    QML_NAMED_ELEMENT(TerminalChoiceModel)
    QML_UNCREATABLE("Made by the application.")
};

} // namespace kassa
