// The network-interface link against the interface peer over loopback, in both framings:
// start-up commands, keep-alives, orders and their tags, responses, incoming NV updates, a lost
// or silent interface and the cooperative stop.

#include "lonpeerlink.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QtTest>

#include <atomic>
#include <memory>

// Reads the link's private tags and orders. Each read holds the link's own mutex, since its thread
// changes the same data while a test looks on, and hands out a copy or a plain value.
class CNmProbe
{
public:
    static int freeTags(CNm& nm)
    {
        QMutexLocker lock(&nm.m_mutex);
        return nm.tags.size();
    }
    static QList<quint8> tagPool(CNm& nm)
    {
        QMutexLocker lock(&nm.m_mutex);
        return nm.tags;
    }
    static bool wasSent(CNm& nm, qint32 handle)
    {
        QMutexLocker lock(&nm.m_mutex);
        // value() leaves the order table as it is for an unknown handle, where the index operator
        // would insert an entry.
        return nm.ordersNiCOMM.value(quint32(handle)).sent != 0;
    }
};

namespace {

using lontest::Link;
using lontest::peerScript;

// Both nodes of a scenario sit in subnet 1. The state given here is the byte that the status tests
// look for in a response.
QJsonObject nodeSpec(int node, int state, const QString& neuronId)
{
    return QJsonObject{{"subnet", 1},   {"node", node},          {"state", state},
                       {"nv_count", 2}, {"neuron_id", neuronId}, {"program_id", "PROGID01"}};
}

// Two nodes, 1/5 in state 4 and 1/6 in state 6.
QJsonObject twoNodes(const QJsonObject& faults = {}, const QString& framing = "rni")
{
    // The states differ, 4 for node 5 and 6 for node 6, so a status answer shows which node it
    // came from.
    QJsonObject scenario{
        {"framing", framing},
        {"keepalive_ms", 500},
        {"nodes", QJsonArray{nodeSpec(5, 4, "0a0b0c0d0e05"), nodeSpec(6, 6, "0a0b0c0d0e06")}}};
    if (!faults.isEmpty())
        scenario.insert("faults", faults);
    return scenario;
}

// The system picks a free port for the listening server. The server is destroyed on return, so
// nothing listens there and a connection attempt is refused.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

// The tests count on a link of their own: its order handles run from 1 and it has 16 tags, of
// which 15 is used first.
class CNmLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void rniStartupWaitsForResetEchoAndKeepsAlive();
    void sltaStartupAndRetransmission();
    void refusedConnectionAndSecondOpen();
    void unsupportedInterfaceTypes_data();
    void unsupportedInterfaceTypes();
    void tagsAreUsedLastInFirstOut_data();
    void tagsAreUsedLastInFirstOut();
    void freeingReturnsOnlyHeldTags();
    void seventeenthOrderWaitsForATag();
    void responsesDecideRequests_data();
    void responsesDecideRequests();
    void furtherResponsesOfARequestCompleteNothingElse();
    void completionLeavesRequestPendingUntilResponse();
    void incomingUpdatesQueuedPollsNot_data();
    void incomingUpdatesQueuedPollsNot();
    void malformedFramesAreDropped_data();
    void malformedFramesAreDropped();
    void closedConnectionFailsPendingOrders();
    void silentInterfaceFailsOrderAndHoldsTag();
    void stopEndsConnectingLink();
    void stopEndsRunningLinkAndWaitingRequest();
    void builderLayouts();
};

// The peer holds the echo of the reset back until told to send it. That leaves time to see that
// the order is kept waiting and the connection is kept alive meanwhile.
void CNmLinkTest::rniStartupWaitsForResetEchoAndKeepsAlive()
{
    Link link(twoNodes(QJsonObject{{"no_reset_echo", true}}));
    QVERIFY(link.open());
    const qint32 handle = link.queryStatus(5);
    QCOMPARE(handle, 1);

    // The idle link keeps the connection alive: once on its first pass, then after 3000 ms
    // without transmission. The order waits all that time behind the unechoed reset.
    QVERIFY(link.waitForRecord([](const QJsonObject& r) { return Link::cmdIs(r, 0x50); }));
    // Looks for a keep-alive recorded after the reset. The first message can be taken as the reset
    // because no other command may go out before the echo.
    QVERIFY(link.waitForRecord(
        [&](const QJsonObject& r) {
            const QList<QJsonObject> resets = link.messages();
            return r.value("kind").toString() == "keepalive" && !resets.isEmpty() &&
                   r.value("t").toDouble() > resets.first().value("t").toDouble();
        },
        15000));
    QVERIFY(link.peer.control(QStringLiteral("echo-reset")));
    QCOMPARE(link.waitResult(handle), ResultOk);

    QStringList kinds;
    // A value of -1 means not seen yet. The only control record is the echo-reset, so its time is
    // the earliest at which a command other than 0x50 may appear.
    double resetAt = -1, echoAt = -1, lateKeepAlive = -1;
    for (const QJsonObject& record : link.peer.records()) {
        const QString kind = record.value("kind").toString();
        const double t = record.value("t").toDouble();
        if (kind == "message") {
            kinds << QString::number(record.value("cmd").toInt(), 16);
            if (record.value("cmd").toInt() == 0x50)
                resetAt = t;
            else
                QVERIFY2(echoAt >= 0 && t >= echoAt, "sent before the reset was echoed");
        } else if (kind == "keepalive") {
            kinds << "ka";
            if (resetAt >= 0 && lateKeepAlive < 0)
                lateKeepAlive = t;
        } else if (kind == "control") {
            echoAt = t;
        }
    }
    QCOMPARE(kinds.mid(0, 2), QStringList({"ka", "50"}));
    QVERIFY(kinds.contains("60"));
    // The start-up command 0x60 goes out ahead of the waiting order, sent as 0x12, although the
    // order was submitted before the echo came.
    QVERIFY(kinds.indexOf("60") < kinds.indexOf("12"));
    // The record's times are in seconds. The limit of 2.9 leaves 100 ms of slack below the 3000 ms
    // without transmission.
    QVERIFY2(lateKeepAlive - resetAt >= 2.9, qPrintable(QString::number(lateKeepAlive - resetAt)));
    QVERIFY(link.layoutErrors().isEmpty());
}

void CNmLinkTest::sltaStartupAndRetransmission()
{
    Link link(twoNodes({}, "slta"));
    QVERIFY(link.openReady());
    // The start-up is through by now, so the one frame the peer refuses is the order submitted
    // next.
    QVERIFY(link.peer.control(QStringLiteral("nak 1")));
    const qint32 handle = link.queryStatus(5);
    QCOMPARE(link.waitResult(handle), ResultOk);

    QList<int> sequence;
    QList<int> commands;
    int nakedSeq = -1;
    for (const QJsonObject& record : link.peer.records()) {
        const QString kind = record.value("kind").toString();
        if (kind == "message") {
            commands << record.value("cmd").toInt();
            sequence << record.value("seq").toInt();
        } else if (kind == "naked") {
            nakedSeq = record.value("seq").toInt();
        }
    }
    // No reset over SLTA; the refused frame comes again under the next number.
    QCOMPARE(commands, QList<int>({0x60, 0x12}));
    // Command 0x60 took number 0. The order's first try, number 1, is recorded as naked and not as
    // a message, so only its repeat under number 2 appears here.
    QCOMPARE(sequence, QList<int>({0, 2}));
    QCOMPARE(nakedSeq, 1);
    // Every frame of the interface was acknowledged.
    QVERIFY(link.waitForRecord([](const QJsonObject& r) { return r["kind"] == "ack"; }));
    QVERIFY(link.layoutErrors().isEmpty());
}

void CNmLinkTest::refusedConnectionAndSecondOpen()
{
    CNm nm;
    nm.openNetworkInterface(CNm::RemoteRNI, QStringLiteral("127.0.0.1"), closedPort());
    // The second open comes while the first is in place and has no effect: the type stays
    // RemoteRNI, and the error below comes from the closed port.
    nm.openNetworkInterface(CNm::RemoteSLTA, QStringLiteral("127.0.0.1"), 1);
    QCOMPARE(nm.getNetworkInterface(), CNm::RemoteRNI);
    nm.start();
    QTRY_COMPARE_WITH_TIMEOUT(nm.getConnectState(), CNm::LinkError, 15000);
    QCOMPARE(nm.getSocketError(), int(QAbstractSocket::ConnectionRefusedError));
    QCOMPARE(nm.getSocketErrorString(), QStringLiteral("Connection refused"));

    // Closing after a failure brings the link back to Idle and clears the error, for which -1
    // stands as none.
    nm.closeNetworkInterface();
    QTRY_COMPARE_WITH_TIMEOUT(nm.getConnectState(), CNm::Idle, 5000);
    QCOMPARE(nm.getSocketError(), -1);
}

void CNmLinkTest::unsupportedInterfaceTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("Undefined") << int(CNm::Undefined)
                               << "The network interface type Undefined is not supported";
    QTest::newRow("Local") << int(CNm::Local)
                           << "The network interface type Local is not supported";
    // LDV ends in the same error state but without a text.
    QTest::newRow("LDV") << int(CNm::LDV) << "";
}

// These types fail before any socket is involved, so the socket error stays -1 and the state and
// the text alone report the failure. Closing must still lead back to Idle.
void CNmLinkTest::unsupportedInterfaceTypes()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    // The LDV row's outcome depends on this, as the link could otherwise go on with that type.
    QVERIFY(!CNm::hasOpenLDVSupport());
    CNm nm;
    nm.openNetworkInterface(CNm::NetworkInterface(type), QStringLiteral("127.0.0.1"), 1);
    nm.start();
    QTRY_COMPARE_WITH_TIMEOUT(nm.getConnectState(), CNm::LinkError, 5000);
    QCOMPARE(nm.getSocketError(), -1);
    QCOMPARE(nm.getSocketErrorString(), text);
    nm.closeNetworkInterface();
    QTRY_COMPARE_WITH_TIMEOUT(nm.getConnectState(), CNm::Idle, 5000);
}

void CNmLinkTest::tagsAreUsedLastInFirstOut_data()
{
    QTest::addColumn<QString>("framing");
    QTest::newRow("rni") << "rni";
    QTest::newRow("slta") << "slta";
}

// Submits three orders and reads from the peer's record which tag each of them went out under.
void CNmLinkTest::tagsAreUsedLastInFirstOut()
{
    QFETCH(QString, framing);
    Link link(twoNodes({}, framing));
    QVERIFY(link.openReady());
    // The first order goes unanswered and keeps its tag; the second, acknowledged, is ended by
    // its completion, which gives its tag back, and that tag is the next one used.
    QVERIFY(link.peer.control(QStringLiteral("drop 1")));
    const qint32 first = link.queryStatus(5);
    // The second order is submitted only when the first is on record, so the first is sure to have
    // its tag.
    QVERIFY(link.waitForRecord([](const QJsonObject& r) { return r["code"] == 0x51; }));
    const quint8 mode[2] = {3, 4};
    // Service 0 is acknowledged: no response is due, and the completion event alone decides the
    // order.
    const qint32 second = link.nm.snd_mgnt_cmd(0x6C, 1, 6, 2, mode, 0);
    QCOMPARE(link.waitResult(second), ResultOk);
    const qint32 third = link.queryStatus(5);
    QCOMPARE(link.waitResult(third), ResultOk);
    QCOMPARE(QList<qint32>({first, second, third}), QList<qint32>({1, 2, 3}));
    QCOMPARE(link.nm.getOrderResult(first), ResultPending);

    QList<int> tags;
    for (const QJsonObject& record : link.messages())
        if (record.contains("code"))
            tags << record.value("tag").toInt();
    // The first order keeps 15, the second takes 14 and gives it back, and the third gets 14
    // again. Handing tags out in turn would have given it 13.
    QCOMPARE(tags, QList<int>({15, 14, 14}));
}

// Frees orders in three states, never sent, completed and still pending, and counts the tags after
// each. A tag returned twice would push the count past 16 and let two orders share it.
void CNmLinkTest::freeingReturnsOnlyHeldTags()
{
    Link link(twoNodes());
    // Never sent: submitted before the link runs.
    const qint32 unsent = link.queryStatus(5);
    // An order gets its tag when it is sent, so this one has none to give back and the count must
    // stay at 16.
    link.nm.freeOrderNiCOMM(unsent);
    QCOMPARE(CNmProbe::freeTags(link.nm), 16);
    QCOMPARE(link.nm.getOrderResult(unsent), ResultFailed); // no longer known

    QVERIFY(link.openReady());
    const qint32 completed = link.queryStatus(5);
    QCOMPARE(link.waitResult(completed), ResultOk);
    // The request's tag comes back with the completion event behind its response.
    QTRY_COMPARE_WITH_TIMEOUT(CNmProbe::freeTags(link.nm), 16, 5000);
    // The tag has already come back with the completion event, so freeing the order must not add
    // it a second time.
    link.nm.freeOrderNiCOMM(completed);
    QCOMPARE(CNmProbe::freeTags(link.nm), 16);

    QVERIFY(link.peer.control(QStringLiteral("drop 1")));
    const qint32 pending = link.queryStatus(6);
    // Until the order is sent it holds no tag, and the count of 15 below would be premature.
    QTRY_VERIFY_WITH_TIMEOUT(CNmProbe::wasSent(link.nm, pending), 10000);
    QCOMPARE(CNmProbe::freeTags(link.nm), 15);
    link.nm.freeOrderNiCOMM(pending);
    QCOMPARE(CNmProbe::freeTags(link.nm), 16);
    // The returned tag goes to the end of the list, the end from which the next one is taken.
    QCOMPARE(CNmProbe::tagPool(link.nm).last(), quint8(15));
}

// Fills all 16 tags with unanswered orders and shows that one more is held back, neither failed
// nor sent, until a tag is free.
void CNmLinkTest::seventeenthOrderWaitsForATag()
{
    Link link(twoNodes());
    QVERIFY(link.openReady());
    // The peer goes on recording but answers nothing, so no completion gives a tag back during the
    // test.
    QVERIFY(link.peer.control(QStringLiteral("silent")));
    QList<qint32> handles;
    for (int i = 0; i < 17; ++i)
        handles << link.queryStatus(5);
    QVERIFY(
        link.waitForRecord([&](const QJsonObject&) { return link.messages(0x51).size() >= 16; }));
    QCOMPARE(CNmProbe::freeTags(link.nm), 0);
    QVERIFY(!CNmProbe::wasSent(link.nm, handles.last()));

    // A tag given back lets the last one go.
    link.nm.freeOrderNiCOMM(handles.first());
    QTRY_VERIFY_WITH_TIMEOUT(CNmProbe::wasSent(link.nm, handles.last()), 5000);
    QVERIFY(
        link.waitForRecord([&](const QJsonObject&) { return link.messages(0x51).size() == 17; }));
    // The first order had been given tag 15. Freeing it makes that the only free tag, so the
    // seventeenth order has to carry it.
    QCOMPARE(link.messages(0x51).last().value("tag").toInt(), 15);
}

void CNmLinkTest::responsesDecideRequests_data()
{
    QTest::addColumn<int>("responseCode");
    QTest::addColumn<int>("expected");
    // The result follows from the kind of response code and not from an exact match with the
    // request: the usual answer to 0x51 is 0x31, yet 0x21 counts as success too.
    QTest::newRow("0x21 success") << 0x21 << int(ResultOk);
    QTest::newRow("0x01 failure") << 0x01 << int(ResultFailed);
    // A code that is neither success nor failure leaves the request pending, even after its
    // completion event.
    QTest::newRow("0x45 ignored") << 0x45 << int(ResultPending);
}

void CNmLinkTest::responsesDecideRequests()
{
    QFETCH(int, responseCode);
    QFETCH(int, expected);
    Link link(twoNodes(QJsonObject{{"response_codes", QJsonObject{{"0x51", responseCode}}}}));
    QVERIFY(link.openReady());
    const qint32 handle = link.queryStatus(5);
    // The interface answers in order: once the next request is done, the first one's response
    // and completion have been handled.
    const quint8 domainIndex = 0;
    // Goes to the other node with another code, so the response code set for 0x51 does not touch
    // it.
    const qint32 after = link.nm.snd_mgnt_cmd(0x6A, 1, 6, 1, &domainIndex, 3);
    QCOMPARE(link.waitResult(after), ResultOk);
    QCOMPARE(int(link.nm.getOrderResult(handle)), expected);
    if (expected == ResultOk) {
        const ExplicitMsg data = link.nm.getOrderData(handle);
        QCOMPARE(int(data.code), 0x21);
        QCOMPARE(int(data.data[11]), 4); // byte 12 of the response: the node's state
    }
    const ExplicitMsg domain = link.nm.getOrderData(after);
    // The answer to 0x6A is its low five bits, 0x0A, plus 0x20. Six bytes of domain ID come first
    // in the data, so the subnet is at offset 6 and the node number at 7, where the top bit is
    // masked off.
    QCOMPARE(int(domain.code), 0x2A);
    QCOMPARE(int(domain.data[6]), 1);        // subnet
    QCOMPARE(int(domain.data[7] & 0x7F), 6); // node
}

void CNmLinkTest::furtherResponsesOfARequestCompleteNothingElse()
{
    // Both nodes answer the broadcast, the second 300 ms after the first and the completion
    // event 300 ms later. The request is decided by the first response; the request sent right
    // after it must get its own answer, not the second node's late one.
    Link link(twoNodes(QJsonObject{{"response_spacing_ms", 300}}));
    QVERIFY(link.openReady());
    const quint8 query = 1;
    const qint32 broadcast = link.nm.snd_mgnt_cmd_bc(0x61, 1, &query, 3);
    QCOMPARE(link.waitResult(broadcast), ResultOk);
    const ExplicitMsg first = link.nm.getOrderData(broadcast);
    QCOMPARE(int(first.code), 0x21);
    // Freed while its transaction is still open at the interface: the second response is about 300
    // ms away and the completion event about 600 ms.
    link.nm.freeOrderNiCOMM(broadcast);

    const qint32 status = link.queryStatus(6);
    QCOMPARE(link.waitResult(status), ResultOk);
    const ExplicitMsg answer = link.nm.getOrderData(status);
    // 0x31 answers 0x51, while the late response to the broadcast would carry 0x21, so the code
    // alone already shows a mix-up.
    QCOMPARE(int(answer.code), 0x31);
    QCOMPARE(int(answer.data[11]), 6); // node 1/6's state, not a Neuron ID
    const QList<QJsonObject> sent = link.messages();
    QVERIFY(sent.size() >= 2);
    // The last two messages are the broadcast and the status request. Under the broadcast's tag,
    // the status request would be matched with the second node's late answer.
    QVERIFY(sent.at(sent.size() - 1).value("tag") != sent.at(sent.size() - 2).value("tag"));
}

// For a request the completion event only says that the transaction has ended, so the order has to
// wait for its response. For an acknowledged message the same event is the result.
void CNmLinkTest::completionLeavesRequestPendingUntilResponse()
{
    Link link(twoNodes(QJsonObject{{"completion_only_codes", QJsonArray{0x51}}}));
    QVERIFY(link.openReady());
    const qint32 request = link.queryStatus(6);
    const quint8 domainIndex = 0;
    // Serves as a marker: the interface answers in order, so once this request is done, the
    // completion of the one before it has been handled.
    const qint32 after = link.nm.snd_mgnt_cmd(0x6A, 1, 5, 1, &domainIndex, 3);
    QCOMPARE(link.waitResult(after), ResultOk);
    QCOMPARE(link.nm.getOrderResult(request), ResultPending);

    QVERIFY(link.peer.control(QStringLiteral("release-responses")));
    QCOMPARE(link.waitResult(request), ResultOk);
    QCOMPARE(int(link.nm.getOrderData(request).data[11]), 6);

    // An acknowledged message is completed by its success completion.
    const quint8 mode[2] = {3, 4};
    const qint32 acknowledged = link.nm.snd_mgnt_cmd(0x6C, 1, 5, 2, mode, 0);
    QCOMPARE(link.waitResult(acknowledged), ResultOk);
    // One to an absent node ends with a failure completion.
    const qint32 absent = link.nm.snd_mgnt_cmd(0x6C, 1, 99, 2, mode, 0);
    QCOMPARE(link.waitResult(absent), ResultFailed);
}

void CNmLinkTest::incomingUpdatesQueuedPollsNot_data()
{
    QTest::addColumn<QString>("framing");
    QTest::newRow("rni") << "rni";
    QTest::newRow("slta") << "slta";
}

void CNmLinkTest::incomingUpdatesQueuedPollsNot()
{
    QFETCH(QString, framing);
    Link link(twoNodes({}, framing));
    QVERIFY(link.openReady());
    // Read before the peer sends anything, so that both incoming messages are counted in the
    // comparison at the end.
    const quint64 before = link.nm.event().ticket();
    QVERIFY(link.peer.control(QStringLiteral("send-poll 1 0x0102")));
    QVERIFY(link.peer.control(QStringLiteral("send-nv 2 0x0105 1234")));
    UnprocessedNV nv;
    // The poll was sent first, so if it were queued, it would come out here with selector low 0x02
    // in place of 0x05.
    QVERIFY(QTest::qWaitFor([&] { return link.nm.GetNextReceivedNv(nv); }, 10000));
    // The high byte keeps bit 0x80, which marks an NV message: selector 0x0105 arrives as 0x81 and
    // 0x05.
    QCOMPARE(int(nv.selectorHi), 0x81);
    QCOMPARE(int(nv.selectorLo), 0x05);
    QCOMPARE(int(nv.value[0]), 0x12);
    QCOMPARE(int(nv.value[1]), 0x34);
    QVERIFY(!link.nm.GetNextReceivedNv(nv));
    // Both messages woke the waiters, the dropped poll request included.
    QVERIFY(link.nm.event().ticket() >= before + 2);
}

// The fault texts are commands to the peer, each used with the framing it belongs to. They cover
// wrong lengths, an unknown frame type and a bad checksum.
void CNmLinkTest::malformedFramesAreDropped_data()
{
    QTest::addColumn<QString>("framing");
    QTest::addColumn<QString>("fault");
    QTest::newRow("rni 1000 payload bytes") << "rni"
                                            << "rni-oversize";
    QTest::newRow("rni one payload byte") << "rni"
                                          << "rni-short";
    QTest::newRow("rni unknown frame type") << "rni"
                                            << "raw 05 00 02 00 16 00";
    QTest::newRow("slta 48 data bytes") << "slta"
                                        << "slta-oversize";
    QTest::newRow("slta bad checksum") << "slta"
                                       << "garble 1";
}

void CNmLinkTest::malformedFramesAreDropped()
{
    QFETCH(QString, framing);
    QFETCH(QString, fault);
    Link link(twoNodes({}, framing));
    QVERIFY(link.openReady());
    QVERIFY(link.peer.control(fault));
    // A good update sent after the fault shows that the link finds the start of the next frame
    // again. Its selector 0x0203 arrives with high byte 0x82.
    QVERIFY(link.peer.control(QStringLiteral("send-nv 1 0x0203 aa")));
    UnprocessedNV nv;
    QVERIFY(QTest::qWaitFor([&] { return link.nm.GetNextReceivedNv(nv); }, 10000));
    QCOMPARE(int(nv.selectorHi), 0x82);
    QCOMPARE(int(nv.value[0]), 0xAA);
    // Nothing stale or partial came through before it, and the link carries on.
    QVERIFY(!link.nm.GetNextReceivedNv(nv));
    QCOMPARE(link.nm.getConnectState(), CNm::Connected);
    QCOMPARE(link.waitResult(link.queryStatus(5)), ResultOk);
    if (fault.startsWith("garble")) // refused with 0x15 and sent again
        QVERIFY(link.waitForRecord([](const QJsonObject& r) { return r["kind"] == "nak"; }));
}

void CNmLinkTest::closedConnectionFailsPendingOrders()
{
    Link link(twoNodes());
    QVERIFY(link.openReady());
    QVERIFY(link.peer.control(QStringLiteral("drop 1")));
    const qint32 pending = link.queryStatus(5);
    // The order has to be out and waiting for its answer when the connection goes, so the close
    // must not come before this.
    QTRY_VERIFY_WITH_TIMEOUT(CNmProbe::wasSent(link.nm, pending), 10000);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(link.peer.control(QStringLiteral("close")));
    // The loss must be noticed from the close itself, within a second, and must take the pending
    // order with it.
    QTRY_COMPARE_WITH_TIMEOUT(link.nm.getConnectState(), CNm::LinkError, 1000);
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(link.nm.getOrderResult(pending), ResultFailed);
    QVERIFY(!link.nm.getSocketErrorString().isEmpty());

    // An order submitted after the loss fails at once in the synchronous pattern too.
    QVERIFY(!link.nm.completeRequest(link.queryStatus(5), nullptr));
}

// An order that times out fails, but its tag is not free again, because the interface may still
// answer under it.
void CNmLinkTest::silentInterfaceFailsOrderAndHoldsTag()
{
    // The interface acknowledges the transaction but keeps the response back.
    Link link(twoNodes(QJsonObject{{"completion_only_codes", QJsonArray{0x51}}}));
    QVERIFY(link.openReady());
    QElapsedTimer clock;
    clock.start();
    const qint32 silent = link.queryStatus(5);
    // The helper's own bound is raised to 20 s, so that the link's order timeout decides the
    // result and not the end of the wait.
    QCOMPARE(link.waitResult(silent, 20000), ResultFailed);
    // Shows that the order was given its full time and did not fail early for another reason.
    QVERIFY(clock.elapsed() >= CNm::orderTimeoutMs);
    QVERIFY(!CNmProbe::tagPool(link.nm).contains(15));

    // The next request goes out under another tag; the late response with tag 15 completes
    // nothing, the next one's response completes it with its own data.
    const qint32 next = link.queryStatus(6);
    // Both requests have to be at the interface before the responses are released. Otherwise the
    // late answer would meet no newer order that it could be mistaken for.
    QVERIFY(
        link.waitForRecord([&](const QJsonObject&) { return link.messages(0x51).size() == 2; }));
    QCOMPARE(link.messages(0x51).last().value("tag").toInt(), 14);
    QVERIFY(link.peer.control(QStringLiteral("release-responses")));
    QCOMPARE(link.waitResult(next), ResultOk);
    QCOMPARE(int(link.nm.getOrderData(next).data[11]), 6);
    // The late response must not turn an order that has already failed into a successful one.
    QCOMPARE(link.nm.getOrderResult(silent), ResultFailed);
    QCOMPARE(link.nm.getConnectState(), CNm::Connected);
}

void CNmLinkTest::stopEndsConnectingLink()
{
    PeerProcess peer(peerScript, QJsonObject{{"faults", QJsonObject{{"backlog", true}}}});
    QVERIFY(peer.start());
    CNm nm;
    nm.openNetworkInterface(CNm::RemoteRNI, QStringLiteral("127.0.0.1"), peer.port());
    nm.start();
    // Makes sure that the link's thread has started, so that stop() meets a connection attempt
    // under way.
    QTRY_VERIFY_WITH_TIMEOUT(nm.isRunning(), 5000);
    // The interface never accepts: the attempt stays pending until the stop cuts it short.
    QCOMPARE(nm.getConnectState(), CNm::OpenRequested);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(nm.stop());
    // A stop that used up its whole bound would mean the thread had not reacted to the request.
    QVERIFY(clock.elapsed() < CProcess::stopBoundMs);
    QVERIFY(nm.isFinished());
}

// Stops the link while a second thread sits in completeRequest. That call has to return false and
// not stay blocked on an order nobody will answer.
void CNmLinkTest::stopEndsRunningLinkAndWaitingRequest()
{
    Link link(twoNodes());
    QVERIFY(link.openReady());
    QVERIFY(link.peer.control(QStringLiteral("silent")));
    // Written by the waiting thread and read by this one; -1 means that completeRequest has not
    // returned yet.
    std::atomic<int> outcome{-1};
    const qint32 handle = link.queryStatus(5);
    // QThread::create leaves the thread object to the caller, so the pointer owns it and deletes
    // it at the end of the test.
    std::unique_ptr<QThread> waiter(
        QThread::create([&] { outcome = link.nm.completeRequest(handle, nullptr) ? 1 : 0; }));
    waiter->start();
    QTRY_VERIFY_WITH_TIMEOUT(CNmProbe::wasSent(link.nm, handle), 10000);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(link.nm.stop());
    // The waiter has to come back by itself once the link has stopped. The clock covers both
    // steps, so together they must stay below one stop bound.
    QVERIFY(waiter->wait(CProcess::stopBoundMs));
    QVERIFY(clock.elapsed() < CProcess::stopBoundMs);
    QCOMPARE(outcome.load(), 0);
    QVERIFY(link.nm.isFinished());
    QCOMPARE(link.nm.getOrderResult(handle), ResultFailed);
}

// Sends one message through each builder and compares address and data with fixed hex text. The
// answers show besides that the peer could deliver them.
void CNmLinkTest::builderLayouts()
{
    // The messages as the interface receives them, checked by the peer's layout rules.
    QJsonObject scenario = twoNodes();
    Link link(scenario);
    QVERIFY(link.openReady());
    const quint8 nid[6] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x06};
    const quint8 one = 1;
    Nv nv;
    nv.length = 2;
    nv.selectorHi = 0xFF01; // only the low 6 bits go out
    nv.selectorLo = 0x0122; // only the low 8 bits go out
    const quint8 value[2] = {0xBE, 0xEF};
    QList<qint32> handles{
        link.nm.snd_mgnt_cmd_bc(0x62, 1, &one, 3),
        link.nm.snd_mgnt_cmd_nid(0x51, 1, nid, 0, nullptr, 3),
        link.nm.snd_mgnt_cmd_to_me(0x6A, 1, &one, 3),
        link.nm.snd_nv_poll_sn(1, 5, nv),
        link.nm.snd_nv_update_sn(1, 6, nv, value),
        link.nm.snd_nv_update_gp(2, 3, 1, nv, value),
    };
    // Each order has to be decided first, so that all six messages are on record in the order of
    // submission.
    for (qint32 handle : handles)
        link.waitResult(handle);
    QCOMPARE(link.nm.getOrderResult(handles[0]), ResultOk);
    QCOMPARE(link.nm.getOrderResult(handles[1]), ResultOk);
    // Node 1/6 is reached here by its Neuron ID alone, and its state 6 in the answer proves that
    // the right node replied.
    QCOMPARE(int(link.nm.getOrderData(handles[1]).data[11]), 6);
    QCOMPARE(link.nm.getOrderResult(handles[2]), ResultOk);
    QCOMPARE(link.nm.getOrderResult(handles[3]), ResultOk);
    // The answer to a poll is an NV message itself: 0x80 with selector high 1, then selector low
    // 0x22 as the first data byte.
    QCOMPARE(int(link.nm.getOrderData(handles[3]).code), 0x81);
    QCOMPARE(int(link.nm.getOrderData(handles[3]).data[0]), 0x22);
    QCOMPARE(link.nm.getOrderResult(handles[4]), ResultOk);
    QCOMPARE(link.nm.getOrderResult(handles[5]), ResultFailed); // no member of group 3

    const QList<QJsonObject> sent = link.messages();
    QStringList addresses;
    QStringList data;
    for (const QJsonObject& record : sent) {
        // The start-up commands are recorded without an address and would shift the lists below.
        if (!record.contains("address"))
            continue;
        addresses << QString::number(record["cmd"].toInt(), 16) + ":" +
                         record["address"].toString();
        data << record["data"].toString();
    }
    // The part before the colon is the command, 0x22 for the message to the interface itself and
    // 0x12 for the others. For subnet 1, node 5 the address has type 1, node 5 and, as fifth byte,
    // subnet 1. The group arguments 2, 3 and 1 appear as 0x82, as the fifth byte 0x03 and as the
    // second byte 0x01.
    QCOMPARE(addresses, QStringList({
                            "12:0300430700000000000000",
                            "12:02004307010a0b0c0d0e06",
                            "22:0200000000000000000000",
                            "12:0105430701000000000000",
                            "12:0106430701000000000000",
                            "12:8201430703000000000000",
                        }));
    // Selector 0xFF01 is cut to 0x01 and 0x0122 to 0x22. An update adds 0x80 to the high part,
    // giving 8122 and the value, while a poll adds 0x40 as well, giving c122 and no value.
    QCOMPARE(data, QStringList({"6201", "51", "6a01", "c122", "8122beef", "8122beef"}));
    QCOMPARE(link.layoutErrors(), QStringList());
}

QTEST_GUILESS_MAIN(CNmLinkTest)
#include "tst_cnmlink.moc"
