// The bank terminals as the rest of the till reaches them: one network access for every terminal
// request, the operations bound to the current store and its journal of open outcomes, this till's
// name as the shop registered it, and the administrator check for payments no terminal confirmed.

#include "app/applicationroot.h"
#include "app/sessioncontroller.h"
#include "core/store/localstore.h"
#include "terminals/terminalhooks.h"
#include "terminals/terminaljournal.h"
#include "terminals/terminalops.h"

namespace kassa {

TerminalOps ApplicationRoot::terminalOps()
{
    if (!m_store)
        return {};
    if (!m_terminalLink) {
        m_terminalNetwork = std::make_unique<QNetworkAccessManager>();
        m_terminalLink = std::make_unique<TerminalLink>(TerminalLink { *m_terminalNetwork, m_clock, nullptr, {}, {} });
    }
    m_terminalLink->store = m_store.get();
    const QString devavName = m_boot ? m_boot->deviceName : QString();
    return terminalOpsFor(
        *m_terminalLink, *m_store, std::make_shared<TerminalJournal>(*m_store, m_clock), devavName,
        [this](QString pin) { return m_session->verifyAdmin(std::move(pin)); }, &m_language);
}

} // namespace kassa
