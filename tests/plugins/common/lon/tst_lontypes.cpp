// Result codes and the first-verdict rule of orders.

#include "common/lon/corder.h"
#include "common/lon/lonresult.h"

#include <QtTest>

class LonTypesTest : public QObject
{
    Q_OBJECT

private slots:
    void resultDetailBytes();
    void resultCodeTexts_data();
    void resultCodeTexts();
    void firstVerdictWins();
};

// Details fill from the left and the ones not given stay zero, so (InternalError, 5) reads back as
// 5, 0, 0, 0.
void LonTypesTest::resultDetailBytes()
{
    const LonResult plain;
    QCOMPARE(int(plain.code), 0);
    QCOMPARE(QList<int>({plain.detail1, plain.detail2, plain.detail3, plain.detail4}),
             QList<int>({0, 0, 0, 0}));

    const LonResult one(InternalError, 5);
    QCOMPARE(one.code, InternalError);
    QCOMPARE(QList<int>({one.detail1, one.detail2, one.detail3, one.detail4}),
             QList<int>({5, 0, 0, 0}));

    LonResult all(DeviceVersionNotInImageError, 1, 2, 3, 4);
    // Starts as a default result, so the assignment below has to replace the code and all four
    // details.
    LonResult copy;
    copy = all;
    QCOMPARE(copy.code, DeviceVersionNotInImageError);
    QCOMPARE(QList<int>({copy.detail1, copy.detail2, copy.detail3, copy.detail4}),
             QList<int>({1, 2, 3, 4}));
    QVERIFY(!copy.isOk());
    QVERIFY(LonResult(LonResultOk).isOk());
}

// Row 17 is the highest code here with a text. 18 and -1 lie beyond the two ends of the range and
// expect an empty text, so the lookup has to be bounded on both sides.
void LonTypesTest::resultCodeTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "LonResultOk";
    QTest::newRow("4") << 4 << "DoubleItemError";
    QTest::newRow("9") << 9 << "DeviceVersionNotInImageError";
    QTest::newRow("12") << 12 << "WriteToUnboundNvError";
    QTest::newRow("17") << 17 << "PollGroupNvError";
    QTest::newRow("18") << 18 << "";
    QTest::newRow("-1") << -1 << "";
}

void LonTypesTest::resultCodeTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(lonResultCodeText(LonResultCode(code)), text);
}

// The order of the calls decides, not the kind of verdict: failed then ok stays failed, ok then
// failed stays ok. Both directions are needed, as a rule that failure wins would pass the first
// half alone.
void LonTypesTest::firstVerdictWins()
{
    COrder order;
    QCOMPARE(order.getResult(), ResultPending);
    QCOMPARE(int(order.sent), 0);
    order.failedResult();
    order.okResult();
    QCOMPARE(order.getResult(), ResultFailed);

    COrder other;
    other.okResult();
    other.failedResult();
    QCOMPARE(other.getResult(), ResultOk);

    // A copy carries the verdict and the buffer.
    other.buffer.niCmd = 0x12;
    const COrder copy = other;
    QCOMPARE(copy.getResult(), ResultOk);
    QCOMPARE(int(copy.buffer.niCmd), 0x12);
}

// Creates no application object, so a test that needs an event loop cannot be added here without
// another main macro.
QTEST_APPLESS_MAIN(LonTypesTest)
#include "tst_lontypes.moc"
