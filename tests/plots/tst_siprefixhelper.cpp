/*
 * Checks how a value is matched to an SI prefix index, and the table of factors and symbols behind
 * that index. Index 6 stands for no prefix, and one index up means a thousandfold larger unit.
 */
#include "plots/siprefixhelper.h"

#include <QtTest>

#include <limits>

class TestSiPrefixHelper : public QObject
{
    Q_OBJECT

private slots:
    void bestPrefix_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("index");
        // 2.5e-3 lies one step of a thousand below 1, so index 5, one under the plain unit.
        QTest::newRow("milli") << 2.5e-3 << 3 << 9 << 5;
        QTest::newRow("kilo") << 2500.0 << 3 << 9 << 7;
        // 1e-12 would fit index 2, but the range starts at 3.
        QTest::newRow("end of range") << 1e-12 << 3 << 9 << 3;
        QTest::newRow("large end of range") << 1e30 << 3 << 9 << 9;
        QTest::newRow("zero") << 0.0 << 0 << 12 << 6;
        QTest::newRow("empty range") << 5.0 << 9 << 3 << 6;
        // Halfway between 2 and 8 is 5, which tells the middle from the no-prefix index 6.
        QTest::newRow("NaN gives middle")
            << std::numeric_limits<double>::quiet_NaN() << 2 << 8 << 5;
    }

    void bestPrefix()
    {
        QFETCH(double, value);
        QFETCH(int, first);
        QFETCH(int, last);
        QTEST(SiPrefixHelper::bestPrefix(value, 1.1, first, last), "index");
    }

    void table()
    {
        // The factor scales a value into the prefixed unit, so it is the inverse of the prefix:
        // the smallest prefix has the largest factor.
        QCOMPARE(SiPrefixHelper::factor(0), 1e18);
        QCOMPARE(SiPrefixHelper::factor(6), 1.0);
        QCOMPARE(SiPrefixHelper::factor(12), 1e-18);
        QCOMPARE(SiPrefixHelper::symbol(2), QStringLiteral("p"));
        QCOMPARE(SiPrefixHelper::symbol(4), QStringLiteral("µ"));
        QCOMPARE(SiPrefixHelper::symbol(6), QString());
        QCOMPARE(SiPrefixHelper::symbol(8), QStringLiteral("M"));
        // 13 is one past the last index.
        QCOMPARE(SiPrefixHelper::symbol(13), QStringLiteral("Unknown"));
    }
};

QTEST_GUILESS_MAIN(TestSiPrefixHelper)
#include "tst_siprefixhelper.moc"
