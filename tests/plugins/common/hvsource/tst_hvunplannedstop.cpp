// A test that ends without the operator asking for it, on the device base against the generic
// HV source peer: the source's switch-off goes out while the link still takes it, the stop is
// one failure, and the operator is told once, with the cause and what is known of the high
// voltage. The operator's own stop stays a normal stop.

#include "hvsourcefixture.h"

#include "core/corecontext.h"

#include <QApplication>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

using Source = HvSourcesBase;

QString switchedOff(const QString& reason)
{
    return QStringLiteral("Test stopped, %1. High voltage switched off.").arg(reason);
}

// Where in the peer's record of the first connection the first switch-off is and where the
// program closed the connection; -1 for none.
struct Order
{
    int stopTest = -1;
    int closed = -1;
};

// How the link ends: it stays, the program closes it, or the peer drops it.
enum Link
{
    LinkStays,
    ProgramCloses,
    PeerDrops,
};

Order order(const PeerProcess& peer)
{
    Order found;
    const QList<QJsonObject> records = peer.records();
    for (int i = 0; i < records.size(); ++i) {
        const QJsonObject& entry = records.at(i);
        if (entry.value("conn").toInt() != 1)
            continue;
        if (found.stopTest < 0 &&
            entry.value("line").toObject().value("op").toString() == QLatin1String("stopTest"))
            found.stopTest = i;
        // The program closes with a request the peer follows, or by ending the connection.
        const bool closing =
            entry.value("event").toString() == QLatin1String("closed") ||
            entry.value("line").toObject().value("op").toString() == QLatin1String("close");
        if (found.closed < 0 && closing)
            found.closed = i;
    }
    return found;
}

} // namespace

class TestHvUnplannedStop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void init() { qApp->setProperty("MaxVoltages", QVariant()); }
    void stops_data();
    void stops();
    void aCircuitOpenDuringTheSetUpStopsTheTestWhenTheHighVoltageComesOn();
    void texts_data();
    void texts();
};

void TestHvUnplannedStop::stops_data()
{
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<bool>("operatorStops");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("errors");
    // The switch-off reaches the source (before the program closes the link, where it does).
    QTest::addColumn<bool>("switchOffArrives");
    QTest::addColumn<int>("link");

    QTest::newRow("safety circuit opens")
        << QStringList{"safety 1 Door open"} << false << -1
        << QStringList{switchedOff("safety circuit open: Door open")} << true << int(LinkStays);
    QTest::newRow("error of the source")
        << QStringList{R"(send {"message":"Overcurrent.","error":true})"} << false << -1
        << QStringList{switchedOff("error of the source: Overcurrent")} << true << int(LinkStays);
    QTest::newRow("source falls silent")
        << QStringList{"silent on"} << false << -1 << QStringList{switchedOff("no answer for 3 s")}
        << true << int(ProgramCloses);
    QTest::newRow("link dropped")
        << QStringList{"drop"} << false << -1
        << QStringList{"Test stopped, connection lost. The high voltage state is unknown: check "
                       "the source. It is switched off as soon as the connection is back."}
        << false << int(PeerDrops);
    QTest::newRow("source drops the high voltage by itself")
        << QStringList{"state 11", "state 3"} << false << -1
        << QStringList{switchedOff("the source switched the high voltage off by itself")} << true
        << int(LinkStays);
    QTest::newRow("the operator's stop")
        << QStringList() << true << 0 << QStringList() << true << int(LinkStays);
}

void TestHvUnplannedStop::stops()
{
    QFETCH(QStringList, controls);
    QFETCH(bool, operatorStops);
    QFETCH(int, status);
    QFETCH(QStringList, errors);
    QFETCH(bool, switchOffArrives);
    QFETCH(int, link);

    SourceFixture fixture(QJsonObject{{"step_ms", 40}});
    QVERIFY(fixture.start());
    QVERIFY(fixture.open());
    TestHvSource* source = fixture.source;
    QVERIFY(fixture.select(OperationModeSinus));
    fixture.prepareStart(9000.0);
    QSignalSpy stopped(source, qOverload<int>(&AbstractDevice::stopped));
    QSignalSpy notices(source, &AbstractDevice::notification);
    source->start();
    QVERIFY(QTest::qWaitFor([&] { return source->currentStatusFlags().testFlag(StatusHv); },
                            SourceFixture::Timeout));
    QVERIFY(QTest::qWaitFor([&] { return source->isReady(); }, SourceFixture::Timeout));
    notices.clear();

    for (const QString& line : controls)
        QVERIFY(fixture.peer.control(line));
    if (operatorStops)
        source->stop(false);

    QVERIFY(stopped.wait(SourceFixture::Timeout) || !stopped.isEmpty());
    if (switchOffArrives)
        QVERIFY(fixture.waitForRequest(QStringLiteral("stopTest")));
    if (link == ProgramCloses)
        QVERIFY(QTest::qWaitFor([&] { return order(fixture.peer).closed >= 0; },
                                SourceFixture::Timeout));
    if (link != LinkStays)
        QVERIFY(QTest::qWaitFor([&] { return source->openState() == 0; }, SourceFixture::Timeout));
    else
        QVERIFY(QTest::qWaitFor([&] { return !source->currentStatusFlags().testFlag(StatusHv); },
                                SourceFixture::Timeout));
    QVERIFY(fixture.settle());

    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().first().toInt(), status);
    QStringList shownErrors;
    QStringList shownWarnings;
    for (const QList<QVariant>& call : notices) {
        const int type = int(call.at(0).value<StatusType>());
        if (type == StatusError)
            shownErrors << call.at(1).toString();
        else if (type == StatusWarning)
            shownWarnings << call.at(1).toString();
    }
    QCOMPARE(shownErrors, errors);
    // The cause is told once, in the stop's report.
    QCOMPARE(shownWarnings, QStringList());
    const Order seen = order(fixture.peer);
    QCOMPARE(seen.stopTest >= 0, switchOffArrives);
    if (switchOffArrives && seen.closed >= 0)
        QVERIFY2(seen.stopTest < seen.closed, "the link closed before the switch-off went out");
    QCOMPARE(seen.closed >= 0, link == ProgramCloses);
}

// A circuit that opens while the test is set up is a warning (the source refuses such a start
// itself); should the source switch its high voltage on all the same, the test stops then.
void TestHvUnplannedStop::aCircuitOpenDuringTheSetUpStopsTheTestWhenTheHighVoltageComesOn()
{
    // The source's walk to high voltage waits before it switches on, until told to go on.
    SourceFixture fixture(QJsonObject{{"step_ms", 40}, {"hold_before", 6}});
    QVERIFY(fixture.start());
    QVERIFY(fixture.open());
    TestHvSource* source = fixture.source;
    QVERIFY(fixture.select(OperationModeSinus));
    fixture.prepareStart(9000.0);
    QSignalSpy stopped(source, qOverload<int>(&AbstractDevice::stopped));
    QSignalSpy notices(source, &AbstractDevice::notification);
    source->start();
    QVERIFY(
        QTest::qWaitFor([&] { return source->currentStatusFlags().testFlag(StatusHvRequested); },
                        SourceFixture::Timeout));
    QVERIFY(fixture.peer.control(QStringLiteral("safety 1 Door open")));
    // The warning is out before the high voltage comes on.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::any_of(notices.cbegin(), notices.cend(), [](const QList<QVariant>& call) {
                return call.at(1).toString() == QLatin1String("Door open");
            });
        },
        SourceFixture::Timeout));
    QVERIFY(stopped.isEmpty());
    QVERIFY(fixture.peer.control(QStringLiteral("go")));
    QVERIFY(stopped.wait(SourceFixture::Timeout) || !stopped.isEmpty());
    QVERIFY(fixture.waitForRequest(QStringLiteral("stopTest")));
    QVERIFY(QTest::qWaitFor([&] { return !source->currentStatusFlags().testFlag(StatusHv); },
                            SourceFixture::Timeout));
    QVERIFY(fixture.settle());
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().first().toInt(), -1);
    QStringList shown;
    for (const QList<QVariant>& call : notices) {
        const int type = int(call.at(0).value<StatusType>());
        if (type == StatusError || type == StatusWarning)
            shown << QStringLiteral("%1|%2").arg(type).arg(call.at(1).toString());
    }
    QCOMPARE(shown, (QStringList{QStringLiteral("%1|Door open").arg(int(StatusWarning)),
                                 QStringLiteral("%1|%2")
                                     .arg(int(StatusError))
                                     .arg(switchedOff("safety circuit open: Door open"))}));
}

// The operator's text names the cause with the source's own words and what is known of the
// high voltage; with a source name it begins with it.
void TestHvUnplannedStop::texts_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("off");
    QTest::addColumn<QString>("text");
    const QString unknown = QStringLiteral("The high voltage state is unknown: check the source. "
                                           "It is switched off as soon as the connection is back.");
    QTest::newRow("circuit with its reason")
        << QString() << int(UnplannedStopCause::SafetyCircuitOpen) << "Door open (code D3)" << true
        << "Test stopped, safety circuit open: Door open (code D3). High voltage switched off.";
    QTest::newRow("source text ending its sentence")
        << "Verrun" << int(UnplannedStopCause::SourceError) << " Earth clamp missing. " << true
        << "Verrun: test stopped, error of the source: Earth clamp missing. High voltage "
           "switched off.";
    QTest::newRow("silent for a time")
        << QString() << int(UnplannedStopCause::NoAnswer) << "3 s" << true
        << "Test stopped, no answer for 3 s. High voltage switched off.";
    QTest::newRow("silent") << QString() << int(UnplannedStopCause::NoAnswer) << QString() << false
                            << "Test stopped, no answer from the source. " + unknown;
    QTest::newRow("link error") << QString() << int(UnplannedStopCause::LinkLost)
                                << "Network socket error (1)" << false
                                << "Test stopped, connection lost (Network socket error (1)). " +
                                       unknown;
    QTest::newRow("end of unknown cause")
        << QString() << int(UnplannedStopCause::UnknownEnd) << QString() << true
        << "Test stopped, cause unknown. High voltage switched off.";
}

void TestHvUnplannedStop::texts()
{
    QFETCH(QString, source);
    QFETCH(int, cause);
    QFETCH(QString, detail);
    QFETCH(bool, off);
    QTEST(unplannedStopText(source, UnplannedStop{UnplannedStopCause(cause), detail, off}), "text");
}

QTEST_MAIN(TestHvUnplannedStop)
#include "tst_hvunplannedstop.moc"
