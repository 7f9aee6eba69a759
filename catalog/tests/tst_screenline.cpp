#include "catalog/screenline.h"

#include <QTest>

using namespace kassa;

class TestScreenLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneCleanLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain name untouched") << "Сүт 3,2% 1 л"
                                              << "Сүт 3,2% 1 л";
        QTest::newRow("line breaks and tabs") << "Нан\nбидай\r\n\tбөлкесі"
                                              << "Нан бидай бөлкесі";
        QTest::newRow("control bytes") << QString("Ши\u0007ре\u0000") + QChar(0x85) + "нь"
                                       << "Ши ре нь";
        QTest::newRow("override that reverses the row") << QString::fromUtf16(u"\u202EКефир\u202C 1%") << "Кефир 1%";
        QTest::newRow("stray marks and isolates")
            << QString::fromUtf16(u"\u200FМай\u2067\u2069 \u200E72%") << "Май 72%";
        QTest::newRow("line and paragraph separators")
            << QString::fromUtf16(u"Ұн\u2028жоғары\u2029сорт") << "Ұн жоғары сорт";
        QTest::newRow("spaces at the ends and runs of them") << "  Қант   ақ  "
                                                             << "Қант ақ";
        QTest::newRow("nothing but controls") << "\n\t\u0001"
                                              << "";
    }
    void oneCleanLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(screenLine(name), shown);
    }
};

QTEST_APPLESS_MAIN(TestScreenLine)
#include "tst_screenline.moc"
