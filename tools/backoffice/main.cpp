// kassa-backoffice: a development back-office server on 127.0.0.1 with one owner account
// (owner / secret) and two cashiers (PINs 1111 and 2222), for linking and trying a till without the
// shop's real server.
#include "tools/backoffice/backofficeserver.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype portAt = args.indexOf(QStringLiteral("--port"));
    const quint16 wanted = portAt > 0 ? args.value(portAt + 1).toUShort() : 8088;

    kassa::BackOfficeServer server;
    const QJsonObject rights { { "posDeleteLine", true }, { "posChangePrice", true }, { "posChangeTier", true },
        { "posGiveDebt", true }, { "posMinimize", true }, { "posCashDrawer", true }, { "posRefund", true } };
    server.cashiers = { QJsonObject { { "id", "c1" }, { "name", "Айгүл Серікқызы" }, { "isOwner", true },
                            { "permissions", rights }, { "pin", "1111" } },
        QJsonObject { { "id", "c2" }, { "name", "Ерлан Жұмабаев" }, { "isOwner", false },
            { "permissions", QJsonObject { { "posDeleteLine", true } } }, { "pin", "2222" } } };
    const quint16 port = server.listen(wanted);
    if (!port) {
        std::fprintf(stderr, "kassa-backoffice: cannot listen on 127.0.0.1:%u\n", wanted);
        return 1;
    }
    std::printf("kassa-backoffice listening: %s (owner login: owner / secret)\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
