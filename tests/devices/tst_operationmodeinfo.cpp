// What each test mode allows: how its length is counted and whether its voltage can be stepped,
// which decides where test routines are offered.

#include "devices/operationmodeinfo.h"

#include <QList>
#include <QTest>

class TestOperationModeInfo : public QObject
{
    Q_OBJECT

private slots:
    void flagsOfEachMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("routines");
        const int flags[] = {5, 5, 4, 4, 0, 2, 6, 2, 2, 2, 0, 0};
        for (int mode = 0; mode <= 11; ++mode) {
            const bool routines = QList<int>{0, 1, 2, 3, 6}.contains(mode);
            QTest::addRow("mode %d", mode) << mode << flags[mode] << routines;
        }
        QTest::newRow("undefined") << -1 << 0 << false;
        QTest::newRow("unknown") << 42 << 0 << false;
    }

    void flagsOfEachMode()
    {
        QFETCH(int, mode);
        QFETCH(int, flags);
        QFETCH(bool, routines);
        const OperationModeInfo info(mode);
        QVERIFY(info.isValid());
        QCOMPARE(int(info.operationMode()), mode);
        QCOMPARE(int(info.modeFlags()), flags);
        QCOMPARE(int(OperationModeInfo::modeFlagsOf(mode)), flags);
        QCOMPARE(info.testModeFlags(4), routines);
        // A zero mask asks for a mode without any flag.
        QCOMPARE(info.testModeFlags(0), flags == 0);
        QCOMPARE(info.testModeFlags(OperationModeInfo::ModeFlagShotCount |
                                    OperationModeInfo::ModeFlagAdjustableVoltage),
                 flags == 5);
    }

    void defaultRecord()
    {
        const OperationModeInfo info;
        QVERIFY(!info.isValid());
        QCOMPARE(int(info.operationMode()), -1);
        QCOMPARE(int(info.modeFlags()), 0);
        QVERIFY(!info.testModeFlags(4));
    }
};

QTEST_GUILESS_MAIN(TestOperationModeInfo)

#include "tst_operationmodeinfo.moc"
