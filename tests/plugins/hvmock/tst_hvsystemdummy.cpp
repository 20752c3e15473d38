// The manually operated HV source as the program drives it: its parameters, starts and stops,
// its environment and the rest of its device interface. No hardware and no peer: the device
// speaks no protocol.

#include "fakequery.h"
#include "hvsystemdummy.h"
#include "logcapture.h"

#include "core/corecontext.h"
#include "data/parameterinfo.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// Ready-to-use device for the tests that do not look at initialization itself. The signals sent by
// initialize() are over when it returns, so a spy connected to the result starts counting at zero.
// The single-shot setting follows initialize() and precedes start().
std::unique_ptr<HvSystemDummy> initialized(bool singleShot = false)
{
    auto device = std::make_unique<HvSystemDummy>();
    device->initialize();
    device->onSingleShotModeChanged(singleShot);
    return device;
}

// Wraps the number as an OperationMode, not as an int, so the data rows can tell the two variant
// types apart. Numbers without a defined mode, such as -1, pass through unchanged.
QVariant mode(int value)
{
    return QVariant::fromValue(OperationMode(value));
}

} // namespace

class TestHvSystemDummy : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so the types are registered before the first
    // device is made.
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void parametersAfterInitialize();
    void setParameterValue_data();
    void setParameterValue();
    void singleShotStopsAfterFiveSeconds();
    void destroyedDeviceStopsNothing();
    void stopOpenAndClose();
    void environment_data();
    void environment();
    void otherAnswers();
};

void TestHvSystemDummy::parametersAfterInitialize()
{
    HvSystemDummy device;
    // No id is registered before initialize(), so setting is refused with -1 and reading gives an
    // invalid variant, just as for the unknown id 1002 afterwards.
    QCOMPARE(device.setParameterValue(1001, 5000.0), -1);
    QVERIFY(!device.parameterValue(1001).isValid());

    // The spy has to sit between the constructor and initialize(); connected later, it would miss
    // the three signals compared below.
    QSignalSpy changed(&device, &AbstractDevice::parameterChanged);
    QVERIFY(device.initialize());
    // The initial values, in the order they are set, each with its type.
    QCOMPARE(changed.count(), 3);
    // Each signal carries a list of ids. The initial values come one at a time, so each list holds
    // a single id.
    QCOMPARE(changed.at(0).first().value<QList<int>>(), QList<int>{1006});
    QCOMPARE(changed.at(1).first().value<QList<int>>(), QList<int>{1001});
    QCOMPARE(changed.at(2).first().value<QList<int>>(), QList<int>{1000});
    QCOMPARE(device.parameterValue(1000).userType(), qMetaTypeId<OperationMode>());
    QCOMPARE(int(device.parameterValue(1000).value<OperationMode>()), 3);
    QCOMPARE(device.parameterValue(1001).userType(), int(QMetaType::Double));
    QCOMPARE(device.parameterValue(1001).toDouble(), 0.0);
    QCOMPARE(device.parameterValue(1006).userType(), int(QMetaType::Int));
    QCOMPARE(device.parameterValue(1006).toInt(), -1);
    QVERIFY(!device.parameterValue(1002).isValid());

    // Registered in this order with every field of the table.
    struct Row
    {
        int id;
        const char* name;
        int semantic;
        const char* unit;
        int phase;
        int decimals;
        bool readOnly;
    };
    // The voltage belongs to phase 0; the other two have -1, meaning no phase number from 0 up.
    // The read-only flag of 1000 describes the parameter but does not block setParameterValue(),
    // which accepts new modes in the rows further down.
    const Row rows[] = {{1001, "Test Voltage", 5, "V", 0, 1, false},
                        {1000, "Operation mode", 3, "", -1, 0, true},
                        {1006, "HV source type", 25, "", -1, 6, false}};
    for (const Row& row : rows) {
        // A fresh record for each row, so that no field left from the previous parameter can
        // satisfy a comparison.
        ParameterInfo info;
        QVERIFY(device.parameterInfo(row.id, info));
        QCOMPARE(info.id, row.id);
        QCOMPARE(info.name, QString::fromLatin1(row.name));
        QCOMPARE(info.semantic, row.semantic);
        QCOMPARE(info.baseunit, QString::fromLatin1(row.unit));
        QCOMPARE(info.channelId, -1);
        QCOMPARE(info.phaseId, row.phase);
        QCOMPARE(info.unitSemantic, 0);
        QVERIFY(info.description.isEmpty());
        QCOMPARE(info.decimalPlaces, row.decimals);
        QCOMPARE(info.isReadOnly, row.readOnly);
        QVERIFY(!info.isHidden);
        QVERIFY(!info.isTransient);
    }
    // Compared as a set, because the order of parameters() is not part of what is checked here,
    // only which ids it gives.
    const QList<int> visible = device.parameters();
    QCOMPARE(QSet<int>(visible.begin(), visible.end()), (QSet<int>{1000, 1001, 1006}));
}

void TestHvSystemDummy::setParameterValue_data()
{
    // "result" is the return value, "emitted" the number of parameterChanged signals, "stored" the
    // value read back and "currentMode" what currentOperationMode() answers afterwards. The last
    // two differ where a mode is stored without becoming the current one.
    QTest::addColumn<int>("id");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("emitted");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("currentMode");
    QTest::newRow("unregistered id") << 1002 << QVariant(7) << -1 << 0 << QVariant() << 3;
    // initialize() has already stored 0.0, so this is no change: the call still succeeds with 0
    // but sends no signal.
    QTest::newRow("same voltage") << 1001 << QVariant(0.0) << 0 << 0 << QVariant(0.0) << 3;
    QTest::newRow("new voltage") << 1001 << QVariant(30000.0) << 0 << 1 << QVariant(30000.0) << 3;
    QTest::newRow("same mode") << 1000 << mode(3) << 0 << 0 << mode(3) << 3;
    // The number is turned into a mode before it is compared with the stored one. So 3 equals the
    // initial mode, nothing is sent, and the stored variant keeps the OperationMode type.
    QTest::newRow("same mode as a number") << 1000 << QVariant(3) << 0 << 0 << mode(3) << 3;
    QTest::newRow("another mode") << 1000 << mode(8) << 0 << 1 << mode(8) << 8;
    QTest::newRow("another mode as a number") << 1000 << QVariant(5) << 0 << 1 << mode(5) << 5;
    // The noise mode is a parameter only.
    QTest::newRow("noise") << 1000 << mode(4) << 0 << 1 << mode(4) << 3;
    // An undefined mode stores the current one, and says so although it is stored already.
    QTest::newRow("undefined") << 1000 << mode(-1) << 0 << 1 << mode(3) << 3;
    // A text that is no number converts to 0. Mode 0 is then stored and becomes the current one,
    // unlike -1, which falls back to the mode in force.
    QTest::newRow("not a mode") << 1000 << QVariant(QStringLiteral("abc")) << 0 << 1 << mode(0)
                                << 0;
    QTest::newRow("source type") << 1006 << QVariant(12) << 0 << 1 << QVariant(12) << 3;
}

void TestHvSystemDummy::setParameterValue()
{
    QFETCH(int, id);
    QFETCH(QVariant, value);
    QFETCH(int, result);
    QFETCH(int, emitted);
    QFETCH(QVariant, stored);
    QFETCH(int, currentMode);
    // The spy is connected after initialization, so "emitted" counts only what the calls in this
    // test send.
    auto device = initialized();
    QSignalSpy changed(device.get(), &AbstractDevice::parameterChanged);
    QCOMPARE(device->setParameterValue(id, value), result);
    QCOMPARE(changed.count(), emitted);
    // Rows without a signal leave the spy empty, and first() must not be called on an empty list.
    if (emitted)
        QCOMPARE(changed.first().first().value<QList<int>>(), QList<int>{id});
    const QVariant now = device->parameterValue(id);
    QCOMPARE(now.userType(), stored.userType());
    QCOMPARE(now.toString(), stored.toString());
    if (id == 1000)
        QCOMPARE(int(now.value<OperationMode>()), int(stored.value<OperationMode>()));
    QCOMPARE(device->currentOperationMode(), currentMode);
    // The same value again changes nothing.
    QCOMPARE(device->setParameterValue(id, now.isValid() ? now : value), result);
    // The count runs on from the first call, so an unchanged total means the repeat sent nothing.
    // In the "undefined" row the repeated value is the stored mode 3, not -1, which would have
    // sent a second signal.
    QCOMPARE(changed.count(), emitted);
}

// One wait covers both devices: the single-shot one stops after 5 s, the continuous one not.
void TestHvSystemDummy::singleShotStopsAfterFiveSeconds()
{
    auto single = initialized(true);
    auto continuous = initialized(false);
    QStringList order;
    QElapsedTimer clock;
    QList<qint64> stoppedAt;
    // Both devices write to one list, so the order between them shows too. The tag is captured by
    // value because it ends with each pass of the loop, while the list and the clock live until
    // the end of the test.
    for (HvSystemDummy* device : {single.get(), continuous.get()}) {
        const QString tag =
            device == single.get() ? QStringLiteral("single ") : QStringLiteral("continuous ");
        connect(device, &AbstractDevice::started, this,
                [&order, tag] { order << tag + "started"; });
        connect(device, &AbstractDevice::ready, this, [&order, tag](bool ready) {
            order << tag + QStringLiteral("ready(%1)").arg(ready);
        });
        connect(device, &HvSystemDummy::startDemoMode, this, [&order, tag](int mode, double value) {
            order << tag + QStringLiteral("startDemoMode(%1, %2)").arg(mode).arg(value);
        });
        // stopped is overloaded, so the variant with the status has to be picked explicitly. The
        // time is taken inside the slot, at the moment of the stop, not when the waiting loop
        // notices it.
        connect(device, qOverload<int>(&AbstractDevice::stopped), this, [&, tag](int status) {
            order << tag + QStringLiteral("stopped(%1)").arg(status);
            stoppedAt << clock.elapsed();
        });
    }
    clock.start();
    single->start();
    continuous->start();
    // Compared without running the event loop: start() sends its three signals before it returns.
    // A bool is formatted as 1 or 0, hence "ready(1)".
    QCOMPARE(order, (QStringList{"single started", "single ready(1)", "single startDemoMode(1, 1)",
                                 "continuous started", "continuous ready(1)",
                                 "continuous startDemoMode(1, 1)"}));
    // Ends at the first stop of either device. The 15 seconds are only the upper limit for a slow
    // machine.
    QVERIFY(QTest::qWaitFor([&] { return !stoppedAt.isEmpty(); }, 15000));
    // Never before the five seconds are over (the clock started before the device did).
    QVERIFY2(stoppedAt.first() >= 5000, qPrintable(QString::number(stoppedAt.first())));
    // The first six entries are the starts checked above. Exactly two more may follow, both from
    // the single-shot device, which also shows that the continuous one is still running.
    QCOMPARE(order.mid(6), (QStringList{"single ready(0)", "single stopped(0)"}));
}

void TestHvSystemDummy::destroyedDeviceStopsNothing()
{
    // Two single-shot devices started together; one goes before its stop is due. The other's
    // stop marks the moment the first one's would have come.
    auto kept = initialized(true);
    // release() passes ownership to the test, which deletes the device itself below. The QPointer
    // turns null when that happens.
    QPointer<HvSystemDummy> dropped = initialized(true).release();
    QSignalSpy keptStopped(kept.get(), qOverload<int>(&AbstractDevice::stopped));
    int droppedStops = 0;
    connect(dropped.data(), qOverload<int>(&AbstractDevice::stopped), this,
            [&droppedStops] { ++droppedStops; });
    // Started before the other one, so its stop would be due no later than the stop that is waited
    // for.
    dropped->start();
    kept->start();
    delete dropped.data();
    QVERIFY(keptStopped.wait(15000));
    // Delivers what is still queued after the other device's stop, so that a late signal would be
    // counted before the comparison.
    QCoreApplication::processEvents();
    QCOMPARE(droppedStops, 0);
    QVERIFY(dropped.isNull());
}

void TestHvSystemDummy::stopOpenAndClose()
{
    auto device = initialized();
    QStringList order;
    connect(device.get(), &AbstractDevice::ready, this,
            [&](bool ready) { order << QStringLiteral("ready(%1)").arg(ready); });
    connect(device.get(), qOverload<int>(&AbstractDevice::stopped), this,
            [&](int status) { order << QStringLiteral("stopped(%1)").arg(status); });
    connect(device.get(), &AbstractDevice::opened, this,
            [&] { order << QStringLiteral("opened"); });
    connect(device.get(), &AbstractDevice::closed, this,
            [&](int status) { order << QStringLiteral("closed(%1)").arg(status); });
    // The device was never started, yet stop() still reports "not ready" and then the stop with
    // status 0, in that order.
    device->stop(false);
    QCOMPARE(order, (QStringList{"ready(0)", "stopped(0)"}));
    order.clear();
    device->open();
    device->close();
    QCOMPARE(order, (QStringList{"opened", "closed(0)"}));
    // Opening and closing only send their signals. After close() the device still answers that it
    // is open, and after the "ready(0)" of the stop that it is ready.
    QVERIFY(device->isOpen());
    QVERIFY(device->isReady());
    QVERIFY(!device->isStarted());
}

void TestHvSystemDummy::environment_data()
{
    QTest::addColumn<QVariant>("voltage");
    QTest::addColumn<QVariant>("operatingMode");
    QTest::addColumn<bool>("voltageLogged");
    QTest::addColumn<int>("mode");
    QTest::newRow("voltage and mode") << QVariant(20000.0) << mode(8) << true << 8;
    QTest::newRow("mode as a number") << QVariant() << QVariant(2) << false << 2;
    // With an empty query the device keeps the mode from initialize(), which is 3.
    QTest::newRow("nothing") << QVariant() << QVariant() << false << 3;
}

void TestHvSystemDummy::environment()
{
    QFETCH(QVariant, voltage);
    QFETCH(QVariant, operatingMode);
    QFETCH(bool, voltageLogged);
    QFETCH(int, mode);
    // Has to exist before setEnvironment() runs, because its log lines are what the test looks
    // for.
    LogCapture log;
    auto device = initialized();
    FakeQuery query;
    // An invalid variant in the row means that the key is left out of the query altogether, not
    // that it is present without a value. Key 11 carries the voltage and key 3 the mode.
    if (voltage.isValid())
        query.values.insert(11, voltage);
    if (operatingMode.isValid())
        query.values.insert(3, operatingMode);
    device->setEnvironment(query);
    // The expected flag is compared with the search result, so the rows without a voltage also
    // check that the line is absent.
    QCOMPARE(log.contains(QStringLiteral("[Hv-Dummy] Cable operation Voltage: 20000")),
             voltageLogged);
    // The mode is read back from parameter 1000, so this covers the whole way from the query to
    // the stored parameter, including the conversion of the plain number 2.
    QCOMPARE(int(HvSystemDummy::toOperationMode(device->parameterValue(1000))), mode);
    QCOMPARE(log.contains(QStringLiteral("[Hv-Dummy] OperationMode:")), operatingMode.isValid());
}

void TestHvSystemDummy::otherAnswers()
{
    LogCapture log;
    auto device = initialized();
    QVERIFY(device->hasWidget(2));
    QVERIFY(device->hasWidget(8));
    QVERIFY(!device->hasWidget(1));
    QWidget holder;
    // The layout is given its parent here, so the holder deletes it. A kind without a page must
    // leave it empty.
    auto* layout = new QHBoxLayout(&holder);
    device->createWidget(4, layout);
    QCOMPARE(layout->count(), 0);
    QCOMPARE(device->phaseName(0), QStringLiteral("L1"));
    QCOMPARE(device->phaseName(2), QStringLiteral("L3"));
    // Starts as true, so that the false expected below can only have been written by the call.
    bool ok = true;
    const ChannelData data = device->takeChannelData(1, 1, &ok);
    QVERIFY(!ok);
    QVERIFY(!data.data);
    QCOMPARE(device->statusMessage(3), (QPair<int, QString>(0, QString())));
    device->resetSettings();
    QVERIFY(log.contains(QStringLiteral("[Hv-Dummy] Reset settings")));
    QCOMPARE(device->deviceSemantic(), 0);
    QCOMPARE(device->maximumVoltage(), 62000);
    QCOMPARE(device->minimumTestVoltage(), 2000.0);
    QCOMPARE(device->maximumTestVoltage(), 62000.0);
    QCOMPARE(device->openState(), 0);
    QVERIFY(device->icon().isNull());
    QVERIFY(!device->developMode());
    device->setSettings(
        {{QStringLiteral("DevelopMode"), true}, {QStringLiteral("SerialNumber"), "7"}});
    QVERIFY(device->developMode());
    QCOMPARE(device->settings().value(QStringLiteral("SerialNumber")).toString(),
             QStringLiteral("7"));
    // The id is built from the serial number just set: "7" gives "7-0".
    QCOMPARE(device->deviceId(), QStringLiteral("7-0"));
}

// One test creates a QWidget, which needs the QApplication that this macro provides when the test
// is built with Qt Widgets.
QTEST_MAIN(TestHvSystemDummy)

#include "tst_hvsystemdummy.moc"
