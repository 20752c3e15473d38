// The Ostra request manager: priorities and queue order, transaction numbers, the rules of
// state and error flag in the send cycle, the matching of replies, and the discharge request
// that goes ahead of everything and withdraws queued prepare and shot requests.

#include "protocoldefinitions.h"
#include "recordinghandler.h"

#include <QtTest>

using PD = ProtocolDefinitions;
using Manager = AbstractProtocolHandler::RequestManager;

namespace {

// A handler with a recording writer and tracer for its send cycle and reply matching.
class Bench
{
public:
    // Grows over the whole life of a bench and is not cleared by its methods, so last() is the
    // most recent request and the size counts everything sent so far.
    QList<NVD_PDM_TO_VLF> sent;
    // Sending and reply matching both write here, so the indices used in the tests count the two
    // kinds of trace together.
    QStringList traces;

    // Runs one send cycle with the given source state and error flag. What the rules let through
    // lands in sent. While an earlier transaction is open, a call adds nothing, so tests close it
    // with ok() or reply() before the next cycle.
    void cycle(int state, bool errorFlag = false)
    {
        handler.requestManager().sendCycle(
            state, errorFlag, QDateTime::currentDateTime(), handler.requestRules(),
            [this](const NVD_PDM_TO_VLF& request) { sent << request; },
            [this](const QString& text) { traces << text; });
    }
    // Builds a minimal reply record and hands it to the matching. Bytes 0 to 2 carry the
    // transaction number, the request code and the event, and the rest stay zero except the state.
    // The time is a parameter so that a test can move the clock without waiting.
    Manager::ReplyMatch reply(quint8 transaction, quint8 xrnum, quint8 event,
                              const QDateTime& now = QDateTime::currentDateTime())
    {
        QByteArray bytes(12, 0);
        bytes[0] = char(transaction);
        bytes[1] = char(xrnum);
        bytes[2] = char(event);
        // The state in the record is fixed and independent of the one passed to cycle().
        bytes[7] = char(PD::st_setpar);
        return handler.requestManager().matchReply(NVD_VLF_TO_PDM(bytes), now,
                                                   [this](const QString& text) { traces << text; });
    }
    // The codes of what was sent, in order.
    QList<int> sentCodes() const
    {
        QList<int> codes;
        for (const NVD_PDM_TO_VLF& request : sent)
            codes << request.xrnum();
        return codes;
    }
    // Shows the waiting requests in the order they would be taken. A request leaves this list once
    // a cycle has taken it, whether it was sent or dropped.
    QList<int> queuedCodes() const
    {
        QList<int> codes;
        for (const NVD_PDM_TO_VLF& request : handler.requestManager().queued())
            codes << request.xrnum();
        return codes;
    }
    // Acknowledges the latest request with its own number and code, which closes its transaction.
    // At least one request must have been sent, because last() needs a non-empty list.
    void ok() { reply(sent.last().transaction(), sent.last().xrnum(), PD::xe_requ_ok); }

    BareHandler handler;
};

} // namespace

// Qt Test runs each private slot as a test, with a fresh Bench built inside it, so no numbers or
// queue entries carry over. Q_OBJECT in a source file is why the moc output is included at the
// end.
class OstraRequestsTest : public QObject
{
    Q_OBJECT

private slots:
    void prioritiesAndOneTransactionAtATime();
    void numbersRunFromOneTo255();
    // Paired with rules() by the _data suffix: it supplies the rows, and rules() runs once for
    // each.
    void rules_data();
    void rules();
    void droppedRequestLetsTheNextGoInTheSameCycle();
    void replyMatching();
    void dischargeGoesFirstAndWithdrawsPrepareAndShot();
    void watchRequestsAndRepliesAreNotTraced();
};

// The requests are queued almost in reverse of the expected order, so arrival order alone could
// not pass. Quit was queued before shot and stays ahead of it.
void OstraRequestsTest::prioritiesAndOneTransactionAtATime()
{
    Bench bench;
    bench.handler.xrQuit(); // priority 0, queued first
    bench.handler.requestManager().queue(AbstractProtocolHandler::PriorityInit,
                                         NVD_PDM_TO_VLF(PD::xr_init, 0));
    bench.handler.xrClear();
    bench.handler.xrPoll();
    bench.handler.xrShot();
    QCOMPARE(bench.queuedCodes(),
             (QList<int>{PD::xr_poll, PD::xr_clear, PD::xr_init, PD::xr_quit, PD::xr_shot}));
    QVERIFY(bench.handler.requestManager().isRequested(PD::xr_shot));
    QVERIFY(!bench.handler.requestManager().isRequested(PD::xr_prep));

    bench.cycle(PD::st_setpar);
    bench.cycle(PD::st_setpar); // the poll's transaction is still open: nothing more
    QCOMPARE(bench.sentCodes(), QList<int>{PD::xr_poll});
    // The poll has already left the queue, so a true result here comes from the open transaction.
    QVERIFY(bench.handler.requestManager().isRequested(PD::xr_poll)); // in flight
    // Each round closes the open transaction and sends the next request: clear, init, then quit.
    // The shot is left waiting and quit is in flight.
    for (int i = 0; i < 3; ++i) {
        bench.ok();
        bench.cycle(PD::st_setpar);
    }
    QCOMPARE(bench.sentCodes(), (QList<int>{PD::xr_poll, PD::xr_clear, PD::xr_init, PD::xr_quit}));
    QCOMPARE(bench.handler.requestManager().currentRequest(), int(PD::xr_quit));
}

void OstraRequestsTest::numbersRunFromOneTo255()
{
    Bench bench;
    QList<int> numbers;
    // The acknowledgement in each round is essential: without it the next cycle would send nothing
    // and the same number would be recorded again. Index i holds number i + 1 up to index 254.
    for (int i = 0; i < 257; ++i) {
        bench.handler.xrPoll();
        bench.cycle(PD::st_setpar);
        numbers << bench.sent.last().transaction();
        bench.ok();
    }
    QCOMPARE(numbers.first(), 1);
    QCOMPARE(numbers.at(254), 255);
    // Zero is left out because a record with number 0 is treated as belonging to no transaction,
    // as replyMatching() shows.
    QCOMPARE(numbers.at(255), 1); // never 0
    QCOMPARE(numbers.at(256), 2);

    // A connect starts again at 1 with an empty queue.
    bench.handler.xrPoll();
    // The last number used was 2, so without the reset the next poll would go out as 3. The poll
    // queued just before must vanish as well.
    bench.handler.requestManager().reset();
    QVERIFY(bench.handler.requestManager().queued().isEmpty());
    bench.handler.xrPoll();
    bench.cycle(PD::st_setpar);
    QCOMPARE(int(bench.sent.last().transaction()), 1);
}

void OstraRequestsTest::rules_data()
{
    // The column types must match both the streamed values and the QFETCH types, hence the int()
    // casts on the enum values in the rows.
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("errorFlag");
    QTest::addColumn<bool>("sent");
    const int setpar = PD::st_setpar;
    QTest::newRow("init in st_none") << int(PD::xr_init) << int(PD::st_none) << false << false;
    QTest::newRow("init in st_setpar") << int(PD::xr_init) << setpar << false << true;
    QTest::newRow("init while in error") << int(PD::xr_init) << setpar << true << false;
    QTest::newRow("prep while in error") << int(PD::xr_prep) << setpar << true << false;
    // The error flag is clear here, so the state alone causes the drop.
    QTest::newRow("prep in st_active") << int(PD::xr_prep) << int(PD::st_active) << false << false;
    QTest::newRow("quit while in error") << int(PD::xr_quit) << setpar << true << false;
    // This row and the next differ only in the error flag, which isolates its effect.
    QTest::newRow("shot in st_charged") << int(PD::xr_shot) << int(PD::st_charged) << false << true;
    QTest::newRow("shot while in error")
        << int(PD::xr_shot) << int(PD::st_charged) << true << false;
    // Clear, poll and watch go out despite the error flag.
    QTest::newRow("clear while in error") << int(PD::xr_clear) << int(PD::st_close) << true << true;
    QTest::newRow("poll while in error") << int(PD::xr_poll) << int(PD::st_none) << true << true;
    QTest::newRow("watch while in error")
        << int(PD::xr_watch) << int(PD::st_active) << true << true;
    // The discharge ignores the error flag but depends on the state: it passes in st_prepare and
    // st_charged and is dropped in st_setpar and st_turnoff.
    QTest::newRow("discharge in st_prepare, in error")
        << int(PD::xr_hvdis) << int(PD::st_prepare) << true << true;
    QTest::newRow("discharge in st_charged")
        << int(PD::xr_hvdis) << int(PD::st_charged) << false << true;
    QTest::newRow("discharge in st_setpar") << int(PD::xr_hvdis) << setpar << false << false;
    QTest::newRow("discharge in st_turnoff")
        << int(PD::xr_hvdis) << int(PD::st_turnoff) << false << false;
    QTest::newRow("restart in st_close, in error")
        << int(PD::xr_rstrt) << int(PD::st_close) << true << true;
    QTest::newRow("restart in st_setpar") << int(PD::xr_rstrt) << setpar << false << false;
    QTest::newRow("dsequ in st_active") << int(PD::xr_dsequ) << int(PD::st_active) << false << true;
    // With no rule of its own the request passes in this state, but the next row shows that the
    // error flag still stops it.
    QTest::newRow("test without a rule")
        << int(PD::xr_test) << int(PD::st_turnoff) << false << true;
    QTest::newRow("test while in error") << int(PD::xr_test) << setpar << true << false;
}

void OstraRequestsTest::rules()
{
    QFETCH(int, request);
    QFETCH(int, state);
    QFETCH(bool, errorFlag);
    QFETCH(bool, sent);
    Bench bench;
    bench.handler.requestManager().queue(0, NVD_PDM_TO_VLF(quint8(request), 0));
    bench.cycle(state, errorFlag);
    QCOMPARE(bench.sent.size(), sent ? 1 : 0);
    // A dropped request ends its transaction at once.
    QCOMPARE(bench.handler.requestManager().isTransactionInFlight(), sent);
    // A dropped request is not kept for a later cycle: it leaves the queue just as a sent one
    // does.
    QVERIFY(bench.handler.requestManager().queued().isEmpty());
}

void OstraRequestsTest::droppedRequestLetsTheNextGoInTheSameCycle()
{
    Bench bench;
    bench.handler.requestManager().queue(AbstractProtocolHandler::PriorityInit,
                                         NVD_PDM_TO_VLF(PD::xr_init, 0));
    bench.handler.xrQuit();
    // Queued behind quit at the same priority, so it is reached only after both others are
    // dropped.
    bench.handler.requestManager().queue(0, NVD_PDM_TO_VLF(PD::xr_test, PD::tst_en));
    // Before the first record the source state is st_none: init and quit are dropped, each
    // ending its transaction at once, and the test request goes out in the same cycle.
    bench.cycle(PD::st_none);
    QCOMPARE(bench.sentCodes(), QList<int>{PD::xr_test});
    // The number is taken before the rule is checked, so drops leave gaps in the numbers that are
    // sent.
    QCOMPARE(int(bench.sent.last().transaction()), 3); // the dropped ones took 1 and 2
    QCOMPARE(int(bench.sent.last().xflags()), int(PD::tst_en));
    QVERIFY(bench.handler.requestManager().queued().isEmpty());
}

// The steps build on each other: the poll's transaction stays open through the running, skipped
// and unnumbered replies until xe_requ_ok closes it.
void OstraRequestsTest::replyMatching()
{
    Bench bench;
    bench.handler.xrPoll();
    bench.cycle(PD::st_setpar);
    const quint8 number = bench.sent.last().transaction();
    const QDateTime sentAt = bench.handler.requestManager().sentTime();

    // Still running: the time-out starts again.
    const QDateTime later = sentAt.addSecs(20);
    QVERIFY(bench.reply(number, PD::xr_poll, PD::xe_requ_on, later).accepted);
    QVERIFY(bench.handler.requestManager().isTransactionInFlight());
    QCOMPARE(bench.handler.requestManager().sentTime(), later);

    // Another number, and an event that names a transaction, are skipped.
    bench.traces.clear();
    QVERIFY(!bench.reply(quint8(number + 1), PD::xr_poll, PD::xe_requ_ok).accepted);
    // The number is right this time, but xe_hv_on is not an answer to a request, so it may not
    // carry one.
    QVERIFY(!bench.reply(number, PD::xr_poll, PD::xe_hv_on).accepted);
    // Each skipped reply leaves two traces with the skip message second, which puts the messages
    // at indices 1 and 3.
    QCOMPARE(bench.traces.at(1), QStringLiteral("Reply with invalid transaction 2. Skip!"));
    QCOMPARE(bench.traces.at(3), QStringLiteral("Reply with invalid transaction 1. Skip!"));
    QVERIFY(bench.handler.requestManager().isTransactionInFlight());

    // A record without a number passes and leaves the transaction open.
    const Manager::ReplyMatch event = bench.reply(0, PD::xr_none, PD::xe_hv_on);
    // Accepted means the record counts; acknowledged means it also ended the open transaction
    // successfully.
    QVERIFY(event.accepted && !event.acknowledged);
    QVERIFY(bench.handler.requestManager().isTransactionInFlight());

    const Manager::ReplyMatch acknowledged = bench.reply(number, PD::xr_poll, PD::xe_requ_ok);
    QVERIFY(acknowledged.accepted && acknowledged.acknowledged);
    QVERIFY(!bench.handler.requestManager().isTransactionInFlight());

    // A refusal under a wrong number is skipped, yet still asks for the discharge.
    QVERIFY(!bench.reply(99, PD::xr_prep, PD::xe_requ_no).accepted);
    QCOMPARE(bench.queuedCodes(), QList<int>{PD::xr_hvdis});
    bench.handler.xrPrep(5, 3000, QTime(0, 10), 3000, 0);
    // The state matters: the discharge is allowed in st_charged, whereas in st_setpar it would be
    // dropped. It goes ahead of the prepare, which stays queued.
    bench.cycle(PD::st_charged);
    const Manager::ReplyMatch failed =
        bench.reply(bench.sent.last().transaction(), PD::xr_hvdis, PD::xe_requ_ko);
    // A failure belongs to the transaction and closes it, but is not an acknowledgement.
    QVERIFY(failed.accepted && !failed.acknowledged);
    QVERIFY(!bench.handler.requestManager().isTransactionInFlight());
    // The discharge it asks for withdraws the prepare queued meanwhile.
    QCOMPARE(bench.queuedCodes(), QList<int>{PD::xr_hvdis});
}

void OstraRequestsTest::dischargeGoesFirstAndWithdrawsPrepareAndShot()
{
    Bench bench;
    bench.handler.xrPoll();
    // The open poll holds everything queued below in place until the discharge arrives.
    bench.cycle(PD::st_charged); // a transaction in flight
    bench.handler.xrPrep(0, 20000, QTime(), 20000, 0);
    bench.handler.xrShot();
    bench.handler.requestManager().queue(AbstractProtocolHandler::PriorityRestart,
                                         NVD_PDM_TO_VLF(PD::xr_rstrt, 0));
    bench.handler.xrClear();
    bench.handler.xrQuit();
    // The expected messages must be registered before xrHvdis() triggers them. The test fails if
    // either does not appear.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Withdrawn .*xr_prep"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Withdrawn .*xr_shot"));
    bench.handler.xrHvdis();
    // Only prepare and shot are withdrawn; restart, clear and quit keep their order behind the
    // discharge.
    QCOMPARE(bench.queuedCodes(),
             (QList<int>{PD::xr_hvdis, PD::xr_rstrt, PD::xr_clear, PD::xr_quit}));
    bench.ok();
    bench.cycle(PD::st_charged);
    QCOMPARE(bench.sentCodes(), (QList<int>{PD::xr_poll, PD::xr_hvdis}));
    // The withdrawn requests took no number.
    QCOMPARE(int(bench.sent.last().transaction()), 2);
}

void OstraRequestsTest::watchRequestsAndRepliesAreNotTraced()
{
    Bench bench;
    bench.handler.requestManager().queue(AbstractProtocolHandler::PriorityWatch,
                                         NVD_PDM_TO_VLF(PD::xr_watch, 0));
    bench.cycle(PD::st_active);
    QCOMPARE(bench.sentCodes(), QList<int>{PD::xr_watch});
    QVERIFY(bench.reply(bench.sent.last().transaction(), PD::xr_watch, PD::xe_requ_ok).accepted);
    // Covers both the sending and the reply, as neither may leave a trace.
    QVERIFY(bench.traces.isEmpty());
    bench.handler.xrClear();
    bench.cycle(PD::st_active);
    bench.ok();
    // The list was not cleared, so exactly two entries, one for sending the clear and one for its
    // reply, confirm again that the watch left none. Both show number 2 because the watch took 1.
    QCOMPARE(bench.traces.size(), 2);
    QVERIFY(bench.traces.at(0).startsWith(QStringLiteral("xr_clear(2) [")));
    QVERIFY(bench.traces.at(1).startsWith(QStringLiteral("xe_requ_ok(2) [xrnum = xr_clear")));
}

QTEST_GUILESS_MAIN(OstraRequestsTest)
#include "tst_ostrarequests.moc"
