// The bank terminals' answers: every reply of a Kaspi or Halyk exchange (token refresh, start, status
// polls, actualize, device info, linking) comes from the input, through the real request function and
// answer readers. A result the till keeps must read back from its stored form unchanged.

#include "fuzz/fuzzsupport.h"
#include "terminals/kaspi.h"
#include "terminals/terminalops.h"

using namespace kassa;

namespace {

ManualClock *g_clock = nullptr;
fuzz::ScriptedNetwork *g_network = nullptr;

void keepsItsShape(const TerminalResult &result)
{
    if (TerminalResult::fromJson(result.toJson()) != result)
        fuzz::fail("a terminal result does not read back from its stored form");
}

QCoro::Task<void> operate(TerminalLink &link, FuzzedDataProvider &in, TerminalCall call)
{
    TerminalRecord terminal;
    terminal.id = QStringLiteral("t1");
    terminal.provider = in.ConsumeBool() ? kKaspi : kHalyk;
    terminal.name = QStringLiteral("Касса 1");
    terminal.host = QStringLiteral("127.0.0.1");
    terminal.secure = in.ConsumeBool();
    terminal.token = QStringLiteral("access");
    terminal.refreshToken = in.ConsumeBool() ? QStringLiteral("refresh") : QString();
    terminal.tokenExp = in.ConsumeBool() ? QStringLiteral("2027-01-01T00:00:00") : QString();
    // Whole tenge mostly; a fraction is refused before any request.
    const double amount
        = in.ConsumeBool() ? double(in.ConsumeIntegralInRange(1, 10'000'000)) : in.ConsumeFloatingPoint<double>();
    TerminalResult payment;
    payment.provider = terminal.provider;
    payment.terminalName = terminal.name;
    payment.method = in.ConsumeBool() ? QStringLiteral("qr") : QStringLiteral("card");
    payment.txId = QStringLiteral("123456789012");

    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
        keepsItsShape(co_await terminalPay(link, terminal, amount, call));
        break;
    case 1:
        keepsItsShape(co_await terminalRefund(link, terminal, amount, payment, call));
        break;
    case 2:
        (void)co_await testTerminal(link, terminal, call.cancel);
        break;
    case 3:
        terminal.provider = kKaspi;
        keepsItsShape(co_await terminalRecheck(link, terminal, QStringLiteral("proc-1"), call.devavName));
        break;
    case 4:
        terminal.provider = kKaspi;
        (void)co_await kaspiRegister(link, terminal, call.devavName);
        break;
    default:
        terminal.provider = kKaspi;
        terminal.secure = true;
        (void)co_await kaspiRefreshToken(link, terminal, call.devavName, call.cancel);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startCoreApplication();
    g_clock = new ManualClock;
    g_network = new fuzz::ScriptedNetwork;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QByteArray head = QByteArray::fromStdString(in.ConsumeBytesAsString(12));
    FuzzedDataProvider choices(reinterpret_cast<const uint8_t *>(head.constData()), size_t(head.size()));
    TerminalLink link { *g_network, *g_clock, nullptr, {}, {} };
    TerminalCall call;
    call.devavName = QStringLiteral("Till 1");
    // The cashier stops waiting once the terminal has nothing more to say.
    g_network->setScript(in, [cancel = call.cancel] { cancel->fire(); });
    if (!fuzz::runToEnd<TerminalError>(*g_clock, operate(link, choices, call)))
        fuzz::fail("a terminal operation did not end");
    fuzz::flushDeletes();
    return 0;
}
