// The HV source device base as the program drives it: opening and closing through its protocol
// thread against the generic HV source peer, the open throttle, unloading a running source,
// and the standard parameters with their set handlers.

#include "hvsourcefixture.h"
#include "logcapture.h"

#include "core/corecontext.h"
#include "core/statustype.h"
#include "data/deviceplugininfo.h"
#include "data/parameterinfo.h"
#include "devices/manageddevice.h"
#include "devices/manageddeviceuuid.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QtTest>

namespace {

using Source = HvSourcesBase;

// The map lives as a dynamic property on the application object, so it is shared by all tests in
// the process. A missing property reads as an empty map, not as an error.
QVariantMap maxVoltages()
{
    return qApp->property("MaxVoltages").toMap();
}

// Flattens each recorded notification to status number and text so that a whole sequence can be
// compared with one QCOMPARE. The third argument is dropped here; tests that care about it read it
// from the spy.
QList<QPair<int, QString>> notices(const QSignalSpy& spy)
{
    QList<QPair<int, QString>> result;
    for (const QVariantList& args : spy)
        result << qMakePair(int(args.at(0).value<StatusType>()), args.at(1).toString());
    return result;
}

// Reads the first argument of each emission in the order recorded, for openStateChanged and
// closed. A signal without arguments must not be passed, because first() needs a non-empty list.
QList<int> ints(const QSignalSpy& spy)
{
    QList<int> result;
    for (const QVariantList& args : spy)
        result << args.first().toInt();
    return result;
}

// A variant that cannot be converted to OperationModeInfo yields a default-constructed one, so a
// caller that needs the stored type itself has to check userType() as well.
OperationModeInfo modeOf(const QVariant& value)
{
    return value.value<OperationModeInfo>();
}

// Replaces just the open timeout, with 800 ms; the other timings keep the defaults of the struct.
AbstractHvDeviceProtocolHandler::ProtocolTimings quickOpenTimeout()
{
    AbstractHvDeviceProtocolHandler::ProtocolTimings timings;
    timings.openTimeoutMs = 800;
    return timings;
}

} // namespace

// Qt Test runs the private slots in declaration order and feeds a slot from the one with the same
// name plus _data. Tests build their own source, so apart from the application property no state
// is carried from one to the next.
class TestHvSourceDevice : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test, so the registration is in place before any spy has to
    // record a StatusType argument.
    void initTestCase() { CoreContext::registerMetaTypes(); }
    // Setting an invalid QVariant removes the dynamic property. This runs before each test
    // function and each data row, so an entry left by an earlier source cannot satisfy or break a
    // later check.
    void init() { qApp->setProperty("MaxVoltages", QVariant()); }
    void openAndClose();
    void endsOfAConnection_data();
    void endsOfAConnection();
    void openThrottle();
    void destroyingAnOpenSourceJoinsItsThread();
    void unloadingARunningSourceStopsItFirst();
    void parameterTable();
    void everyRegisteredParameterIsAccepted();
    void operationModeChanges();
    void operationModeFallback_data();
    void operationModeFallback();
};

// Follows one full cycle by the numbers of openStateChanged: 1 when open() is called, 2 once
// opened, 3 when close() is called, 0 once closed.
void TestHvSourceDevice::openAndClose()
{
    SourceFixture fixture;
    QVERIFY(fixture.start());
    TestHvSource* source = fixture.source;
    // The spies must be attached before open(), since state 1 is emitted during that call and
    // would otherwise be missed.
    QSignalSpy states(source, &AbstractDevice::openStateChanged);
    QSignalSpy opened(source, &AbstractDevice::opened);
    QSignalSpy closed(source, &AbstractDevice::closed);
    QSignalSpy notes(source,
                     qOverload<StatusType, const QString&, int>(&AbstractDevice::notification));

    source->open();
    // Checked before any event loop runs: open() announces state 1 itself, while state 2 may only
    // arrive later with the opened signal.
    QCOMPARE(ints(states), QList<int>{1});
    // wait() counts only an emission that comes after it starts, so this also requires that open()
    // did not emit opened before returning.
    QVERIFY(opened.wait(SourceFixture::Timeout));
    QCOMPARE(ints(states), (QList<int>{1, 2}));
    QVERIFY(source->isOpen());
    QCOMPARE(notices(notes), (QList<QPair<int, QString>>{{4, QStringLiteral("Connected.")}}));
    QCOMPARE(notes.first().at(2).toInt(), -1);
    // Opening publishes the source's limit under its own key, and closing has to take that key out
    // again, as checked at the end.
    QCOMPARE(maxVoltages().value(QStringLiteral("HV-7-0")).toInt(), 40000);

    source->close();
    QCOMPARE(ints(states), (QList<int>{1, 2, 3}));
    QVERIFY(closed.wait(SourceFixture::Timeout));
    QCOMPARE(ints(states), (QList<int>{1, 2, 3, 0}));
    // The argument of closed tells the two endings apart: 0 for a close that was asked for, -1 for
    // a failure as in endsOfAConnection.
    QCOMPARE(ints(closed), QList<int>{0});
    QCOMPARE(notices(notes).last(), qMakePair(4, QStringLiteral("Disconnected.")));
    QVERIFY(!maxVoltages().contains(QStringLiteral("HV-7-0")));
}

// A source lost while opened is closed as a failure, with the notice; a source that never
// opens is closed as a failure without one.
void TestHvSourceDevice::endsOfAConnection_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<int>("disconnectNotices");
    // The lost connection goes from 2 straight to 0; state 3 belongs to a requested close and must
    // not appear. The refused row never reaches 2.
    QTest::newRow("peer drops") << QJsonObject() << true << QList<int>{1, 2, 0} << 1;
    QTest::newRow("refused") << QJsonObject{{"refuse", true}} << false << QList<int>{1, 0} << 0;
}

void TestHvSourceDevice::endsOfAConnection()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(bool, drop);
    QFETCH(QList<int>, states);
    QFETCH(int, disconnectNotices);
    // The shortened open timeout applies to both rows, so the row that drops the peer must also
    // get its connection up under it.
    SourceFixture fixture(scenario, 7500, quickOpenTimeout());
    QVERIFY(fixture.start());
    TestHvSource* source = fixture.source;
    QSignalSpy stateSpy(source, &AbstractDevice::openStateChanged);
    QSignalSpy closed(source, &AbstractDevice::closed);
    QSignalSpy notes(source,
                     qOverload<StatusType, const QString&, int>(&AbstractDevice::notification));
    if (drop) {
        QVERIFY(fixture.open());
        QVERIFY(fixture.peer.control(QStringLiteral("drop")));
    } else {
        // A successful open is not expected in this row, so the source is opened directly and the
        // test goes on to wait for closed.
        source->open();
    }
    QVERIFY(closed.wait(SourceFixture::Timeout));
    QCOMPARE(ints(closed), QList<int>{-1});
    QCOMPARE(ints(stateSpy), states);
    // The notices are counted by text because other ones are recorded too: "Connected." in the
    // first row, the socket error in the second.
    int disconnected = 0;
    for (const auto& notice : notices(notes))
        disconnected += notice.second == QLatin1String("Disconnected.") ? 1 : 0;
    QCOMPARE(disconnected, disconnectNotices);
    if (!drop) {
        // The refusal itself is an error for the operator, waiting for acknowledgement.
        QCOMPARE(notes.first().at(0).value<StatusType>(), StatusError);
        // Only the prefix is compared; the remainder of the message is left open.
        QVERIFY(notes.first().at(1).toString().startsWith(QStringLiteral("Network socket error")));
        QCOMPARE(notes.first().at(2).toInt(), 1);
    }
}

// An open within the throttle time of the last one taken, or exactly at it, is dropped and
// does not count as the last; any other, also a refused one, counts.
void TestHvSourceDevice::openThrottle()
{
    LogCapture log;
    SourceFixture fixture;
    QVERIFY(fixture.start());
    TestHvSource* source = fixture.source;
    QSignalSpy states(source, &AbstractDevice::openStateChanged);
    // Every clock value below is derived from t0 and handed to the source through setClock(), so
    // the intervals are exact and do not depend on how fast the test runs.
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(60);

    // Refused, no connection string: counts.
    source->setParameterValue(Source::ParamConnectionString, QString());
    source->setClock(t0);
    source->open();
    QVERIFY(log.contains(QStringLiteral("No connection string defined!")));
    // The address is restored so that from here on only the throttle can stop an open.
    source->setParameterValue(Source::ParamConnectionString, fixture.peer.address());

    // Both offsets are measured from the refused open at t0. 7500 is the boundary itself and still
    // counts as too fast; the log is cleared in each pass, so exactly one message per call is
    // required.
    for (qint64 offset : {qint64(100), qint64(7500)}) {
        log.clear();
        source->setClock(t0.addMSecs(offset));
        source->open();
        // The message gives whole seconds, so a throttle of 7500 ms reads as 7.
        QCOMPARE(log.count(QStringLiteral("Too fast open request, delaying open() by 7 seconds")),
                 1);
        QVERIFY2(states.isEmpty(), qPrintable(QString::number(offset)));
    }
    // The dropped calls moved nothing: just past the throttle of the refused one opens.
    source->setClock(t0.addMSecs(7501));
    // This open comes 7501 ms after t0 but only 1 ms after the last dropped call. It would be
    // dropped as well if that call had moved the reference time.
    source->open();
    QCOMPARE(ints(states), QList<int>{1});
    QVERIFY(QTest::qWaitFor([&] { return source->isOpen(); }, SourceFixture::Timeout));

    // Refused while open: counts as well.
    log.clear();
    // t1 is 12499 ms after the successful open at 7501, well past the throttle, so the refusal
    // that follows can only come from the source being open.
    const QDateTime t1 = t0.addMSecs(20000);
    source->setClock(t1);
    source->open();
    QVERIFY(log.contains(QStringLiteral("Can't reconnect, HvSource isn't disconnected!")));
    // Exactly 7500 ms after the refused call, but 19999 ms after the successful one. The throttle
    // message therefore proves that the refusal became the new reference, and that the throttle is
    // tested before the open state.
    source->setClock(t1.addMSecs(7500));
    source->open();
    QVERIFY(log.contains(QStringLiteral("Too fast open request")));
    QCOMPARE(ints(states), (QList<int>{1, 2}));
}

// The protocol thread must have ended by the time the destructor returns; otherwise it could go on
// running for a source that no longer exists.
void TestHvSourceDevice::destroyingAnOpenSourceJoinsItsThread()
{
    SourceFixture fixture;
    QVERIFY(fixture.start());
    QVERIFY(fixture.open());
    QThread* thread = fixture.source->findChild<QThread*>();
    QVERIFY(thread && thread->isRunning());
    // A spy records directly in the emitting thread and needs no event loop. With no waiting after
    // reset(), a count of 1 shows that the destructor itself waited for the thread.
    QSignalSpy finished(thread, &QThread::finished);
    // After this the source and thread pointers dangle; only the spy may still be read.
    fixture.owned.reset();
    QCOMPARE(finished.count(), 1);
}

// A managed device destroyed while its test runs stops it, closes and shuts it down, in this
// order; the stop reaches the source before the connection ends.
void TestHvSourceDevice::unloadingARunningSourceStopsItFirst()
{
    SourceFixture fixture(QJsonObject{{"jump", true}});
    QVERIFY(fixture.start(false));
    TestHvSource* source = fixture.source;
    // release() hands the source over to the managed device, so the fixture will not delete it a
    // second time. The raw source pointer stays usable until managed is deleted.
    auto* managed = new ManagedDevice(ManagedDeviceUuid(QUuid::createUuid()),
                                      fixture.owned.release(), DevicePluginInfo());
    fixture.configure();
    managed->open();
    QTRY_VERIFY_WITH_TIMEOUT(managed->testState(ManagedDevice::Opened), SourceFixture::Timeout);
    // The modes are awaited separately from the Opened state, because select() needs them to be
    // known.
    QVERIFY(QTest::qWaitFor([&] { return !source->modes().isEmpty(); }, SourceFixture::Timeout));
    QVERIFY(fixture.select(OperationModeSinus));
    fixture.prepareStart(9000.0);
    managed->start();
    QTRY_VERIFY_WITH_TIMEOUT(managed->testState(ManagedDevice::Measuring), SourceFixture::Timeout);
    // Makes sure the test setup has reached the peer before the device is destroyed, so that there
    // is a running test to stop.
    QVERIFY(fixture.waitForRequest(QStringLiteral("setupTest")));
    // Deletes the source too. Everything checked afterwards comes from the peer's records, which
    // belong to the fixture and outlive it.
    delete managed;

    // The stop went out on the connection before it ended.
    QVERIFY(fixture.waitForRequest(QStringLiteral("stopTest")));
    const QList<QJsonObject> records = fixture.peer.records();
    int stops = 0;
    for (const QJsonObject& record : records) {
        // The connection number must be 1: a stop sent over a second connection would mean that
        // the first had ended before the test was stopped. More than one stop is tolerated.
        if (record.value("line").toObject().value("op").toString() == "stopTest") {
            ++stops;
            QCOMPARE(record.value("conn").toInt(), 1);
        }
    }
    QVERIFY2(stops >= 1, "no stopTest reached the source");
    // Unloading must not set up the test again.
    QCOMPARE(fixture.requests(QStringLiteral("setupTest")).size(), 1);
}

// The registry after initialize: the standard parameters in their order with every field, and
// their initial values.
void TestHvSourceDevice::parameterTable()
{
    // No peer is needed here, as the registry is filled by initialize() and no connection is
    // opened.
    TestHvSource source(7500);
    source.initialize();
    struct Row
    {
        int id;
        const char* name;
        const char* description;
        int semantic;
        const char* unit;
        int decimals;
        bool readOnly;
        bool hidden;
        bool transient;
        int phase;
        int unitSemantic;
    };
    // The row order is the expected registration order, which is not the numeric one: 1012 comes
    // second and 1017 follows 1007. A new or moved parameter needs the matching change here.
    const Row rows[] = {
        {1000, "Operation Mode Info", "", 3, "", 0, true, false, false, -1, 0},
        {1012, "HV source type", "", 25, "", 6, false, false, false, -1, 0},
        {1001, "Operation Mode Info", "", 0, "", 6, false, true, false, -1, 0},
        {1003, "Connection String", "", 0, "", 6, false, true, false, -1, 0},
        {1004, "Current", "", 0, "", 6, false, true, false, -1, 0},
        {1005, "Voltage", "", 6, "", 6, false, true, false, -1, 0},
        {1006, "Set Voltage", "", 5, "V", 6, false, false, false, 0, 0},
        {1007, "Maximal test voltage", "", 0, "V", 1, true, true, true, -1, 0},
        {1017, "Maximal user defined test voltage", "", 0, "V", 1, true, true, true, -1, 0},
        {1009, "Remaining time", "Remaining seconds until test end", 0, "", 6, true, false, true,
         -1, 2},
        {1010, "Remaining shots", "Remaining shots until test end", 0, "", 6, true, false, true, -1,
         2},
        {1008, "Test duration", "Duration of the test", 0, "", 6, true, true, true, -1, 0},
        {1011, "Cable Operating Voltage", "Operating voltage of cable", 0, "V", 6, true, true, true,
         -1, 0},
        {1002, "Last Operation Mode", "Last Operation Mode", 0, "", 6, true, true, true, -1, 0},
        {1013, "Steps of test routine", "Steps of test routine as List of pairs", 0, "", 0, true,
         true, true, -1, 0},
        {1014, "State of test routine", "State of test routine", 0, "", 0, true, true, true, -1, 0},
        {1015, "Routine", "Stepcounter of test routine", 35, "", 0, true, false, true, -1, 0},
        {1016, "Routinecount", "Count of test routine steps", 36, "", 0, true, false, true, -1, 0},
    };
    QList<int> order;
    for (const Row& row : rows) {
        order << row.id;
        ParameterInfo info;
        QVERIFY2(source.parameterInfo(row.id, info), qPrintable(QString::number(row.id)));
        QCOMPARE(info.name, QString::fromLatin1(row.name));
        QCOMPARE(info.description, QString::fromLatin1(row.description));
        QCOMPARE(info.semantic, row.semantic);
        QCOMPARE(info.baseunit, QString::fromLatin1(row.unit));
        QCOMPARE(info.decimalPlaces, row.decimals);
        QCOMPARE(info.isReadOnly, row.readOnly);
        QCOMPARE(info.isHidden, row.hidden);
        QCOMPARE(info.isTransient, row.transient);
        QCOMPARE(info.channelId, -1);
        QCOMPARE(info.phaseId, row.phase);
        QCOMPARE(info.unitSemantic, row.unitSemantic);
    }
    // Comparing the full list also catches an additional or repeated registration, which the loop
    // over the rows cannot see.
    QCOMPARE(source.registered(), order);

    // 1000 holds a bare OperationMode, initially -1, whereas 1001 and 1002 hold a full
    // OperationModeInfo that starts out invalid.
    QCOMPARE(source.parameterValue(1000).userType(), qMetaTypeId<OperationMode>());
    QCOMPARE(int(source.parameterValue(1000).value<OperationMode>()), -1);
    for (int id : {1001, 1002}) {
        QCOMPARE(source.parameterValue(id).userType(), qMetaTypeId<OperationModeInfo>());
        QVERIFY(!modeOf(source.parameterValue(id)).isValid());
    }
    // Every other entry exists and is empty; the connection string comes from the settings.
    for (int id : order) {
        if (id != 1000 && id != 1001 && id != 1002)
            QVERIFY2(!source.parameterValue(id).isValid(), qPrintable(QString::number(id)));
    }
    // An unknown id is answered without side effects visible to the caller: an invalid value on
    // reading, -1 on setting.
    QVERIFY(!source.parameterValue(4711).isValid());
    QCOMPARE(source.setParameterValue(4711, 1), -1);
}

// The store takes sets of every registered parameter, read-only ones too; each is announced
// as processed, then accepted, then changed.
void TestHvSourceDevice::everyRegisteredParameterIsAccepted()
{
    TestHvSource source(7500);
    source.initialize();
    // 1001 and 1002 are not in this list; their handlers can refuse a value and are covered by
    // operationModeChanges.
    const QList<QPair<int, QVariant>> sets = {
        {1000, QVariant::fromValue(OperationModeSinus)},
        {1003, QStringLiteral("127.0.0.1:1")},
        {1004, 0.002},
        {1005, 12000.0},
        {1006, 9000.0},
        {1007, 30000.0},
        {1008, QVariant::fromValue(TestDuration(QTime(0, 5)))},
        {1009, 300.0},
        {1010, 10},
        {1011, 12000.0},
        {1012, 4},
        {1013, QVariantList{QPointF(1, 0.5)}},
        {1014, 2},
        {1015, 1},
        {1016, 2},
        {1017, 20000.0}};
    for (const auto& set : sets) {
        // Both spies are created anew in each pass, so the counts below belong to a single set.
        QSignalSpy status(&source, &AbstractDevice::parameterStatusChanged);
        QSignalSpy changed(&source, &AbstractDevice::parameterChanged);
        QCOMPARE(source.setParameterValue(set.first, set.second), 0);
        QCOMPARE(status.count(), 2);
        QCOMPARE(status.at(0), (QVariantList{set.first, 1}));
        QCOMPARE(status.at(1), (QVariantList{set.first, 0}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(source.parameterValue(set.first).toString(), set.second.toString());
    }
}

void TestHvSourceDevice::operationModeChanges()
{
    const QList<QJsonObject> modes = {peerMode(3, "VLF", 1, 1000, 40000),
                                      peerMode(7, "VLF", 1, 1000, 30000, "00:01:00", "02:00:00"),
                                      peerMode(4, "VLF", 1, 0, 0)};
    SourceFixture fixture(scenarioWithModes(modes, QJsonObject{{"jump", true}}));
    QVERIFY(fixture.start());
    QVERIFY(fixture.open());
    TestHvSource* source = fixture.source;
    QVERIFY(fixture.select(OperationModeSinus));

    // The mode already selected: accepted, nothing changes.
    {
        LogCapture log;
        QSignalSpy changed(source, &AbstractDevice::parameterChanged);
        // The value is built from the mode number alone, without the details the peer sent, and is
        // still recognised as the mode in force.
        QCOMPARE(source->setParameterValue(
                     1001, QVariant::fromValue(OperationModeInfo(OperationModeSinus))),
                 0);
        QCOMPARE(changed.count(), 0);
        QVERIFY(log.contains(QStringLiteral("operation mode not changed")));
    }

    // With HV on, another mode disengages the source and is refused; the noise measurement is
    // taken after the disengage.
    fixture.prepareStart(9000.0);
    source->start();
    // The switch below is refused only while high voltage is on, so the flag has to be seen first.
    QTRY_VERIFY_WITH_TIMEOUT(source->currentStatusFlags().testFlag(StatusHv),
                             SourceFixture::Timeout);
    const OperationModeInfo withstand = fixture.modeInfo(OperationModeSinusTest);
    const OperationModeInfo noise = fixture.modeInfo(OperationModeNoise);
    QVERIFY(withstand.isValid() && noise.isValid());
    QSignalSpy notes(source,
                     qOverload<StatusType, const QString&, int>(&AbstractDevice::notification));
    // Drops the hooks recorded by opening and starting, leaving only what the mode change calls.
    source->clearHooks();
    QCOMPARE(source->setParameterValue(1001, QVariant::fromValue(withstand)), -1);
    QCOMPARE(notes.count(), 1);
    QCOMPARE(notes.first().at(0).value<StatusType>(), StatusWarning);
    QCOMPARE(notes.first().at(1).toString(),
             QStringLiteral("Operation mode changed. Deactivating High Voltage."));
    QCOMPARE(source->hooks(), QStringList{QStringLiteral("disengageIntern")});
    QVERIFY(fixture.waitForRequest(QStringLiteral("stopTest")));
    // The refused set leaves mode 3 selected. The new mode is not remembered for later; the caller
    // has to set it again once the voltage is off.
    QCOMPARE(int(modeOf(source->parameterValue(1001)).operationMode()), 3);

    QCOMPARE(source->setParameterValue(1001, QVariant::fromValue(noise)), 0);
    QCOMPARE(int(modeOf(source->parameterValue(1001)).operationMode()), 4);
    // The last mode never becomes the noise measurement.
    QCOMPARE(int(modeOf(source->parameterValue(1002)).operationMode()), 3);
    // Both sets return 0 although the stored value stays at 3: the handler accepts the noise mode
    // and an invalid one but ignores them.
    for (const OperationModeInfo& never : {noise, OperationModeInfo()}) {
        QCOMPARE(source->setParameterValue(1002, QVariant::fromValue(never)), 0);
        QCOMPARE(int(modeOf(source->parameterValue(1002)).operationMode()), 3);
    }
    // A plain number is refused with -1, even though 7 is the number of an offered mode; the value
    // must be an OperationModeInfo.
    QCOMPARE(source->setParameterValue(1002, 7), -1);
}

// An undefined mode asked for while nothing valid or the noise measurement is selected falls
// back to the last mode, else to DAC-, else to the first mode that is not the noise one.
void TestHvSourceDevice::operationModeFallback_data()
{
    QTest::addColumn<QList<int>>("offered");
    // A value from 0 up selects that mode and then the noise one, -1 selects nothing, and -2
    // selects the first offered mode and keeps it.
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<int>("expected");
    QTest::newRow("last mode") << QList<int>{3, 7, 1, 4} << 7 << 7;
    // Mode 1 wins although it is only third in the list, so it is looked up by its number and not
    // by position.
    QTest::newRow("no last mode: DAC-") << QList<int>{3, 7, 1, 4} << -1 << 1;
    // The result is 3 although 7 is offered earlier: after leaving out 4, the lowest number is
    // taken, not the first in the peer's list.
    QTest::newRow("no DAC-: first but noise") << QList<int>{4, 7, 3} << -1 << 3;
    // A valid mode in force: no fallback, and the undefined mode is no mode of the source.
    QTest::newRow("valid mode in force") << QList<int>{3, 7} << -2 << -1;
}

void TestHvSourceDevice::operationModeFallback()
{
    QFETCH(QList<int>, offered);
    QFETCH(int, selectedBefore);
    QFETCH(int, expected);
    QList<QJsonObject> modes;
    for (int mode : offered)
        modes << peerMode(mode, "S", 1, 1000, 30000, "00:01:00", "02:00:00");
    SourceFixture fixture(scenarioWithModes(modes));
    QVERIFY(fixture.start());
    QVERIFY(fixture.open());
    TestHvSource* source = fixture.source;
    if (selectedBefore >= 0) {
        QVERIFY(fixture.select(OperationMode(selectedBefore)));
        // Selecting the noise mode second leaves the earlier one as last mode, for example 7,
        // which the fallback then has to find.
        QVERIFY(fixture.select(OperationModeNoise));
    } else if (selectedBefore == -2) {
        QVERIFY(fixture.select(OperationMode(offered.first())));
    }
    const int result = source->setParameterValue(
        1001, QVariant::fromValue(OperationModeInfo(OperationModeUndefined)));
    // The refused request must leave the mode in force untouched, here 3.
    if (expected < 0) {
        QCOMPARE(result, -1);
        QCOMPARE(int(modeOf(source->parameterValue(1001)).operationMode()), offered.first());
        return;
    }
    QCOMPARE(result, 0);
    QCOMPARE(int(modeOf(source->parameterValue(1001)).operationMode()), expected);
    // The name shows that the fallback stores the peer's complete description of the mode, not
    // just its number.
    QCOMPARE(modeOf(source->parameterValue(1001)).deviceModeName(), QStringLiteral("S"));
    QCOMPARE(int(modeOf(source->parameterValue(1002)).operationMode()), expected);
}

// Creates the application object before the tests run; the shared property and the event loop used
// for waiting depend on it.
QTEST_MAIN(TestHvSourceDevice)

#include "tst_hvsourcedevice.moc"
