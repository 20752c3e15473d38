// A test on the van that ends without the operator asking for it, on the device object with its
// protocol thread against the van peer, the faults given through the peer's control lines while
// the test runs: what the van received (its HV off before the program closed the link, or at the
// reconnect), how the stop was reported (one failure) and what the operator was shown (one error
// naming the cause and what is known of the high voltage). The operator's own stop and the van's
// planned end of a timed test stay normal stops.

#include "vandevice.h"

#include "../../core/coretestsupport.h"
#include "core/corecontext.h"

#include <QCoreApplication>
#include <QtTest>

using namespace VanDevice;

namespace {

const QString StateUnknown =
    QStringLiteral("The high voltage state is unknown: check the source. It is switched off as "
                   "soon as the connection is back.");

QString switchedOff(const QString& reason)
{
    return QStringLiteral("Test stopped, %1. High voltage switched off.").arg(reason);
}

// Where the van's HV off must be: nowhere, on the link of the test (the program closing it
// only afterwards, if at all), or on the next link, when the program reconnects.
enum HvOff
{
    NoHvOff,
    OnTheLink,
    AtTheReconnect,
};

// The record's index of the first "do HvOff" of the connection at or after the index, and of
// the connection's close; -1 for none.
int indexOf(const QList<QJsonObject>& records, int connection, int from, bool closed)
{
    for (int i = from; i < records.size(); ++i) {
        const QJsonObject& entry = records.at(i);
        if (entry.value("conn").toInt() != connection)
            continue;
        if (closed ? entry.value("event").toString() == QLatin1String("closed")
                   : entry.value("doc").toObject().contains(QLatin1String("do HvOff")))
            return i;
    }
    return -1;
}

QStringList shown(const QSignalSpy& notices, int status)
{
    return texts(notices, status);
}

} // namespace

class TestVerrunJsonFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        QLocale::setDefault(QLocale::c());
    }

    void endsOfATest_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QTime>("duration");
        QTest::addColumn<QStringList>("controls");
        QTest::addColumn<QString>("operatorAction");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("hvOff");

        QTest::newRow("safety circuit opens")
            << QJsonObject() << QTime()
            << QStringList{R"(safety [{"ID":"Door","Message":"Door open","Code":"D3"}])"}
            << QString() << -1
            << QStringList{switchedOff("safety circuit open: Door open (code D3)")}
            << int(OnTheLink);
        QTest::newRow("error of the van")
            << QJsonObject() << QTime()
            << QStringList{R"(error {"Identifier":"E9","Message":"Earth clamp missing"})"}
            << QString() << -1
            << QStringList{switchedOff("error of the source: Earth clamp missing")}
            << int(OnTheLink);
        QTest::newRow("van falls silent")
            << QJsonObject() << QTime() << QStringList{"silent on"} << QString() << -1
            << QStringList{switchedOff("no answer for 3 s")} << int(OnTheLink);
        QTest::newRow("link dropped, the van keeps its test")
            << QJsonObject{{"hv_without_client", true}} << QTime() << QStringList{"drop"}
            << QString() << -1
            << QStringList{"Test stopped, connection lost (Network socket error (1 The remote host "
                           "closed the connection)). " +
                           StateUnknown}
            << int(AtTheReconnect);
        QTest::newRow("framed link dropped, the van keeps its test")
            << QJsonObject{{"hv_without_client", true}, {"transport", "framed"}} << QTime()
            << QStringList{"drop"} << QString() << -1
            << QStringList{"Test stopped, connection lost (Network socket error (11 Unexpected "
                           "Close)). " +
                           StateUnknown}
            << int(AtTheReconnect);
        QTest::newRow("van switches the high voltage off by itself")
            << QJsonObject() << QTime() << QStringList{"end"} << QString() << -1
            << QStringList{switchedOff("the source switched the high voltage off by itself")}
            << int(OnTheLink);
        QTest::newRow("van ends the test by a fault and says why")
            << QJsonObject() << QTime()
            << QStringList{"end", R"(result {"Success":false,"Message":"Overcurrent"})"}
            << QString() << -1 << QStringList{switchedOff("error of the source: Overcurrent")}
            << int(OnTheLink);
        // Not an error, as the van says: its own user stopped the test there.
        QTest::newRow("van's user stops the test at the van")
            << QJsonObject() << QTime()
            << QStringList{"end",
                           R"(result {"Success":false,"Message":"Test stopped by user at the van"})"}
            << QString() << 0 << QStringList() << int(NoHvOff);
        QTest::newRow("the operator's stop") << QJsonObject() << QTime() << QStringList() << "stop"
                                             << 0 << QStringList() << int(OnTheLink);
        // The operator's close of the van during a test cuts the test off after its HV off.
        QTest::newRow("the operator closes the van during a test")
            << QJsonObject() << QTime() << QStringList() << "close" << -1
            << QStringList{"Test stopped, cause unknown: the connection was closed during the "
                           "test. High voltage switched off."}
            << int(OnTheLink);
        QTest::newRow("the van ends a timed test when its time is up")
            << QJsonObject{{"time_factor", 60}} << QTime(0, 2) << QStringList() << QString() << 0
            << QStringList() << int(NoHvOff);
    }

    void endsOfATest()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QTime, duration);
        QFETCH(QStringList, controls);
        QFETCH(QString, operatorAction);
        QFETCH(int, status);
        QFETCH(QStringList, errors);
        QFETCH(int, hvOff);

        const bool timed = duration.isValid();
        // The van's measured values at the pace its channels record them.
        if (!extra.contains(QLatin1String("measuring_ms")))
            extra.insert(QStringLiteral("measuring_ms"), 100);
        const bool raw = extra.value(QLatin1String("transport")).toString() != "framed";
        Test test(scenario("Wavora", timed ? "CosRectTest" : "CosRect", extra),
                  mode(timed ? OperationModeCosRectTest : OperationModeCosRect, "Wavora"), raw);
        QVERIFY(test.open(20000));
        if (timed)
            test.van.device.setParameterValue(HvSourcesBase::ParamTestDuration,
                                              QVariant::fromValue(TestDuration(duration)));
        test.van.device.start();
        QTRY_VERIFY_WITH_TIMEOUT(test.van.device.currentStatusFlags().testFlag(StatusHv), Timeout);
        QTRY_VERIFY_WITH_TIMEOUT(test.van.device.isReady(), Timeout);
        test.van.notices.clear();
        const int faultAt = test.van.peer.records().size();

        for (const QString& line : controls)
            QVERIFY(test.van.control(line));
        if (operatorAction == QLatin1String("stop"))
            test.van.device.stop(false);
        else if (operatorAction == QLatin1String("close"))
            test.van.device.close();

        QVERIFY(waitFor([&] { return !test.stopped.isEmpty(); }, 30000));
        if (hvOff == OnTheLink)
            QVERIFY(
                waitFor([&] { return indexOf(test.van.peer.records(), 1, faultAt, false) >= 0; }));
        QVERIFY(settle(test.van.device));

        QCOMPARE(test.stops(), QList<int>{status});
        QCOMPARE(shown(test.van.notices, StatusError), errors);
        // The cause is told once, in the stop's report: the circuit's text is no warning too.
        QCOMPARE(shown(test.van.notices, StatusWarning), QStringList());

        const QList<QJsonObject> records = test.van.peer.records();
        const int off = indexOf(records, 1, faultAt, false);
        const int closed = indexOf(records, 1, faultAt, true);
        if (hvOff == OnTheLink) {
            QVERIFY(off >= 0);
            QVERIFY2(closed < 0 || closed > off, "the link closed before the van's HV off");
        } else {
            QCOMPARE(off, -1);
        }
        if (hvOff != AtTheReconnect)
            return;

        // The van holds its test without the program; it is switched off as soon as the link is
        // back, and the open completes once it is ready again.
        QVERIFY(waitFor([&] { return test.van.device.openState() == 0; }));
        test.van.notices.clear();
        test.van.device.advanceClock(8000);
        test.van.device.open();
        QVERIFY(waitFor([&] { return indexOf(test.van.peer.records(), 2, 0, false) >= 0; }));
        QVERIFY(waitFor([&] { return test.van.device.openState() == 2; }));
        QTRY_VERIFY_WITH_TIMEOUT(
            shown(test.van.notices, StatusWarning)
                .contains("The HV source was still active when the connection was made; it is "
                          "being switched off."),
            Timeout);
        QVERIFY(settle(test.van.device));
        QCOMPARE(test.stops(), QList<int>{status});
        QCOMPARE(shown(test.van.notices, StatusError), QStringList());
    }

    // Without a test a link the van ends is no stop: the operator is told that its "Diagnosis"
    // mode ended, after the link's own error; nothing is switched off.
    void aDroppedLinkWithoutATestIsNoStop()
    {
        Van van;
        QSignalSpy stopped(&van.device, &AbstractDevice::stopped);
        QVERIFY(van.open());
        van.notices.clear();
        QVERIFY(van.control(QStringLiteral("drop")));
        QVERIFY(waitFor([&] { return van.device.openState() == 0; }));
        QVERIFY(settle(van.device));
        QCOMPARE(texts(van.notices, StatusError),
                 (QStringList{"Network socket error (1 The remote host closed the connection)",
                              "Operation mode \"Diagnosis\" terminated at Verrun."}));
        QVERIFY(stopped.isEmpty());
        QCOMPARE(count(van.peer, QStringLiteral("do HvOff")), 0);
    }
};

QTEST_MAIN(TestVerrunJsonFaults)
#include "tst_verrunjsonfaults.moc"
