// The withstand interval filter on real channels: its three views are registered with the
// channel view repository and filled by the background worker as chunks arrive, the way the
// measurement manager wires it during a withstand test.

#include "../../viewmodels/viewtestsupport.h"

#include "processing/vwd/vwddataintervalfilter.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "workertestcase.h"

#include <QApplication>

using namespace ViewTest;

namespace {

constexpr int Key = 9;
constexpr int TestVoltageSemantic = 10004;
constexpr int ChargeSemantic = 10009;
constexpr int VoltageSemantic = 10010;

// Runs the worker and the GUI thread until neither has anything left: a view's dataChanged
// makes the filter move the view's span, which queues the next refresh.
bool settleAll()
{
    for (int round = 0; round < 5; ++round) {
        if (!settle())
            return false;
        QCoreApplication::processEvents();
    }
    return waitForWorker();
}

} // namespace

class TestVwdFilterFromChannels : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void filterSeesEveryPeriodOfTheTest();
};

void TestVwdFilterFromChannels::filterSeesEveryPeriodOfTheTest()
{
    Fixture fixture;
    const ChannelKey testVoltage = fixture.addChannel(2, TestVoltageSemantic, 1000.0, 1);
    const ChannelKey charge = fixture.addChannel(2, ChargeSemantic, 10.0, 1);
    const ChannelKey voltage = fixture.addChannel(2, VoltageSemantic, 10.0, 1);
    ChannelViewRepository* repository = CoreContext::instance()->channelViewRepository();
    // A damped-AC mode: every test-voltage chunk after one that brought points ends a period.
    VwdDataIntervalFilter filter(0, Key);
    filter.setTestVoltageView(repository->channelView(fixture.container.get(), testVoltage, Key),
                              Key);
    filter.setChargeView(repository->channelView(fixture.container.get(), charge, Key), Key);
    filter.setVoltageView(repository->channelView(fixture.container.get(), voltage, Key), Key);
    QVERIFY(settleAll());

    constexpr int Periods = 4;
    for (int period = 0; period < Periods; ++period) {
        // One second of test voltage at 1 kHz: fewer samples than the view's buckets.
        fixture.append(testVoltage, period, ramp<float>(1000, 0.01, 1.0));
        QVERIFY(settleAll());
        // Ten charge and voltage samples of the same instants; the period's peak at 0.3 s.
        QVector<float> charges(10, 1.0f);
        charges[3] = 5.0f + period;
        fixture.append(charge, period, charges);
        fixture.append(voltage, period, ramp<float>(10, 1.0, 100.0));
        QVERIFY(settleAll());
    }
    fixture.append(testVoltage, Periods, ramp<float>(1000, 0.01, 1.0));
    QVERIFY(settleAll());

    QCOMPARE(filter.pendingChargeCount(), 0);
    QCOMPARE(filter.pendingVoltageCount(), 0);
    const QVector<Timespan> intervals = filter.intervalTimespans(-1, false);
    QVERIFY2(intervals.size() >= Periods, qPrintable(QString::number(intervals.size())));
    const QVector<VwdDataPoint> maxima = filter.maxDataPoints(Timespan(0, Largest));
    // Every period's peak is the maximum of the interval that holds it.
    QCOMPARE(maxima.size(), intervals.size());
    for (int period = 0; period < Periods; ++period) {
        const VwdDataPoint peak{period + 0.3, 5.0 + period, 103.0};
        QVERIFY2(maxima.contains(peak), qPrintable(QString::number(period)));
    }
}

CORVANE_TEST_MAIN_WITH(QApplication, TestVwdFilterFromChannels)
#include "tst_vwdfilterfromchannels.moc"
