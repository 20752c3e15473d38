/*
 * Tests the queue that lets one ZEP request at a time be in flight. addRequest() queues a packet
 * with a priority, takeAndPrepareNextRequest() puts the next one in flight and notes the time it
 * is given, and acknowledgeRequest() frees the place again. canSendNext() needs both a free place
 * and a waiting request, while isTimedOut() counts from the noted time. The caller passes the time
 * in, so the tests work from a fixed start and never sleep.
 */
#include "zeprequestmanager.h"

#include <QtTest>

namespace {

ZepPacket request(quint16 command, const QByteArray& data = QByteArray())
{
    ZepPacket packet;
    packet.command = command;
    packet.data = data;
    return packet;
}

const QDateTime start = QDateTime::fromMSecsSinceEpoch(1700000000000);

} // namespace

class TestZepRequestManager : public QObject
{
    Q_OBJECT

private slots:
    void oneInFlightHigherPriorityFirst();
    void acknowledgement_data();
    void acknowledgement();
    void timeOut_data();
    void timeOut();
    void takingFromAnEmptyQueueChangesNothing();
    void clearForgetsEverything();
    void waitingRequestsOnly();
};

// A higher priority overtakes, and equal priorities keep the order in which they were added.
void TestZepRequestManager::oneInFlightHigherPriorityFirst()
{
    ZepRequestManager manager;
    manager.addRequest(request(0x0301), 0);
    QVERIFY(manager.canSendNext());
    QCOMPARE(manager.takeAndPrepareNextRequest(start).command, quint16(0x0301));

    manager.addRequest(request(0x0303, "A"), 0);
    manager.addRequest(request(0x0105, "B"), 100);
    manager.addRequest(request(0x0103, "C"), 0);
    QByteArray order;
    // The answers follow the expected sending order. B leaves first with priority 100, then A and
    // C, both 0, in order of arrival. The fourth answer finds the queue empty and ends the loop,
    // giving BAC.
    for (quint16 answered : {quint16(0x0301), quint16(0x0105), quint16(0x0303), quint16(0x0103)}) {
        QVERIFY(!manager.canSendNext());
        QVERIFY(manager.acknowledgeRequest(answered));
        if (!manager.canSendNext())
            break;
        order += manager.takeAndPrepareNextRequest(start).data;
    }
    QCOMPARE(order, QByteArray("BAC"));
    QVERIFY(!manager.canSendNext());
    QCOMPARE(manager.currentRequest().command, ZepRequestManager::noCommand);
}

void TestZepRequestManager::acknowledgement_data()
{
    QTest::addColumn<int>("answered");
    QTest::addColumn<bool>("released");

    QTest::newRow("its own command") << 0x0300 << true;
    QTest::newRow("another command") << 0x0301 << false;
    // 0xFFFF releases whatever request is in flight, without having to match its command.
    QTest::newRow("no command") << 0xFFFF << true;
}

void TestZepRequestManager::acknowledgement()
{
    QFETCH(int, answered);
    QFETCH(bool, released);
    ZepRequestManager manager;
    manager.addRequest(request(0x0300), 0);
    // A second request has to wait here, since canSendNext() would also be false with an empty
    // queue and could not show whether the first was released.
    manager.addRequest(request(0x0104), 0);
    manager.takeAndPrepareNextRequest(start);
    QCOMPARE(manager.acknowledgeRequest(quint16(answered)), released);
    QCOMPARE(manager.canSendNext(), released);
    QCOMPARE(manager.currentRequest().command,
             released ? ZepRequestManager::noCommand : quint16(0x0300));
}

void TestZepRequestManager::timeOut_data()
{
    QTest::addColumn<bool>("inFlight");
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<bool>("timedOut");

    // The limit itself is still in time; only more than 3000 ms counts as a timeout.
    QTest::newRow("3000 ms") << true << 3000 << false;
    QTest::newRow("3001 ms") << true << 3001 << true;
    // An acknowledged request can no longer time out, however long ago it was sent.
    QTest::newRow("nothing in flight, a day later") << false << 86400000 << false;
}

void TestZepRequestManager::timeOut()
{
    QFETCH(bool, inFlight);
    QFETCH(int, elapsedMs);
    ZepRequestManager manager;
    manager.addRequest(request(0x0303), 0);
    manager.takeAndPrepareNextRequest(start);
    if (!inFlight)
        manager.acknowledgeRequest(0x0303);
    QTEST(manager.isTimedOut(start.addMSecs(elapsedMs), 3000), "timedOut");
}

void TestZepRequestManager::takingFromAnEmptyQueueChangesNothing()
{
    ZepRequestManager manager;
    manager.addRequest(request(0x0301, "x"), 0);
    manager.takeAndPrepareNextRequest(start);

    // Nothing waits, so a blank packet comes back. The later time passed in must not replace the
    // send time of the request still in flight.
    const ZepPacket none = manager.takeAndPrepareNextRequest(start.addMSecs(5000));
    QCOMPARE(none.command, quint16(0));
    QCOMPARE(none.response, quint16(0));
    QCOMPARE(none.ackCode, quint16(0));
    QCOMPARE(none.stateCode, quint16(0));
    QVERIFY(none.data.isEmpty());
    // Still the same request in flight, sent at the same time.
    QCOMPARE(manager.currentRequest().data, QByteArray("x"));
    QVERIFY(!manager.isTimedOut(start.addMSecs(3000), 3000));
    // Had the send time moved to 5000 ms, this moment would lie before it and no timeout would be
    // seen.
    QVERIFY(manager.isTimedOut(start.addMSecs(3001), 3000));
}

void TestZepRequestManager::clearForgetsEverything()
{
    ZepRequestManager manager;
    manager.addRequest(request(0x0301), 0);
    manager.addRequest(request(0x0105), 100);
    manager.takeAndPrepareNextRequest(start);
    manager.clear();
    // With nothing in flight after clear(), false here means that the waiting 0x0105 is gone as
    // well.
    QVERIFY(!manager.canSendNext());
    QVERIFY(!manager.isTimedOut(start.addMSecs(10000), 3000));
    QCOMPARE(manager.currentRequest().command, ZepRequestManager::noCommand);
}

// Only what waits counts: the request in flight and payloads that differ do not.
void TestZepRequestManager::waitingRequestsOnly()
{
    ZepRequestManager manager;
    manager.addRequest(request(0x0301), 0);
    manager.addRequest(request(0x0303), 100);
    QVERIFY(manager.isWaiting(0x0301, QByteArray()));
    QVERIFY(manager.isWaiting(0x0303, QByteArray()));
    QVERIFY(!manager.isWaiting(0x0301, QByteArray("x")));
    QVERIFY(!manager.isWaiting(0x0103, QByteArray()));
    // 0x0303 was added second but has priority 100, so it goes into flight and stops counting as
    // waiting, while 0x0301 stays queued.
    QCOMPARE(manager.takeAndPrepareNextRequest(start).command, quint16(0x0303));
    QVERIFY(!manager.isWaiting(0x0303, QByteArray()));
    QVERIFY(manager.isWaiting(0x0301, QByteArray()));
}

QTEST_GUILESS_MAIN(TestZepRequestManager)
#include "tst_zeprequestmanager.moc"
