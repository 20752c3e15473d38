// The HV test routine: its period and shot detectors, its steps, the start values it writes,
// and a routine run on the test source fed by the generic peer's sine, stepping the voltage
// and ending the test by itself.

#include "hvsourcefixture.h"
#include "logcapture.h"

#include "common/hvsource/hvtestroutine.h"
#include "core/corecontext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointF>
#include <QVBoxLayout>
#include <QtTest>

#include <limits>

namespace {

using Source = HvSourcesBase;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The test source, open against the peer, with its control panel (and so its view model and
// routine, as the program builds them), in the mode, with Uo 12000 V.
class RoutineFixture : public SourceFixture
{
public:
    using SourceFixture::SourceFixture;

    bool prepare(OperationMode mode)
    {
        if (!start() || !open())
            return false;
        source->createWidget(2, new QVBoxLayout(&holder));
        if (!select(mode))
            return false;
        return source->setParameterValue(HvSourcesBase::ParamCableOperatingVoltage, 12000.0) == 0;
    }

    QWidget holder;
};

void setSteps(TestHvSource* source, const QList<QPointF>& steps)
{
    QVariantList list;
    for (const QPointF& step : steps)
        list << step;
    source->setParameterValue(Source::ParamTestRoutineSteps, list);
}

} // namespace

class TestHvTestRoutine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void detectors_data();
    void detectors();
    void stepsFromVariant();
    void sineRoutineAgainstThePeer();
    void shotRoutineNeverEndsTheTest();
    void routineLengthInATimeMode();
    void testVoltagesFollowTheRoutine();
};

// Each detector on a run of voltages against a reference of 100: the indexes of the voltages
// at which it reports the end of a period (or a shot). All comparisons are strict; NaN matches
// nothing.
void TestHvTestRoutine::detectors_data()
{
    QTest::addColumn<int>("detector");
    QTest::addColumn<double>("reference");
    QTest::addColumn<QList<double>>("voltages");
    QTest::addColumn<QList<int>>("ends");
    enum
    {
        Sinus,
        CosRect,
        Shot
    };
    QTest::newRow("sine period") << int(Sinus) << 100.0 << QList<double>{0, 96, 0, -96, -79, 0}
                                 << QList<int>{4};
    QTest::newRow("sine, exactly 95 %")
        << int(Sinus) << 100.0 << QList<double>{95, -96, -79, 96, -96, -79} << QList<int>{5};
    QTest::newRow("sine, not yet risen")
        << int(Sinus) << 100.0 << QList<double>{96, -96, -80} << QList<int>{};
    QTest::newRow("sine, NaN") << int(Sinus) << 100.0 << QList<double>{96, NaN, -96, NaN, -70}
                               << QList<int>{4};
    QTest::newRow("cos-rect period")
        << int(CosRect) << 100.0 << QList<double>{100, -51, -81, 51} << QList<int>{3};
    QTest::newRow("cos-rect, one deep sample")
        << int(CosRect) << 100.0 << QList<double>{100, -81, 51} << QList<int>{2};
    QTest::newRow("cos-rect, above the plateau")
        << int(CosRect) << 100.0 << QList<double>{106, -81, 51, 104, -81, 50, 51} << QList<int>{6};
    QTest::newRow("shots of both polarities")
        << int(Shot) << 100.0 << QList<double>{96, 19, -96, 10, 96, 20} << QList<int>{1, 3};
    QTest::newRow("shot, reference 0")
        << int(Shot) << 0.0 << QList<double>{5, 0, -5, 0} << QList<int>{};
}

void TestHvTestRoutine::detectors()
{
    QFETCH(int, detector);
    QFETCH(double, reference);
    QFETCH(QList<double>, voltages);
    QFETCH(QList<int>, ends);
    const HvTestRoutine::PeriodDetector detect[] = {&HvTestRoutine::detectSinusPeriod,
                                                    &HvTestRoutine::detectCosRectPeriod,
                                                    &HvTestRoutine::detectShot};
    int state = 0;
    QList<int> found;
    for (int i = 0; i < voltages.size(); ++i) {
        if (detect[detector](voltages[i], reference, &state))
            found << i;
    }
    QCOMPARE(found, ends);
}

void TestHvTestRoutine::stepsFromVariant()
{
    const QVariantList list{QPointF(2.9, 0.5), QStringLiteral("x"), QPoint(3, 1), QPointF(-1.5, 2)};
    QCOMPARE(HvTestRoutine::stepsFromVariant(list),
             (QList<HvTestRoutine::Step>{{2, 0.5}, {0, 0.0}, {3, 1.0}, {-1, 2.0}}));
    QVERIFY(HvTestRoutine::stepsFromVariant(QVariant(5)).isEmpty());
    QVERIFY(HvTestRoutine::stepsFromVariant(QVariant()).isEmpty());
}

// Steps (1, 0.5) and (2, 1.0) in the sine mode with Uo 12000 V: the test starts at 6000 V, one
// second after the first period the source is set to 12000 V (step 2), and one second after two
// more periods the routine ends the test. The peer's sine has a period of 2 s, longer than the
// second's delay, as a VLF source's of 10 s is: the routine counts on during the delay.
void TestHvTestRoutine::sineRoutineAgainstThePeer()
{
    RoutineFixture fixture(QJsonObject{{"jump", true}, {"sine_hz", 0.5}, {"measure_ms", 20}});
    QVERIFY(fixture.prepare(OperationModeSinus));
    TestHvSource* source = fixture.source;
    fixture.prepareStart(1000.0);
    setSteps(source, {QPointF(1, 0.5), QPointF(2, 1.0)});

    QSignalSpy stopped(source, qOverload<int>(&AbstractDevice::stopped));
    QElapsedTimer clock;
    clock.start();
    source->start();
    QCOMPARE(source->parameterValue(Source::ParamNominalVoltageSet), QVariant(6000.0));
    QCOMPARE(source->parameterValue(Source::ParamTestRoutineStepCount), QVariant(2));
    QCOMPARE(source->parameterValue(Source::ParamTestRoutineStep), QVariant(1));
    QVERIFY(fixture.waitForRequest(QStringLiteral("setupTest")));
    QCOMPARE(fixture.requests(QStringLiteral("setupTest")).first().value("voltage").toDouble(),
             6000.0);

    QVERIFY(QTest::qWaitFor(
        [&] { return source->parameterValue(Source::ParamTestRoutineStep) == QVariant(2); },
        SourceFixture::Timeout));
    const qint64 stepTwo = clock.elapsed();
    // A period, then the second's delay.
    QVERIFY2(stepTwo >= 1000, qPrintable(QString::number(stepTwo)));
    QCOMPARE(source->parameterValue(Source::ParamNominalVoltageSet), QVariant(12000.0));
    QVERIFY(fixture.waitForRequest(QStringLiteral("modifyVoltage")));
    QCOMPARE(fixture.requests(QStringLiteral("modifyVoltage")).last().value("voltage").toDouble(),
             12000.0);

    QVERIFY(fixture.waitForRequest(QStringLiteral("stopTest")));
    const qint64 end = clock.elapsed();
    // Two periods of 2 s (the first may have begun), then the second's delay.
    QVERIFY2(end - stepTwo >= 3000, qPrintable(QString::number(end - stepTwo)));
    QVERIFY(QTest::qWaitFor([&] { return !stopped.isEmpty(); }, SourceFixture::Timeout));
    QCOMPARE(stopped.last().first().toInt(), 0);
    QVERIFY(source->hooks().contains(QStringLiteral("stopIntern(1)")));
    QVERIFY(fixture.requests(QStringLiteral("setupTest")).size() == 1);
}

// In a shot mode the routine counts shots and steps the voltage, but the source's own shot
// count ends the test: the routine never does.
void TestHvTestRoutine::shotRoutineNeverEndsTheTest()
{
    RoutineFixture fixture;
    QVERIFY(fixture.prepare(OperationModeDacPos));
    TestHvSource* source = fixture.source;
    setSteps(source, {QPointF(1, 0.5), QPointF(2, 1.0)});
    source->currentTestRoutine()->start();
    const TestDuration length =
        source->parameterValue(Source::ParamTestDuration).value<TestDuration>();
    QVERIFY(length.type().testFlag(TestDuration::TestDurationShotCount));
    QCOMPARE(length.shotCount(), 3);

    // One shot at 6000 V; a second later the step to 12000 V; two shots there end the steps.
    for (double volts : {6000.0, 0.0})
        source->setParameterValue(Source::ParamVoltage, volts);
    QVERIFY(QTest::qWaitFor(
        [&] { return source->parameterValue(Source::ParamNominalVoltageSet) == QVariant(12000.0); },
        SourceFixture::Timeout));
    for (double volts : {12000.0, 0.0, -12000.0, 0.0, 12000.0, 0.0})
        QVERIFY(!source->currentTestRoutine()->scheduleNextStep(volts));
    // Fed through the parameter as well: nothing stops the source.
    for (double volts : {12000.0, 0.0})
        source->setParameterValue(Source::ParamVoltage, volts);
    QTest::qWait(1500);
    QVERIFY(!source->hooks().contains(QStringLiteral("stopIntern(1)")));
}

// In a time mode the total counts minutes: 75 runs as 01:15:00; a day or more cannot be held by
// a time, and the source refuses to start with it.
void TestHvTestRoutine::routineLengthInATimeMode()
{
    LogCapture log;
    RoutineFixture fixture;
    QVERIFY(fixture.prepare(OperationModeSinusTest));
    TestHvSource* source = fixture.source;

    setSteps(source, {QPointF(60, 1.0), QPointF(15, 1.5)});
    source->currentTestRoutine()->start();
    TestDuration length = source->parameterValue(Source::ParamTestDuration).value<TestDuration>();
    QCOMPARE(length.time(), QTime(1, 15));

    setSteps(source, {QPointF(1440, 1.0)});
    fixture.prepareStart(1000.0);
    QSignalSpy stopped(source, qOverload<int>(&AbstractDevice::stopped));
    source->start();
    length = source->parameterValue(Source::ParamTestDuration).value<TestDuration>();
    QVERIFY(length.type().testFlag(TestDuration::TestDurationTime));
    QVERIFY(!length.time().isValid());
    QVERIFY(log.contains(QStringLiteral("a test of 1440 minutes cannot be expressed")));
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().first().toInt(), -1);
    QVERIFY(log.contains(QStringLiteral("ParamTestDuration has no valid time")));
}

// The source's minimum and maximum test voltage are the routine's: the voltage range of the
// mode in force; 0.0 before a routine exists.
void TestHvTestRoutine::testVoltagesFollowTheRoutine()
{
    SourceFixture fixture;
    QVERIFY(fixture.start());
    QVERIFY(fixture.open());
    TestHvSource* source = fixture.source;
    QVERIFY(fixture.select(OperationModeSinusTest));
    QCOMPARE(source->minimumTestVoltage(), 0.0);
    QCOMPARE(source->maximumTestVoltage(), 0.0);
    QWidget holder;
    source->createWidget(2, new QVBoxLayout(&holder));
    QCOMPARE(source->minimumTestVoltage(), 1000.0);
    QCOMPARE(source->maximumTestVoltage(), 30000.0);
}

QTEST_MAIN(TestHvTestRoutine)

#include "tst_hvtestroutine.moc"
