// Starting, stopping and disengaging an HV test on the device base, against the generic HV
// source peer: refused starts, what the prepared test asks of the source (set voltage, the
// maximum in force, the test length), the noise measurement without high voltage, and the
// start deferred until the high voltage is off.

#include "hvsourcefixture.h"
#include "logcapture.h"

#include "core/corecontext.h"

#include <QApplication>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

using Source = HvSourcesBase;

// The signals of a source in the order they came: "started", "stopped(-1)", "ready(1)",
// "status(24)".
class SignalLog : public QObject
{
public:
    explicit SignalLog(TestHvSource* source)
    {
        connect(source, &AbstractDevice::started, this, [this] { entries << "started"; });
        connect(source, qOverload<int>(&AbstractDevice::stopped), this,
                [this](int status) { entries << QStringLiteral("stopped(%1)").arg(status); });
        connect(source, &AbstractDevice::ready, this,
                [this](bool ready) { entries << QStringLiteral("ready(%1)").arg(ready); });
        connect(source, &TestHvSource::statusChangeEvent, this, [this](StatusChangeEventData e) {
            entries << QStringLiteral("status(%1)").arg(int(e.flags()));
        });
    }
    QStringList entries;
};

QList<QJsonObject> modesWithNoise()
{
    return {peerMode(3, "VLF", 1, 1000, 40000), peerMode(4, "VLF", 1, 0, 0),
            peerMode(7, "VLF", 1, 1000, 30000, "00:01:00", "02:00:00"),
            peerMode(0, "VLF", 1, 1000, 28000)};
}

} // namespace

class TestHvSourceStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void init() { qApp->setProperty("MaxVoltages", QVariant()); }
    void startOnAClosedSource();
    void refusedStarts_data();
    void refusedStarts();
    void fullTest();
    void maximumInForce_data();
    void maximumInForce();
    void noiseMeasurement();
    void startDeferredUntilHvIsOff();
};

void TestHvSourceStart::startOnAClosedSource()
{
    SourceFixture fixture;
    QVERIFY(fixture.start());
    SignalLog log(fixture.source);
    fixture.prepareStart(9000.0);
    fixture.source->start();
    QCOMPARE(log.entries, (QStringList{"started", "stopped(-1)"}));
    QVERIFY(fixture.requests().isEmpty());
}

// A set voltage that is no number (a text, NaN, infinity), a maximum that is none, or a test
// length that is none or has no valid time refuses the start: each with its own started and
// stopped(-1), and nothing goes to the source.
void TestHvSourceStart::refusedStarts_data()
{
    QTest::addColumn<QVariant>("nominal");
    QTest::addColumn<QVariant>("maximal");
    QTest::addColumn<QVariant>("duration");
    QTest::addColumn<QStringList>("warnings");
    const QVariant none = QVariant::fromValue(TestDuration());
    const QString nominalText = "Can't start because ParamNominalVoltageSet has invalid type!";
    const QString maximalText =
        "Can't start because ParamMaximalNominalTestVoltage has invalid type!";
    QTest::newRow("text") << QVariant(QStringLiteral("12 kV")) << QVariant(0.0) << none
                          << QStringList{nominalText};
    QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN()) << QVariant(0.0)
                         << none << QStringList{nominalText};
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << QVariant(0.0)
                              << none << QStringList{nominalText};
    QTest::newRow("both") << QVariant(QStringLiteral("abc")) << QVariant(QStringLiteral("x"))
                          << none << QStringList{nominalText, maximalText};
    QTest::newRow("no length") << QVariant(9000.0) << QVariant(0.0) << QVariant(5)
                               << QStringList{"Can't start because ParamTestDuration has invalid "
                                              "type!"};
    QTest::newRow("time not valid")
        << QVariant(9000.0) << QVariant(0.0) << QVariant::fromValue(TestDuration(QTime()))
        << QStringList{"Can't start because ParamTestDuration has no valid time!"};
}

void TestHvSourceStart::refusedStarts()
{
    QFETCH(QVariant, nominal);
    QFETCH(QVariant, maximal);
    QFETCH(QVariant, duration);
    QFETCH(QStringList, warnings);
    LogCapture capture;
    SourceFixture fixture;
    QVERIFY(fixture.start());
    QVERIFY(fixture.open());
    QVERIFY(fixture.select(OperationModeSinusTest));
    TestHvSource* source = fixture.source;
    source->setParameterValue(Source::ParamNominalVoltageSet, nominal);
    source->setParameterValue(Source::ParamMaximalNominalTestVoltage, maximal);
    source->setParameterValue(Source::ParamTestDuration, duration);
    SignalLog log(source);
    source->start();
    QStringList expected;
    for (int i = 0; i < warnings.size(); ++i)
        expected << "started"
                 << "stopped(-1)";
    QCOMPARE(log.entries, expected);
    for (const QString& warning : warnings)
        QCOMPARE(capture.count(warning), 1);
    QVERIFY(!source->hooks().contains(QStringLiteral("startIntern")));
    // A discharge sent afterwards arrives; no set-up came before it.
    source->disengage();
    QVERIFY(fixture.waitForRequest(QStringLiteral("stopTest")));
    QVERIFY(fixture.requests(QStringLiteral("setupTest")).isEmpty());
}

// A test in a time mode and one in a shot mode: the set-up carries the set voltage, the maximum
// in force and the length; the remaining time or shots start from it; stop(false) discharges.
void TestHvSourceStart::fullTest()
{
    SourceFixture fixture(QJsonObject{{"step_ms", 40}});
    QVERIFY(fixture.start());
    QVERIFY(fixture.open());
    TestHvSource* source = fixture.source;
    QVERIFY(fixture.select(OperationModeSinusTest));
    source->setParameterValue(Source::ParamNominalVoltageSet, 12000.0);
    source->setParameterValue(Source::ParamMaximalNominalTestVoltage, 20000.0);
    source->setParameterValue(Source::ParamTestDuration,
                              QVariant::fromValue(TestDuration(QTime(0, 5))));
    SignalLog log(source);
    source->start();
    QCOMPARE(source->parameterValue(Source::ParamRemainingTime), QVariant(300.0));
    QVERIFY(fixture.waitForRequest(QStringLiteral("setupTest")));
    const QJsonObject setup = fixture.requests(QStringLiteral("setupTest")).first();
    QCOMPARE(setup.value("voltage").toDouble(), 12000.0);
    QCOMPARE(setup.value("maximalVoltage").toDouble(), 20000.0);
    QCOMPARE(setup.value("duration").toObject().value("type").toInt(), 1);
    QCOMPARE(setup.value("duration").toObject().value("seconds").toInt(), 300);
    QCOMPARE(setup.value("mode").toObject().value("operationMode").toInt(), 7);
    QVERIFY(QTest::qWaitFor([&] { return source->currentStatusFlags().testFlag(StatusHv); },
                            SourceFixture::Timeout));
    QCOMPARE(log.entries.count("started"), 1);
    QVERIFY(source->isStarted());

    log.entries.clear();
    source->stop(false);
    QVERIFY(fixture.waitForRequest(QStringLiteral("stopTest")));
    QVERIFY(QTest::qWaitFor([&] { return log.entries.contains("stopped(0)"); },
                            SourceFixture::Timeout));
    QVERIFY(!log.entries.contains("stopped(-1)"));
    QVERIFY(source->hooks().contains(QStringLiteral("stopIntern(0)")));

    // A shot mode: the remaining shots.
    QVERIFY(fixture.select(OperationModeDacPos));
    source->setParameterValue(Source::ParamTestDuration, QVariant::fromValue(TestDuration(10)));
    source->start();
    QCOMPARE(source->parameterValue(Source::ParamRemainingShots), QVariant(10));
    QVERIFY(fixture.waitForRequest(QStringLiteral("setupTest"), 2));
    const QJsonObject shots = fixture.requests(QStringLiteral("setupTest")).last();
    QCOMPARE(shots.value("duration").toObject().value("type").toInt(), 2);
    QCOMPARE(shots.value("duration").toObject().value("shotCount").toInt(), 10);
}

// The maximum a test may reach: the maximal test voltage, lowered to the maximum voltage of any
// other open device that is no HV source, within the mode's own; unset, the other devices' or
// the mode's. The set voltage never goes above it.
void TestHvSourceStart::maximumInForce_data()
{
    QTest::addColumn<double>("maximal");
    QTest::addColumn<QVariantMap>("others");
    QTest::addColumn<double>("nominal");
    QTest::addColumn<double>("sentMaximum");
    QTest::addColumn<double>("sentVoltage");
    QTest::newRow("unset: the mode's") << 0.0 << QVariantMap() << 12000.0 << 40000.0 << 12000.0;
    QTest::newRow("unset: a PD device's")
        << 0.0 << QVariantMap{{"PD1-1", 25000}} << 30000.0 << 25000.0 << 25000.0;
    QTest::newRow("HV sources do not limit")
        << 30000.0 << QVariantMap{{"PD1-1", 25000}, {"HV2-0", 10000}} << 12000.0 << 25000.0
        << 12000.0;
    QTest::newRow("set maximum") << 20000.0 << QVariantMap() << 35000.0 << 20000.0 << 20000.0;
    QTest::newRow("above the mode's") << 50000.0 << QVariantMap() << 45000.0 << 40000.0 << 40000.0;
}

void TestHvSourceStart::maximumInForce()
{
    QFETCH(double, maximal);
    QFETCH(QVariantMap, others);
    QFETCH(double, nominal);
    QFETCH(double, sentMaximum);
    QFETCH(double, sentVoltage);
    SourceFixture fixture(QJsonObject{{"jump", true}});
    QVERIFY(fixture.start());
    QVERIFY(fixture.open());
    QVERIFY(fixture.select(OperationModeSinus));
    QVariantMap voltages = qApp->property("MaxVoltages").toMap();
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        voltages.insert(it.key(), it.value());
    qApp->setProperty("MaxVoltages", voltages);
    fixture.prepareStart(nominal);
    fixture.source->setParameterValue(Source::ParamMaximalNominalTestVoltage, maximal);
    fixture.source->start();
    QVERIFY(fixture.waitForRequest(QStringLiteral("setupTest")));
    const QJsonObject setup = fixture.requests(QStringLiteral("setupTest")).first();
    QCOMPARE(setup.value("maximalVoltage").toDouble(), sentMaximum);
    QCOMPARE(setup.value("voltage").toDouble(), sentVoltage);
}

// The noise measurement runs without high voltage: the source sets its own flags and nothing
// goes to the source; disengage undoes them in the reverse order.
void TestHvSourceStart::noiseMeasurement()
{
    SourceFixture fixture(scenarioWithModes(modesWithNoise()));
    QVERIFY(fixture.start());
    QVERIFY(fixture.open());
    TestHvSource* source = fixture.source;
    QVERIFY(fixture.select(OperationModeNoise));
    SignalLog log(source);
    source->clearHooks();
    source->start();
    QCOMPARE(log.entries,
             (QStringList{"status(16)", "status(24)", "started", "ready(1)", "status(25)"}));
    QCOMPARE(source->hooks(), (QStringList{"onProtocolStartedIntern", "startIntern"}));
    QVERIFY(source->isReady());

    log.entries.clear();
    source->disengage();
    QCOMPARE(log.entries, (QStringList{"ready(0)", "status(24)", "status(16)", "started",
                                       "stopped(0)", "status(0)"}));
    // Two state requests later, neither a set-up nor a discharge has reached the source.
    const int polls = fixture.requests(QStringLiteral("requestDeviceState")).size();
    QVERIFY(fixture.waitForRequest(QStringLiteral("requestDeviceState"), polls + 2));
    QVERIFY(fixture.requests(QStringLiteral("setupTest")).isEmpty());
    QVERIFY(fixture.requests(QStringLiteral("stopTest")).isEmpty());
}

// Starts asked for while the high voltage of a disengaged test is still on wait for it to go
// off and then start once; a start of the handler in between cancels them.
void TestHvSourceStart::startDeferredUntilHvIsOff()
{
    SourceFixture fixture(QJsonObject{{"jump", true}, {"step_ms", 600}});
    QVERIFY(fixture.start());
    QVERIFY(fixture.open());
    TestHvSource* source = fixture.source;
    QVERIFY(fixture.select(OperationModeSinus));
    fixture.prepareStart(9000.0);
    const auto hvOn = [source] { return source->currentStatusFlags().testFlag(StatusHv); };

    source->start();
    QVERIFY(QTest::qWaitFor(hvOn, SourceFixture::Timeout));
    SignalLog log(source);
    source->disengage();
    source->start();
    source->start();
    QVERIFY(log.entries.isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return fixture.requests("setupTest").size() == 2; },
                            SourceFixture::Timeout));
    QVERIFY(QTest::qWaitFor(hvOn, SourceFixture::Timeout));
    // Exactly once: a while after the restart, still two set-ups.
    const int polls = fixture.requests(QStringLiteral("requestDeviceState")).size();
    QVERIFY(fixture.waitForRequest(QStringLiteral("requestDeviceState"), polls + 2));
    QCOMPARE(fixture.requests(QStringLiteral("setupTest")).size(), 2);

    // The handler starting a test in between cancels the deferred start.
    source->disengage();
    source->start();
    source->onProtocolStarted();
    QVERIFY(QTest::qWaitFor([&] { return !hvOn(); }, SourceFixture::Timeout));
    const int later = fixture.requests(QStringLiteral("requestDeviceState")).size();
    QVERIFY(fixture.waitForRequest(QStringLiteral("requestDeviceState"), later + 2));
    QCOMPARE(fixture.requests(QStringLiteral("setupTest")).size(), 2);
}

QTEST_MAIN(TestHvSourceStart)

#include "tst_hvsourcestart.moc"
