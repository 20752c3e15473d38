// The Ostra protocol handler base against the source peer, through the real LON stack and the
// LON interface peer: opening and initialising with the node versions the host presets take,
// an unsupported source, a silent source, closing with the high voltage on (also while a watch
// transaction is held), a discharge the source never acknowledges, and the device's shutdown.

#include "ostrapeer.h"
#include "recordinghandler.h"

#include "brantelostra.h"
#include "protocoldefinitions.h"
#include "protocolhandler.h"

#include "core/corecontext.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using PD = ProtocolDefinitions;
using namespace OstraPeer;

namespace {

using BareAtPeer = HandlerAtPeer<BareHandler>;

} // namespace

// Each test builds its own peer, so no state passes from one test to the next. What the source
// received is read back from the peer with requestCodes, firstRequest and disconnectAfter, and
// what the handler told the program is read from the signals recorded in at.opened, at.closed,
// at.messages and at.inspect.
class OstraPeerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void opensAtTheSource_data();
    void opensAtTheSource();
    void unsupportedVersionIsRefused();
    void silentSourceTimesOut();
    void closeDischargesFirst_data();
    void closeDischargesFirst();
    void unacknowledgedDischargeEndsAtTheBound();
    void deviceShutdownDischargesFirst();
};

void OstraPeerTest::opensAtTheSource_data()
{
    QTest::addColumn<int>("node20");
    QTest::addColumn<bool>("withoutNode19");
    QTest::addColumn<bool>("connects");
    // The accepted versions are not a plain lower bound. 0x22B connects and 0x22A, one below it,
    // does not, but 0x231 is refused as well although it lies between the accepted 0x22B and
    // 0x303.
    QTest::newRow("node 20 at 0x22B") << 0x22B << false << true;
    QTest::newRow("node 20 at 0x303") << 0x303 << false << true;
    // A missing node 19 does not stop the start-up as long as node 20 has an accepted version.
    QTest::newRow("node 19 absent") << 0x22B << true << true;
    QTest::newRow("node 20 at 0x22A") << 0x22A << false << false;
    QTest::newRow("node 20 at 0x231") << 0x231 << false << false;
}

void OstraPeerTest::opensAtTheSource()
{
    QFETCH(int, node20);
    QFETCH(bool, withoutNode19);
    QFETCH(bool, connects);
    BareAtPeer at({{"version", QJsonArray{2, 50}},
                   {"svar", 0x02},
                   {"sopt", PD::i_pdmc},
                   {"kvlim", 35},
                   {"node20_version", node20},
                   {"without_node19", withoutNode19}});
    QVERIFY(at.start());
    if (!connects) {
        // The start-up fails in the stack: the operator hears of it, the source is never asked.
        QVERIFY(QTest::qWaitFor([&] { return !at.closed.isEmpty(); }, ConnectTimeout));
        const QStringList errors = texts(at.inspect, InspectEventOstraSocketError);
        QVERIFY2(!errors.isEmpty() && errors.first().contains("InvalidSystemError"),
                 qPrintable(errors.join('|')));
        QVERIFY(messages(at.messages, StatusError).contains("Connection problem"));
        QVERIFY(at.opened.isEmpty());
        QCOMPARE(at.handler.connectionState(), int(AbstractProtocolHandler::Closed));
        QVERIFY(requestCodes(at.peer).isEmpty());
        return;
    }
    QVERIFY(QTest::qWaitFor([&] { return !at.opened.isEmpty(); }, ConnectTimeout));
    QCOMPARE(at.handler.connectionState(), int(AbstractProtocolHandler::Opened));
    // Just the first three requests are compared, because their order is the point here and more
    // may follow them.
    QCOMPARE(requestCodes(at.peer).mid(0, 3), (QList<int>{PD::xr_poll, PD::xr_clear, PD::xr_init}));
    const auto data = at.opened.first().at(0).value<OstraOpenedEventData>();
    QCOMPARE(data.version(), qMakePair(2, 50));
    QList<int> modes;
    for (const OperationModeInfo& info : data.operationModes())
        modes << int(info.operationMode());
    // The list comparison checks the order of the modes as well as their presence, so a reordered
    // list fails here too.
    QCOMPARE(modes, (QList<int>{2, 5, 1, 9, 0, 8}));
    // The upper end follows the peer's kvlim, 35 kV giving 35000 V. The same limit of 3000 V to
    // 35000 V decides how targets are clamped in the protocol handler's tests.
    QCOMPARE(data.voltageRange(), qMakePair(3000.0, 35000.0));
    QCOMPARE(data.currentRange(), qMakePair(0.0, 0.007));
    QCOMPARE(data.timeRange(), qMakePair(QTime(0, 1), QTime(1, 30)));
    QVERIFY(layoutErrors(at.peer).isEmpty());

    // Without high voltage the close asks for nothing but the quit and ends normally.
    at.handler.close();
    QVERIFY(QTest::qWaitFor([&] { return !at.closed.isEmpty(); }, Timeout));
    // The argument of closed tells whether the end was unexpected. It is false for a close the
    // program asked for and true when the link drops by itself.
    QCOMPARE(at.closed.first().at(0).toBool(), false);
    QVERIFY(requestCodes(at.peer).contains(PD::xr_quit));
}

void OstraPeerTest::unsupportedVersionIsRefused()
{
    BareAtPeer at({{"version", QJsonArray{2, 44}}});
    QVERIFY(at.start());
    QVERIFY(QTest::qWaitFor([&] { return !at.closed.isEmpty(); }, ConnectTimeout));
    QCOMPARE(messages(at.messages, StatusError),
             QStringList{QStringLiteral("Device version 2.44 not supported!")});
    QCOMPARE(at.closed.first().at(0).toBool(), false);
    QVERIFY(at.opened.isEmpty());
    // The refusal comes after the initialisation request went out, not before it, so a source with
    // the wrong version has still received xr_init.
    QVERIFY(requestCodes(at.peer).contains(PD::xr_init));
}

void OstraPeerTest::silentSourceTimesOut()
{
    // The watch period is set to 300 ms because the tolerance in the timing check below depends on
    // it.
    BareAtPeer at({{"watch_ms", 300}});
    QVERIFY(at.open());
    QElapsedTimer silence;
    QVERIFY(at.peer.control(QStringLiteral("src watch off")));
    silence.start();
    QVERIFY(QTest::qWaitFor([&] { return !at.closed.isEmpty(); }, Timeout));
    // The last watch came at most one period before the silence began.
    QVERIFY2(silence.elapsed() > 3000 - 300, qPrintable(QString::number(silence.elapsed())));
    QVERIFY(texts(at.inspect, InspectEventOstraLonTrace).contains("ActivityTimeout"));
    QCOMPARE(at.closed.first().at(0).toBool(), false);
}

void OstraPeerTest::closeDischargesFirst_data()
{
    QTest::addColumn<QJsonObject>("answers");
    QTest::newRow("watches answered at once") << QJsonObject();
    // The key is the request number as a string. Holding the answer for 1500 ms keeps the watch
    // transaction open when close() is called, so the discharge has to cope with a transaction in
    // flight.
    QTest::newRow("watches answered after 1500 ms")
        << QJsonObject{{QString::number(PD::xr_watch), "late 1500"}};
}

void OstraPeerTest::closeDischargesFirst()
{
    QFETCH(QJsonObject, answers);
    BareAtPeer at({{"answers", answers}});
    QVERIFY(at.open());
    QVERIFY(at.hvOn());
    // With the source at high voltage the handler watches it; close while a watch is out.
    QVERIFY(QTest::qWaitFor([&] { return requestCodes(at.peer).contains(PD::xr_watch); }, Timeout));
    at.handler.close();
    QVERIFY(QTest::qWaitFor([&] { return !at.closed.isEmpty(); }, Timeout));
    // The handler can report the close before the peer has noted the disconnect, so the peer's
    // side is awaited separately before its entries are compared.
    QVERIFY(QTest::qWaitFor([&] { return disconnectAfter(at.peer, 0) >= 0; }, Timeout));
    const int hvdis = firstRequest(at.peer, PD::xr_hvdis);
    const int quit = firstRequest(at.peer, PD::xr_quit);
    QVERIFY2(hvdis >= 0, qPrintable(QString::number(hvdis)));
    // Both values are positions in the peer's entries, so a larger one means later. The link must
    // go down after the discharge request, not before it.
    QVERIFY(disconnectAfter(at.peer, hvdis) > hvdis);
    // The quit is only taken in st_setpar: it is dropped when the source is still discharging.
    QVERIFY2(quit == -1 || quit > hvdis, qPrintable(QStringLiteral("%1 %2").arg(hvdis).arg(quit)));
    QCOMPARE(at.closed.first().at(0).toBool(), false);
    QVERIFY(messages(at.messages, StatusError).isEmpty());
    QVERIFY(layoutErrors(at.peer).isEmpty());
}

void OstraPeerTest::unacknowledgedDischargeEndsAtTheBound()
{
    // The peer takes the discharge request and leaves it without an answer, so the close can end
    // by nothing but the handler's own time limit.
    BareAtPeer at({{"answers", QJsonObject{{QString::number(PD::xr_hvdis), "none"}}}});
    QVERIFY(at.open());
    QVERIFY(at.hvOn());
    QElapsedTimer closing;
    closing.start();
    at.handler.close();
    // The wait is the discharge bound plus the usual timeout, since a close that ends at the bound
    // must not fail the wait itself.
    QVERIFY(QTest::qWaitFor([&] { return !at.closed.isEmpty(); },
                            AbstractProtocolHandler::dischargeBoundMs + Timeout));
    const qint64 took = closing.elapsed();
    // An earlier end would mean the handler gave up on the discharge before its bound had passed.
    QVERIFY2(took >= AbstractProtocolHandler::dischargeBoundMs, qPrintable(QString::number(took)));
    QVERIFY(firstRequest(at.peer, PD::xr_hvdis) >= 0);
    // No quit may follow an unconfirmed discharge. firstRequest gives -1 when the request is not
    // among the entries.
    QCOMPARE(firstRequest(at.peer, PD::xr_quit), -1);
    QVERIFY(texts(at.inspect, InspectEventOstraLonTrace).contains("DischargeNotConfirmed"));
    QCOMPARE(
        messages(at.messages, StatusError),
        QStringList{QStringLiteral("The HV source did not acknowledge the discharge request.")});
}

void OstraPeerTest::deviceShutdownDischargesFirst()
{
    // This test runs a whole device instead of a bare handler, so the peer is started by hand and
    // its port is passed on to the link.
    PeerProcess peer(Script, scenario({}), 90);
    QVERIFY(peer.start());
    BrantelOstra device;
    const quint16 port = peer.port();
    // The factory must be in place before the device is initialised and opened, so that the
    // handler it uses links to the peer. The port is captured by value, so the function does not
    // refer back to this scope.
    device.setHandlerFactory([port] {
        auto* handler = new ProtocolHandler;
        handler->setLinkFactory(linksTo(port));
        return handler;
    });
    device.setSettings({{QStringLiteral("LonConnectionString"), QStringLiteral("127.0.0.1")},
                        {QStringLiteral("LonInterface"), 3}});
    QVERIFY(device.initialize());
    device.open();
    QVERIFY(QTest::qWaitFor([&] { return device.openState() == BrantelOstra::StateOpened; },
                            ConnectTimeout));
    // The source is put at high voltage from its own side, without a test prepared by the device.
    // The shutdown must discharge it all the same.
    QVERIFY(peer.control(QStringLiteral("src hv-on")));
    // The handler watches a source at high voltage: once a watch is out, it knows of it.
    QVERIFY(QTest::qWaitFor([&] { return requestCodes(peer).contains(PD::xr_watch); }, Timeout));
    QElapsedTimer shutdown;
    shutdown.start();
    // The clock starts just before the call and is read just after it, so the bound applies to the
    // time shutdown() blocks its caller.
    QVERIFY(device.shutdown());
    QVERIFY(shutdown.elapsed() < BrantelOstra::shutdownBoundMs);
    const int hvdis = firstRequest(peer, PD::xr_hvdis);
    QVERIFY(hvdis >= 0);
    // The discharge is already among the entries when shutdown() returns, but the peer may note
    // the disconnect a little later, hence the wait.
    QVERIFY(QTest::qWaitFor([&] { return disconnectAfter(peer, hvdis) > hvdis; }, Timeout));
    const int quit = firstRequest(peer, PD::xr_quit);
    QVERIFY(quit == -1 || quit > hvdis);
}

QTEST_GUILESS_MAIN(OstraPeerTest)
#include "tst_ostrapeer.moc"
