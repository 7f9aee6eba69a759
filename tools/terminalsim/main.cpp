// kassa-terminalsim: Kaspi and Halyk bank terminals on 127.0.0.1 for installers to rehearse a till's
// card payments without a real terminal. What the next operation does is typed on stdin (or given on
// the command line for every operation); see `kassa-terminalsim --help`.
#include "core/time/clock.h"
#include "tools/terminalsim/terminalsim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

using namespace kassa;

namespace {

// Printed as part of --help. The words are matched by hand in apply, so a change there needs one
// here too.
const char *kWords = R"(Words (a line on stdin sets the next operation; "always" first sets every one):
  kaspi|halyk approve            the customer pays (default)
  kaspi|halyk decline [TEXT]     the terminal declines, with TEXT
  halyk busy                     result 1008: the terminal is busy with another operation
  kaspi pending                  the process never ends
  kaspi|halyk qr | card          how the customer pays
  kaspi|halyk delay MS           the customer takes MS milliseconds
  kaspi unknown N                status says "unknown" until N actualize requests
  kaspi|halyk fault silent|drop|cut|huge|drip|401 [OPERATION]
                                 the next request of OPERATION (kaspi: /v2/payment, halyk: purchase)
                                 is never answered, dropped, cut short, oversized, answered a byte
                                 every 10 ms, or refused
  kaspi token-life MS            tokens issued from now on live MS milliseconds
  kaspi expire                   the current access token expires now
)";

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    // Flushed line by line, so the log appears at once even when stdout is a pipe or a file.
    std::fflush(stdout);
}

// Builds one log line from the method, path, query and body. The refresh token's value is masked
// on a copy, so the recorded request keeps it; the masked item moves to the end of the query.
QString shown(const TerminalSimulator::Request &request)
{
    QUrlQuery query = request.query;
    if (query.hasQueryItem(QStringLiteral("refreshToken"))) {
        query.removeAllQueryItems(QStringLiteral("refreshToken"));
        query.addQueryItem(QStringLiteral("refreshToken"), QStringLiteral("…"));
    }
    QString line = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    if (!query.isEmpty())
        line += QLatin1Char('?') + query.toString();
    if (!request.body.isEmpty())
        line += QLatin1Char(' ') + QString::fromUtf8(request.body);
    return line;
}

// What apply may act on. A pointer stays null until its terminal is listening, and words for that
// terminal are refused until then.
struct Terminals {
    SystemClock &clock;
    KaspiSimulator *kaspi = nullptr;
    HalykSimulator *halyk = nullptr;
};

// Applies one line of words; an error text when it cannot.
QString apply(Terminals &terminals, QStringList words)
{
    bool always = false;
    if (words.value(0) == QLatin1String("always")) {
        always = true;
        words.removeFirst();
    }
    const QString target = words.value(0);
    // True for a kaspi or halyk that is not running and for every other name, so past this point
    // the chosen pointer is set and "not kaspi" means halyk.
    if (target == QLatin1String("kaspi")       ? !terminals.kaspi
            : target == QLatin1String("halyk") ? !terminals.halyk
                                               : true)
        return QStringLiteral("no such terminal running: %1").arg(target);
    const bool kaspi = target == QLatin1String("kaspi");
    // Both start from the standing script, so a line changes only what it names: after "always
    // halyk busy", the line "halyk delay 500" queues an operation that is busy and takes 500 ms.
    // Words may fill both copies, but only the target's is stored at the end.
    KaspiSimulator::Script k = terminals.kaspi ? terminals.kaspi->script : KaspiSimulator::Script();
    HalykSimulator::Script h = terminals.halyk ? terminals.halyk->script : HalykSimulator::Script();
    // Becomes true once a word has changed k or h. Words that act on the terminal directly skip it
    // with continue.
    bool scripted = false;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString word = words[i];
        if (word == QLatin1String("approve")) {
            k.outcome = KaspiSimulator::Script::Success;
            h.result = QStringLiteral("0");
        } else if (word == QLatin1String("decline")) {
            // The text takes the rest of the line, so decline has to come last: "kaspi delay 500
            // decline No funds" sets the delay and then the text "No funds".
            const QString text = words.mid(i + 1).join(QLatin1Char(' '));
            k.outcome = KaspiSimulator::Script::Fail;
            // Without a text Kaspi keeps the message of its standing script, while Halyk gets a
            // fixed one below.
            if (!text.isEmpty())
                k.failMessage = text;
            h.result = QStringLiteral("1005");
            h.msg = text.isEmpty() ? QStringLiteral("Отказ банка") : text;
            // Ends the loop, so the words of the text are not read as commands.
            i = words.size();
        } else if (word == QLatin1String("busy") && !kaspi) {
            h.result = QStringLiteral("1008");
        } else if (word == QLatin1String("pending") && kaspi) {
            k.outcome = KaspiSimulator::Script::Running;
        } else if (word == QLatin1String("qr") || word == QLatin1String("card")) {
            // One assignment serves both words: "qr" stores true, "card" stores false.
            k.qr = h.qr = word == QLatin1String("qr");
        } else if (word == QLatin1String("delay") && i + 1 < words.size()) {
            // Needs a following word, which it consumes; a bare "delay" falls through to "not
            // understood". A value that is not a number becomes 0.
            k.processMs = h.operationMs = words[++i].toLongLong();
        } else if (word == QLatin1String("unknown") && kaspi && i + 1 < words.size()) {
            k.actualizeNeeded = words[++i].toInt();
        } else if (word == QLatin1String("token-life") && kaspi && i + 1 < words.size()) {
            // Written to the simulator at once rather than to the script, so it applies whether or
            // not the line began with "always".
            terminals.kaspi->tokenLifeMs = words[++i].toLongLong();
            continue;
        } else if (word == QLatin1String("expire") && kaspi) {
            // Uses the clock the simulator was built with, so both measure the same time.
            terminals.kaspi->tokenExpiresMs = terminals.clock.nowMs();
            continue;
        } else if (word == QLatin1String("fault") && i + 1 < words.size()) {
            const QString kind = words[++i];
            TerminalSimulator::Fault fault;
            if (kind == QLatin1String("silent"))
                fault.kind = TerminalSimulator::Fault::Silent;
            else if (kind == QLatin1String("drop"))
                fault.kind = TerminalSimulator::Fault::Drop;
            else if (kind == QLatin1String("cut"))
                fault.kind = TerminalSimulator::Fault::Cut;
            else if (kind == QLatin1String("huge"))
                fault.kind = TerminalSimulator::Fault::Huge;
            else if (kind == QLatin1String("drip"))
                fault.kind = TerminalSimulator::Fault::Drip;
            else if (kind == QLatin1String("401"))
                fault.kind = TerminalSimulator::Fault::Unauthorized;
            else
                return QStringLiteral("unknown fault: %1").arg(kind);
            // A fault has its own count and does not go through the script queue, so "always" is
            // passed on as -1 here.
            fault.times = always ? -1 : 1;
            // Any word after the kind is taken as the operation. In "halyk fault drop delay 500"
            // the operation is "delay", and 500 is then not understood; other words belong before
            // "fault".
            const QString operation = i + 1 < words.size()
                ? words[++i]
                : (kaspi ? QStringLiteral("/v2/payment") : QStringLiteral("purchase"));
            (kaspi ? static_cast<TerminalSimulator *>(terminals.kaspi) : terminals.halyk)->setFault(operation, fault);
            continue;
        } else {
            // Returning here discards the changes gathered in k and h, since they are stored only
            // after the loop.
            return QStringLiteral("not understood: %1").arg(word);
        }
        scripted = true;
    }
    // A line with only fault, token-life or expire stops here; otherwise it would queue an
    // unchanged script and use up an operation.
    if (!scripted)
        return {};
    // With "always" the standing script is replaced, and later lines start from it. Without it the
    // copy joins the queue, so several lines typed in advance line up as several operations.
    if (kaspi)
        always ? void(terminals.kaspi->script = k) : terminals.kaspi->queued.append(k);
    else
        always ? void(terminals.halyk->script = h) : terminals.halyk->queued.append(h);
    return {};
}

} // namespace

// Starts the requested terminals, applies the --script words, then reads stdin from the event
// loop. Exits with 2 for bad options, certificates or words, and with 1 when a port cannot be
// opened.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kaspi and Halyk terminal simulators on 127.0.0.1.\n") + kWords);
    parser.addHelpOption();
    parser.addOption(
        { QStringLiteral("kaspi"), QStringLiteral("Run a Kaspi terminal on PORT."), QStringLiteral("PORT") });
    parser.addOption(
        { QStringLiteral("halyk"), QStringLiteral("Run a Halyk terminal on PORT."), QStringLiteral("PORT") });
    parser.addOption({ QStringLiteral("secure"), QStringLiteral("Kaspi over HTTPS with --cert and --key.") });
    parser.addOption(
        { QStringLiteral("cert"), QStringLiteral("PEM certificate for --secure."), QStringLiteral("FILE") });
    parser.addOption(
        { QStringLiteral("key"), QStringLiteral("PEM private key for --secure."), QStringLiteral("FILE") });
    parser.addOption(
        { QStringLiteral("chain"), QStringLiteral("PEM certificates above --cert."), QStringLiteral("FILE") });
    parser.addOption({ QStringLiteral("script"), QStringLiteral("Words for every operation, e.g. \"halyk busy\"."),
        QStringLiteral("WORDS") });
    parser.process(app);
    if (!parser.isSet(QStringLiteral("kaspi")) && !parser.isSet(QStringLiteral("halyk"))) {
        std::fprintf(stderr, "kassa-terminalsim: give --kaspi PORT and/or --halyk PORT (see --help)\n");
        return 2;
    }

    // Declared before the simulators that are built with it, so it is destroyed after them.
    SystemClock clock;
    Terminals terminals { clock };
    KaspiSimulator kaspi(clock);
    HalykSimulator halyk(clock);
    // Opens the port and connects the log; false tells main to give up.
    auto start = [](TerminalSimulator &sim, const QString &name, const QString &portText) {
        const quint16 port = sim.listen(portText.toUShort());
        if (!port) {
            std::fprintf(stderr, "kassa-terminalsim: cannot listen on 127.0.0.1:%s\n", qPrintable(portText));
            return false;
        }
        // The name is captured by value because the parameter is gone once start returns, while
        // sim refers to an object that lives as long as main. The line is built from the last
        // entry in requests, so the request must be recorded before the signal is emitted.
        QObject::connect(&sim, &TerminalSimulator::requestReceived, &sim,
            [&sim, name] { say(QStringLiteral("[%1] %2").arg(name, shown(sim.requests.last()))); });
        return true;
    };
    if (parser.isSet(QStringLiteral("kaspi"))) {
        if (parser.isSet(QStringLiteral("secure"))) {
            QFile certFile(parser.value(QStringLiteral("cert")));
            QFile keyFile(parser.value(QStringLiteral("key")));
            // A file that cannot be opened gives an empty list here and a null key below, so one
            // check covers unreadable and unusable files alike.
            const QList<QSslCertificate> certs = certFile.open(QIODevice::ReadOnly)
                ? QSslCertificate::fromData(certFile.readAll())
                : QList<QSslCertificate> {};
            const QSslKey key = keyFile.open(QIODevice::ReadOnly) ? QSslKey(keyFile.readAll(), QSsl::Rsa) : QSslKey();
            if (certs.isEmpty() || key.isNull()) {
                std::fprintf(stderr, "kassa-terminalsim: --secure needs a readable --cert and an RSA --key\n");
                return 2;
            }
            QList<QSslCertificate> chain;
            if (parser.isSet(QStringLiteral("chain")))
                chain = QSslCertificate::fromPath(parser.value(QStringLiteral("chain")));
            // Only the first certificate in the file is used; those above it come from --chain.
            // TLS is set up before start opens the port, so no connection arrives without it.
            kaspi.setTls(certs.first(), key, chain);
            kaspi.secure = true;
        }
        if (!start(kaspi, QStringLiteral("kaspi"), parser.value(QStringLiteral("kaspi"))))
            return 1;
        // Set only once the port is open; from here on apply accepts kaspi words.
        terminals.kaspi = &kaspi;
        say(QStringLiteral("Kaspi terminal %1 on %2://127.0.0.1:%3")
                .arg(kaspi.terminalId, kaspi.secure ? "https" : "http")
                .arg(kaspi.port()));
    }
    if (parser.isSet(QStringLiteral("halyk"))) {
        if (!start(halyk, QStringLiteral("halyk"), parser.value(QStringLiteral("halyk"))))
            return 1;
        terminals.halyk = &halyk;
        say(QStringLiteral("Halyk terminal %1 on http://127.0.0.1:%2").arg(halyk.terminalId).arg(halyk.port()));
    }
    // Runs after both terminals have started, because apply refuses one that is not running.
    // "always" is put in front, so "halyk busy" becomes the standing script; the option's own
    // words must not begin with it.
    for (const QString &words : parser.values(QStringLiteral("script"))) {
        const QString error = apply(
            terminals, QStringList { QStringLiteral("always") } + words.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        if (!error.isEmpty()) {
            std::fprintf(stderr, "kassa-terminalsim: %s\n", qPrintable(error));
            return 2;
        }
    }

    // Lets the event loop watch stdin, so waiting for a typed line never blocks the terminals.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Holds an unfinished line between reads.
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        // One read for each activation, which cannot block; if more is waiting, the notifier fires
        // again.
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // At end of input the descriptor stays readable, so an enabled notifier would fire
            // without pause.
            input.setEnabled(false); // stdin closed: keep serving with the scripts as they are
            return;
        }
        pending.append(chunk, n);
        // A read may bring several lines or part of one: "halyk busy\nkas" applies the first and
        // keeps "kas" for the next read.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            // Decoded only when the line is complete, so a UTF-8 character split between two reads
            // stays whole.
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            const QString error = apply(terminals, words);
            // A mistyped line is only reported, and the simulators keep running, unlike a bad
            // --script.
            say(error.isEmpty() ? QStringLiteral("ok: %1").arg(line) : QStringLiteral("? %1").arg(error));
        }
    });
    return app.exec();
}
