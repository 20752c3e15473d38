// The damped-AC source through the program, stopped during a test (a charge, or the wait for HV
// to be switched on) by each fault the controller peer and the LON interface peer can give, and
// by the operator: what the interface took from the program (the switch-off while the link still
// takes writes, or as soon as the link is back), how the managed device reported the stop (a
// failure for every stop the operator did not ask for) and what the operator was told (one
// error naming the cause, and what is known of the high voltage). The cases run as parts of
// their own, each a process bounded by CTest's time.

#include "dampexprogram.h"
#include "hvstopreports.h"

#include "../../../core/coretestsupport.h"
#include "../../../data/containertestsupport.h"
#include "../../../devices/cabletestsupport.h"
#include "testshard.h"

#include "core/corecontext.h"
#include "db/databasemanager.h"

#include <QApplication>
#include <QtTest>

using namespace DampexProgram;

namespace {

// The name the source reports its unplanned stops with.
const QString SourceName = QStringLiteral("Brantel Dampex");
// The controller state of a controller ready for HV to be switched on.
constexpr int HvReady = 10;

enum Action
{
    // The peer's control lines of the case.
    PeerFault,
    // The operator ends the measurement.
    OperatorStop,
    // The operator switches the high voltage off (the control panel's HV off).
    OperatorHvOff,
};

enum SwitchOff
{
    // The switch-off reached the interface before any end of the link.
    SentAtOnce,
    // The link is gone: the switch-off reached the interface once the link was back.
    SentAtReconnect,
    // The controller left its high voltage by itself: nothing starts a charge again.
    NotNeeded,
};

struct Case
{
    QJsonObject controller;
    // The fault comes while the controller waits for HV to be switched on at the source, not
    // during the charge.
    bool hvAwaited;
    QStringList faults;
    Action action;
    bool normal;
    UnplannedStopCause cause;
    // Empty for a stop without detail; any detail when anyDetail is set.
    QString detail;
    bool anyDetail;
    bool switchedOff;
    SwitchOff switchOff;
};

} // namespace

Q_DECLARE_METATYPE(Case)

class TestDampexUnplannedStops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stopDuringATest_data();
    void stopDuringATest();
};

void TestDampexUnplannedStops::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
    QVERIFY(CoreContext::instance()->databaseManager()->init());
}

void TestDampexUnplannedStops::stopDuringATest_data()
{
    // A charge lasts a minute: the faults come while the source holds high voltage.
    const QJsonObject charging{{QStringLiteral("charge_ms"), 60000}};
    QJsonObject kept = charging;
    kept.insert(QStringLiteral("keep_state"), true);
    // HV is never switched on at the source: the controller stays ready for it.
    const QJsonObject awaiting{{QStringLiteral("hv_on_ms"), QJsonValue()}};
    QTest::addColumn<Case>("c");
    const QList<QPair<const char*, Case>> cases{
        {"safety circuit opens",
         {charging,
          false,
          {QStringLiteral("ctl safety 4 0")},
          PeerFault,
          false,
          UnplannedStopCause::SafetyCircuitOpen,
          QStringLiteral("Safety circuit interrupted via interlock."),
          false,
          true,
          SentAtOnce}},
        {"safety circuit opens while HV is awaited",
         {awaiting,
          true,
          {QStringLiteral("ctl safety 5 0")},
          PeerFault,
          false,
          UnplannedStopCause::SafetyCircuitOpen,
          QStringLiteral("Safety circuit interrupted via emergency button or HV off button."),
          false,
          true,
          SentAtOnce}},
        {"controller fatal error",
         {charging,
          false,
          {QStringLiteral("ctl fatal")},
          PeerFault,
          false,
          UnplannedStopCause::SourceError,
          QStringLiteral("Error state requested by PC."),
          false,
          true,
          SentAtOnce}},
        {"controller's alive packets stop",
         {charging,
          false,
          {QStringLiteral("ctl alive off")},
          PeerFault,
          false,
          UnplannedStopCause::NoAnswer,
          QStringLiteral("5 s"),
          false,
          true,
          SentAtOnce}},
        {"whole LON interface silent",
         {charging,
          false,
          {QStringLiteral("silent")},
          PeerFault,
          false,
          UnplannedStopCause::NoAnswer,
          QStringLiteral("5 s"),
          false,
          true,
          SentAtOnce}},
        {"link dropped",
         {kept,
          false,
          {QStringLiteral("close")},
          PeerFault,
          false,
          UnplannedStopCause::LinkLost,
          QString(),
          true,
          false,
          SentAtReconnect}},
        {"controller back in mode configuration",
         {charging,
          false,
          {QStringLiteral("ctl state 6")},
          PeerFault,
          false,
          UnplannedStopCause::HvDroppedBySource,
          QString(),
          false,
          true,
          NotNeeded}},
        {"controller discharges by itself",
         {charging,
          false,
          {QStringLiteral("ctl state 17")},
          PeerFault,
          false,
          UnplannedStopCause::HvDroppedBySource,
          QString(),
          false,
          true,
          NotNeeded}},
        {"operator stops the measurement",
         {charging, false, {}, OperatorStop, true, {}, QString(), false, true, SentAtOnce}},
        {"operator switches HV off",
         {charging, false, {}, OperatorHvOff, true, {}, QString(), false, true, SentAtOnce}},
    };
    for (int i = 0; i < cases.size(); ++i) {
        if (TestShard::isMine(i))
            QTest::newRow(cases.at(i).first) << cases.at(i).second;
    }
}

void TestDampexUnplannedStops::stopDuringATest()
{
    QFETCH(Case, c);
    const QUuid cableId = CableTest::registerCable();
    QVERIFY(!cableId.isNull());
    Program program(c.controller);
    QVERIFY(program.open(cableId));
    HvStopReports reports(program.live.devices, *program.hv, QStringLiteral("HV"), SourceName);
    program.live.controller.startCurrentMeasurement(0);
    QTRY_VERIFY_WITH_TIMEOUT(program.live.manager.state().isRunning(), Timeout);
    if (c.hvAwaited) {
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QList<QJsonObject> states =
                    recordsOf(program.source, QStringLiteral("state"));
                return !states.isEmpty() &&
                       states.last().value(QStringLiteral("state")).toInt() == HvReady;
            }(),
            Timeout);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(pcCount(program.source, HvConfigReady) >= 1, Timeout);
    }
    const int from = program.source.records().size();

    switch (c.action) {
    case PeerFault:
        for (const QString& line : c.faults)
            QVERIFY(program.source.control(line));
        break;
    case OperatorStop:
        program.live.controller.cancelCurrentMeasurement();
        break;
    case OperatorHvOff:
        program.hv->deviceObject()->setParameterValue(1117, false);
        break;
    }

    // How the program took the stop: a failure unless the operator asked for it, and the
    // measurement over either way.
    QTRY_VERIFY_WITH_TIMEOUT(!reports.stops.isEmpty(), Timeout);
    QCOMPARE(reports.stops.first(), c.normal);
    QTRY_VERIFY_WITH_TIMEOUT(!program.live.manager.state().isRunning(), Timeout);

    // What the operator was told: the cause once, as an error, or nothing of a fault.
    if (c.normal) {
        QVERIFY2(reports.anyUnplannedStop().isEmpty(),
                 qPrintable(reports.anyUnplannedStop().join(QLatin1Char('\n'))));
    } else {
        const QStringList told = c.anyDetail
                                     ? reports.unplannedStops(c.cause, c.switchedOff)
                                     : reports.unplannedStops(c.cause, c.detail, c.switchedOff);
        QVERIFY2(told.size() == 1, qPrintable(reports.errors().join(QLatin1Char('\n'))));
        QCOMPARE(reports.anyUnplannedStop().size(), 1);
    }

    // What the interface took from the program.
    switch (c.switchOff) {
    case SentAtOnce: {
        QTRY_VERIFY_WITH_TIMEOUT(!eventsWritten(program.source, SwHvOff, from).isEmpty(), Timeout);
        const int hvOff = eventsWritten(program.source, SwHvOff, from).first();
        const int closed = firstOf(program.source, QStringLiteral("disconnected"), from);
        QVERIFY2(closed < 0 || hvOff < closed,
                 qPrintable(QStringLiteral("%1 %2").arg(hvOff).arg(closed)));
        break;
    }
    case SentAtReconnect: {
        QTRY_VERIFY_WITH_TIMEOUT(firstOf(program.source, QStringLiteral("connected"), from) >= 0,
                                 Timeout);
        const int back = firstOf(program.source, QStringLiteral("connected"), from);
        // Nothing could be written while the link was gone; the controller still charged.
        QVERIFY(eventsWritten(program.source, SwHvOff, from).isEmpty() ||
                eventsWritten(program.source, SwHvOff, from).first() > back);
        QTRY_VERIFY_WITH_TIMEOUT(!eventsWritten(program.source, SwHvOff, back).isEmpty(),
                                 2 * Timeout);
        // Switched off, the controller is bound again and the device open.
        QTRY_VERIFY_WITH_TIMEOUT(program.hv->testState(ManagedDevice::Opened), 2 * Timeout);
        break;
    }
    case NotNeeded:
        QVERIFY(eventsWritten(program.source, HvConfigReady, from).isEmpty());
        QVERIFY(eventsWritten(program.source, Dac, from).isEmpty());
        break;
    }
    QStringList layoutErrors;
    for (const QJsonObject& record : recordsOf(program.source, QStringLiteral("error")))
        layoutErrors << record.value(QStringLiteral("error")).toString();
    QVERIFY2(layoutErrors.isEmpty(), qPrintable(layoutErrors.join(QLatin1Char('\n'))));
    program.live.controller.setMode(TaskController::Main);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestDampexUnplannedStops)
#include "tst_dampexunplannedstops.moc"
