#pragma once

// What the terminal views' models need from the till, as plain functions: the app plugs in the real
// operations (terminalOpsFor), tests plug in coroutines they control. Every function may be left
// empty where a model does not use it.

#include "core/i18n/translator.h"
#include "terminals/terminal.h"
#include "terminals/terminalops.h"

#include <QJsonObject>
#include <QList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

namespace kassa {

class TerminalJournal;

struct TerminalOps {
    // terminalPay / terminalRefund / terminalRecheck / testTerminal / kaspiRegister.
    std::function<QCoro::Task<TerminalResult>(TerminalRecord terminal, double amount, TerminalCall call)> pay;
    std::function<QCoro::Task<TerminalResult>(
        TerminalRecord terminal, double amount, TerminalResult payment, TerminalCall call)>
        refund;
    std::function<QCoro::Task<TerminalResult>(TerminalRecord terminal, QString processId, QString devavName)> recheck;
    std::function<QCoro::Task<std::optional<QString>>(TerminalRecord terminal, CancelPtr cancel)> test;
    std::function<QCoro::Task<TerminalRecord>(TerminalRecord terminal, QString devavName)> registerTill;
    // The administrator PIN check: the administrator (`id`, `name`) or the refusal to show.
    std::function<QCoro::Task<std::variant<QJsonObject, QString>>(QString pin)> verifyAdmin;
    // The stored terminal list; save throws StoreError.
    std::function<QList<TerminalRecord>()> load;
    std::function<void(const QList<TerminalRecord> &terminals)> save;
    // Where purchases and refunds are written down before they leave; none in views that send nothing.
    std::shared_ptr<TerminalJournal> journal;
    // This till's name as the shop registered it.
    QString devavName;
    // The interface language for the texts the models build (Kazakh without one). Must outlive them.
    const Language *language = nullptr;
};

// The real operations over `link` and `store` (both must outlive every model given the result). In a
// file of its own: the models and their tests never need the protocols.
[[nodiscard]] TerminalOps terminalOpsFor(TerminalLink &link, LocalStore &store,
    std::shared_ptr<TerminalJournal> journal, QString devavName,
    std::function<QCoro::Task<std::variant<QJsonObject, QString>>(QString pin)> verifyAdmin, const Language *language);

// The language code of ops.language ("kk" without one).
[[nodiscard]] inline QString terminalLang(const TerminalOps &ops)
{
    return ops.language ? ops.language->lang() : QStringLiteral("kk");
}

} // namespace kassa
