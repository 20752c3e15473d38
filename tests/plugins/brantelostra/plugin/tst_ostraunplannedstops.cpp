// The Ostra source through the program, stopped during a DAC- withstand test, charged and
// shooting, by each fault the source peer and the LON interface peer can give, and by the
// operator: what the interface took from the program (the discharge request while the link
// still takes writes, or as soon as the link is back), how the managed device reported the stop
// (a failure for every stop the operator did not ask for) and what the operator was told (one
// error naming the cause, and what is known of the high voltage). The cases run as parts of
// their own, each a process bounded by CTest's time.

#include "ostraprogram.h"

#include "../../../core/coretestsupport.h"
#include "../../../data/containertestsupport.h"
#include "../../../devices/cabletestsupport.h"
#include "../../branteldampex/plugin/hvstopreports.h"
#include "testshard.h"

#include "core/corecontext.h"
#include "db/databasemanager.h"

#include <QApplication>
#include <QtTest>

using namespace OstraProgram;

namespace {

// The name the source reports its unplanned stops with.
const QString SourceName = QStringLiteral("Brantel OSTRA / Brantel Mivex");

enum Action
{
    // The peer's control lines of the case.
    PeerFault,
    // The operator ends the measurement.
    OperatorStop,
};

enum SwitchOff
{
    // The discharge request reached the interface before any end of the link.
    SentAtOnce,
    // The link is gone: the discharge request reached the interface once the link was back.
    SentAtReconnect,
    // The source left its high voltage by itself: nothing prepares or shoots again.
    NotNeeded,
};

struct Case
{
    QJsonObject source;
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

class TestOstraUnplannedStops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stopDuringATest_data();
    void stopDuringATest();
};

void TestOstraUnplannedStops::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
    QVERIFY(CoreContext::instance()->databaseManager()->init());
}

void TestOstraUnplannedStops::stopDuringATest_data()
{
    const QJsonObject kept{{QStringLiteral("keep_state"), true}};
    QTest::addColumn<Case>("c");
    // Records of the source at transaction 0: error type, error code, event detail, user
    // message (event xe_error).
    const QList<QPair<const char*, Case>> cases{
        {"safety circuit opens",
         {{},
          {QStringLiteral("src record 0 0 2 0")},
          PeerFault,
          false,
          UnplannedStopCause::SafetyCircuitOpen,
          QStringLiteral("Disabled by Interlock Key"),
          false,
          true,
          SentAtOnce}},
        {"source error",
         {{},
          {QStringLiteral("src record 2 71 0 0")},
          PeerFault,
          false,
          UnplannedStopCause::SourceError,
          QStringLiteral("Watchdog failed"),
          false,
          true,
          SentAtOnce}},
        {"source fatal error",
         {{},
          {QStringLiteral("src record 4 71 0 0")},
          PeerFault,
          false,
          UnplannedStopCause::SourceError,
          QStringLiteral("Watchdog failed"),
          false,
          true,
          SentAtOnce}},
        {"whole LON interface silent",
         {{},
          {QStringLiteral("silent")},
          PeerFault,
          false,
          UnplannedStopCause::NoAnswer,
          QStringLiteral("3 s"),
          false,
          true,
          SentAtOnce}},
        {"link dropped",
         {kept,
          {QStringLiteral("close")},
          PeerFault,
          false,
          UnplannedStopCause::LinkLost,
          QString(),
          true,
          false,
          SentAtReconnect}},
        {"source switches HV off by itself",
         {{},
          {QStringLiteral("src state 15"), QStringLiteral("src state 5 20")},
          PeerFault,
          false,
          UnplannedStopCause::HvDroppedBySource,
          QString(),
          false,
          true,
          NotNeeded}},
        {"operator stops the measurement",
         {{}, {}, OperatorStop, true, {}, QString(), false, true, SentAtOnce}},
    };
    for (int i = 0; i < cases.size(); ++i) {
        if (TestShard::isMine(i))
            QTest::newRow(cases.at(i).first) << cases.at(i).second;
    }
}

void TestOstraUnplannedStops::stopDuringATest()
{
    QFETCH(Case, c);
    const QUuid cableId = CableTest::registerCable();
    QVERIFY(!cableId.isNull());
    Program program(c.source);
    QVERIFY(program.open(cableId, OperationModeDacNegTest));
    HvStopReports reports(program.live.devices, *program.hv, QStringLiteral("HV"), SourceName);
    program.live.controller.startCurrentMeasurement(0);
    QTRY_VERIFY_WITH_TIMEOUT(program.live.manager.state().isRunning(), Timeout);
    // Charged and shooting: the high voltage is on.
    QTRY_VERIFY_WITH_TIMEOUT(requestsFrom(program.sourcePeer).contains(XrShot), Timeout);
    const int from = program.sourcePeer.records().size();

    switch (c.action) {
    case PeerFault:
        for (const QString& line : c.faults)
            QVERIFY(program.sourcePeer.control(line));
        break;
    case OperatorStop:
        program.live.controller.cancelCurrentMeasurement();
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
    const PeerProcess& peer = program.sourcePeer;
    switch (c.switchOff) {
    case SentAtOnce: {
        QTRY_VERIFY_WITH_TIMEOUT(!requestsWritten(peer, XrHvdis, from).isEmpty(), Timeout);
        const int hvOff = requestsWritten(peer, XrHvdis, from).first();
        const int closed = firstOf(peer, QStringLiteral("disconnected"), from);
        QVERIFY2(closed < 0 || hvOff < closed,
                 qPrintable(QStringLiteral("%1 %2").arg(hvOff).arg(closed)));
        break;
    }
    case SentAtReconnect: {
        QTRY_VERIFY_WITH_TIMEOUT(firstOf(peer, QStringLiteral("connected"), from) >= 0, Timeout);
        const int back = firstOf(peer, QStringLiteral("connected"), from);
        // Nothing could be written while the link was gone; the source still held its HV.
        QVERIFY(requestsWritten(peer, XrHvdis, from).isEmpty() ||
                requestsWritten(peer, XrHvdis, from).first() > back);
        QTRY_VERIFY_WITH_TIMEOUT(!requestsWritten(peer, XrHvdis, back).isEmpty(), 2 * Timeout);
        // Switched off, the source is initialised again and the device open.
        QTRY_COMPARE_WITH_TIMEOUT(lastSourceState(peer), StSetpar, Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(program.hv->testState(ManagedDevice::Opened), 2 * Timeout);
        break;
    }
    case NotNeeded:
        QVERIFY(requestsWritten(peer, XrPrep, from).isEmpty());
        QVERIFY(requestsWritten(peer, XrShot, from).isEmpty());
        QCOMPARE(lastSourceState(peer), StSetpar);
        break;
    }
    QStringList layoutErrors;
    for (const QJsonObject& record : peer.records()) {
        if (record.value(QStringLiteral("kind")).toString() == QLatin1String("error"))
            layoutErrors << record.value(QStringLiteral("error")).toString();
    }
    QVERIFY2(layoutErrors.isEmpty(), qPrintable(layoutErrors.join(QLatin1Char('\n'))));
    program.live.controller.setMode(TaskController::Main);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestOstraUnplannedStops)
#include "tst_ostraunplannedstops.moc"
