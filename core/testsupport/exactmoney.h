#pragma once

// QCOMPARE on doubles forgives a relative difference of 1e-12, so an amount that skipped its rounding
// step (0.30000000000000004 where 0.3 is due) would pass. Amounts and quantities are compared to the
// last bit instead, each shown as the shortest text that reads back as the same double.

#include <QLocale>
#include <QString>
#include <QTest>

namespace kassa::test {

[[nodiscard]] inline QString exactText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace kassa::test

#define QCOMPARE_EXACT(actual, expected) QCOMPARE(kassa::test::exactText(actual), kassa::test::exactText(expected))
