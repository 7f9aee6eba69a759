/*
 * Builds fixed sample data: a shop block, a sale, a refund and a shift report. The sale and the
 * refund are JSON objects, while the shop and the shift report are ready structs. No clock or
 * random number is read, so the same arguments give the same data on every call. The long sale
 * starts from the short one, and both make their items with line().
 */
#pragma once

// Records shaped as the till stores them (the shift report, never stored, as its record), for layout
// tests, the sample printout and the benchmark.

#include "printing/receiptlayouts.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kassa::samples {

// The header has a middle line of two spaces and the footer is empty, so layouts meet both cases.
inline ReceiptShopInfo shop()
{
    return { QStringLiteral("Дүкен «Ақбота»"), QStringLiteral("Алматы, Абай даңғылы 150, 12-пәтер"),
        QStringLiteral("Касса №2"), QStringLiteral("БСН 123456789012\n  \nҚош келдіңіз!"), QString() };
}

// The key and the item id are made from the name, so two lines of the same name share them.
inline QJsonObject line(const QString &name, const QString &unit, double price, double qty)
{
    return { { "key", "k-" + name }, { "itemId", "i-" + name }, { "name", name }, { "unit", unit }, { "price", price },
        { "qty", qty } };
}

// A sale of three lines with a card discount, cash with change and a card through a terminal.
inline QJsonObject saleReceipt()
{
    // The payments make up the total, 1000 + 836.95 = 1836.95, and 2000 tendered for 1000 in cash
    // gives the change of 1000. Change these amounts together.
    return { { "uuid", "6f1c2a9e-3b7d-4c55-9a10-2f4e8d7c1b00" }, { "receiptNo", 1042 },
        { "createdAt", "2026-03-14T09:05:00.000Z" }, { "cashierId", "17" }, { "cashierName", "Айгүл Серікқызы" },
        { "priceTierCode", "retail" }, { "customer", QJsonObject { { "_id", "c1" }, { "name", "Ерлан Нұрланұлы" } } },
        { "seller", QJsonObject { { "_id", "s1" }, { "name", "Дана" } } },
        { "lines",
            QJsonArray { line("Нан бидай ұнынан, 500 г", "шт", 250, 2), line("Сүт «Айналайын» 3,2 % 1 л", "шт", 640, 1),
                line("Алма Апорт", "кг", 890, 1.255) } },
        { "payments",
            QJsonArray { QJsonObject { { "method", "cash" }, { "amount", 1000 }, { "tendered", 2000 } },
                QJsonObject { { "method", "card" }, { "amount", 836.95 },
                    { "terminal",
                        QJsonObject { { "provider", "kaspi" }, { "terminalName", "Kaspi" }, { "method", "card" },
                            { "cardMask", "4400 **** **** 1234" }, { "txId", "412345678901" } } } } } },
        { "total", 1836.95 }, { "change", 1000 }, { "status", "pending" },
        { "card",
            QJsonObject { { "_id", "d1" }, { "code", "2000000012345" }, { "kind", "discount" }, { "percent", 5 } } },
        { "discount", 96.68 }, { "bonusAccrued", 18.37 } };
}

// 250 × 1 equals the total, so the refund layout prints no discount share. The approver, txId and
// manual each bring out a line that is otherwise left out.
inline QJsonObject refund()
{
    return { { "uuid", "a1" }, { "refundNo", 7 }, { "createdAt", "2026-03-14T10:30:00.000Z" }, { "receiptUuid", "r1" },
        { "receiptNo", 1042 }, { "cashierId", "17" }, { "cashierName", "Айгүл Серікқызы" }, { "approvedById", "1" },
        { "approvedByName", "Бауыржан" },
        { "lines",
            QJsonArray { QJsonObject { { "position", 0 }, { "key", "k1" }, { "name", "Нан бидай ұнынан, 500 г" },
                { "unit", "шт" }, { "price", 250 }, { "qty", 1 } } } },
        { "method", "card" }, { "total", 250 },
        { "terminal",
            QJsonObject { { "provider", "halyk" }, { "terminalName", "Halyk" }, { "method", "card" },
                { "txId", "998877" }, { "manual", true } } },
        { "status", "pending" } };
}

// The values go by position, so neighbouring amounts are easily swapped. They agree with each
// other: 200000 + 200500.5 + 12000 = 412500.5, and in the drawer 20000 + 200000 + 5000 − 7000 −
// 3000 = 215000.
inline ShiftReport shiftReport()
{
    return { QStringLiteral("Айгүл Серікқызы"), QStringLiteral("2026-03-14T03:00:00.000Z"),
        QStringLiteral("2026-03-14T15:00:00.000Z"), 87, 412500.5, 200000, 200500.5, 12000, 3, 4500,
        DrawerFigures { QStringLiteral("2026-03-14T02:55:00.000Z"), 20000, 200000, 5000, 7000, 3000, 215000 } };
}

// The sale of the benchmark: 50 lines and a QR link, on 80 mm paper.
inline QJsonObject longSaleReceipt(int lines = 50)
{
    // Only the lines are replaced below; payments, total and discount stay those of the short
    // sale.
    QJsonObject receipt = saleReceipt();
    QJsonArray items;
    // The number in the name keeps the keys distinct. Prices rise from 100 and quantities cycle
    // through 1, 2, 3: the fiftieth line (i = 49) has price 149 and quantity 2.
    for (int i = 0; i < lines; ++i)
        items.append(line(QStringLiteral("Товар номер %1, упаковка 1 кг").arg(i + 1), "шт", 100 + i, 1 + i % 3));
    receipt.insert("lines", items);
    return receipt;
}

} // namespace kassa::samples
