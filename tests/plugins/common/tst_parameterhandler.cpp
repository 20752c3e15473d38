/*
 * Tests the parameter store, which keeps a confirmed value and a requested value for each id,
 * along with a state: 1 for pending, 0 for confirmed, -1 for refused. Most tests bring a handler
 * into a known state, attach a recorder, perform one operation and then compare both the resulting
 * entry and the emitted signals as text. Log messages go to a recording engine shared by the tests
 * and emptied before each one. The last test runs requests and confirmations from two threads
 * against one entry.
 */
#include "../../core/coretestsupport.h"

#include "common/parameterhandler.h"

#include <QAtomicInt>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// Every signal of the handler, in the order emitted, as one text each.
class SignalRecorder
{
public:
    // The connections have no receiver object, so they last as long as the handler and not the
    // recorder: the handler must not emit once the recorder is gone. Tests create the recorder
    // after their setup, which keeps the setup's own signals out of the list.
    explicit SignalRecorder(ParameterHandler* handler)
    {
        QObject::connect(handler, &ParameterHandler::parameterUpdated,
                         [this](const QList<int>& ids) {
                             QStringList parts;
                             for (int id : ids)
                                 parts.append(QString::number(id));
                             events.append(QStringLiteral("updated[%1]").arg(parts.join(',')));
                         });
        QObject::connect(
            handler, qOverload<const QHash<int, int>&>(&ParameterHandler::parameterStatusChanged),
            [this](const QHash<int, int>& states) {
                QStringList parts;
                for (auto it = states.constBegin(); it != states.constEnd(); ++it)
                    parts.append(QStringLiteral("%1:%2").arg(it.key()).arg(it.value()));
                // QHash iterates in no fixed order, so the parts are sorted to give a text that
                // can be compared.
                parts.sort();
                events.append(QStringLiteral("states{%1}").arg(parts.join(',')));
            });
        QObject::connect(handler, qOverload<int, int>(&ParameterHandler::parameterStatusChanged),
                         [this](int id, int status) {
                             events.append(QStringLiteral("status(%1,%2)").arg(id).arg(status));
                         });
    }

    QStringList events;
};

// An entry as "{status, value, newValue}", the status read through the public queries.
QString entryText(const ParameterHandler& handler, int id)
{
    // Two public queries answer the same question here; if they differ, the returned sentence
    // matches no expected entry and the calling test fails with it.
    if (handler.isPending(id) != handler.changedParameters().contains(id))
        return QStringLiteral("pending disagrees with the changed parameters");
    // Stays -1 when the entry is neither pending nor confirmed, which is how a refused value
    // shows.
    int status = -1;
    if (handler.isPending(id))
        status = 1;
    else if (handler.isConfirmed(id))
        status = 0;
    // An invalid QVariant converts to an empty string, so it gets a word of its own to tell it
    // from a stored empty text.
    auto text = [](const QVariant& v) {
        return v.isValid() ? v.toString() : QStringLiteral("invalid");
    };
    return QStringLiteral("{%1, %2, %3}")
        .arg(status)
        .arg(text(handler.value(id)))
        .arg(text(handler.newValue(id)));
}

} // namespace

class TestParameterHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_log = installRecordingEngine(); }
    void init() { m_log->clear(); }

    void operations_data();
    void operations();
    void discardChangesConfirmsEveryPendingEntry();
    void addKeepsPresentEntryAndLogs();
    void unknownIdsAreLoggedAndIgnored();
    void slotsMayCallBackIntoHandler();
    void concurrentRequestsAndConfirmationsLoseNothing();

private:
    RecordingEngine* m_log = nullptr;
};

void TestParameterHandler::operations_data()
{
    // The argument is the value requested or reported, and the status column matters to "update"
    // alone. The signals are expected in exactly the listed order.
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("argument");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("signalsSeen");

    // The entry starts as {0, 5, 5}, or {1, 5, 6} when pending.
    QTest::newRow("request of the confirmed value stores nothing")
        << false << "set" << 5 << 0 << "{0, 5, 5}" << QStringList{"states{7:-1}", "status(7,-1)"};
    QTest::newRow("new request is pending")
        << false << "set" << 6 << 0 << "{1, 5, 6}" << QStringList{"states{7:1}", "status(7,1)"};
    QTest::newRow("request replaces a pending one, even by the confirmed value")
        << true << "set" << 5 << 0 << "{1, 5, 5}" << QStringList{"states{7:1}", "status(7,1)"};
    // The confirmed value moves from 5 to 6, so the value signal comes first and the status signal
    // second.
    QTest::newRow("confirmation of the request")
        << true << "update" << 6 << 0 << "{0, 6, 6}" << QStringList{"updated[7]", "status(7,0)"};
    // The device's status 3 is not passed on: a refusal is stored and signalled as -1, and the
    // requested value falls back from 6 to 5.
    QTest::newRow("refusal keeps the confirmed value")
        << true << "update" << 6 << 3 << "{-1, 5, 5}" << QStringList{"status(7,-1)"};
    // The confirmed value was 5 already, so there is no value signal; the pending 6 is dropped and
    // only the status changes.
    QTest::newRow("confirmation of the old value")
        << true << "update" << 5 << 0 << "{0, 5, 5}" << QStringList{"status(7,0)"};
    QTest::newRow("device reports a new value unasked")
        << false << "update" << 8 << 0 << "{0, 8, 8}" << QStringList{"updated[7]", "status(7,0)"};
    // Both values become invalid, yet the entry counts as confirmed, and no value signal is sent.
    QTest::newRow("invalidate forgets a pending change")
        << true << "invalidate" << 0 << 0 << "{0, invalid, invalid}" << QStringList{"status(7,0)"};
}

void TestParameterHandler::operations()
{
    QFETCH(bool, pending);
    QFETCH(QString, operation);
    QFETCH(int, argument);
    QFETCH(int, status);
    QFETCH(QString, entry);
    QFETCH(QStringList, signalsSeen);

    ParameterHandler handler(nullptr, QStringLiteral("[test]:"));
    QCOMPARE(handler.add(7, 5), 0);
    if (pending)
        handler.setValue(7, 6);

    SignalRecorder recorder(&handler);
    // The call returns 0 even in the row where the request equals the confirmed value and nothing
    // is stored; that outcome shows only in the signalled -1.
    if (operation == "set")
        QCOMPARE(handler.setValue(QHash<int, QVariant>{{7, argument}}), 0);
    else if (operation == "update")
        handler.update(7, argument, status);
    else
        handler.invalidate(7);

    QCOMPARE(entryText(handler, 7), entry);
    QCOMPARE(recorder.events, signalsSeen);
}

void TestParameterHandler::discardChangesConfirmsEveryPendingEntry()
{
    ParameterHandler handler(nullptr, QStringLiteral("[test]:"));
    handler.add(1, 10);
    handler.add(2, 20);
    handler.add(3, 30);
    handler.setValue(QHash<int, QVariant>{{1, 11}, {2, 22}});
    // Leaves entry 3 as {-1, 30, 30}. Discarding must pass over it, so it gets no signal and keeps
    // its refused state below.
    handler.update(3, 33, 4); // refused, not pending

    SignalRecorder recorder(&handler);
    QCOMPARE(handler.discardChanges(), 0);

    // The order in which the two entries are confirmed is not part of the test.
    recorder.events.sort();
    QCOMPARE(recorder.events, (QStringList{"status(1,0)", "status(2,0)"}));
    QVERIFY(handler.changedParameters().isEmpty());
    QCOMPARE(entryText(handler, 1), QStringLiteral("{0, 10, 10}"));
    QCOMPARE(entryText(handler, 2), QStringLiteral("{0, 20, 20}"));
    QCOMPARE(entryText(handler, 3), QStringLiteral("{-1, 30, 30}"));
}

void TestParameterHandler::addKeepsPresentEntryAndLogs()
{
    ParameterHandler handler(nullptr, QStringLiteral("[KEL.devdata]:"));
    QCOMPARE(handler.add(7, 5), 0);
    SignalRecorder recorder(&handler);

    // A second add reports -1000 and must leave the first value, 5, in place without any signal.
    QCOMPARE(handler.add(7, 9), -1000);

    QCOMPARE(handler.value(7), QVariant(5));
    QVERIFY(recorder.events.isEmpty());
    const QStringList debug = m_log->texts(QxtLogger::DebugLevel);
    QCOMPARE(debug.size(), 1);
    // The prefix given to the constructor opens the message; only the start and the end of the
    // text are checked.
    QVERIFY(debug.first().startsWith(QLatin1String("[KEL.devdata]:")));
    QVERIFY(debug.first().endsWith(QLatin1String("parameter 7 already in list")));
}

void TestParameterHandler::unknownIdsAreLoggedAndIgnored()
{
    ParameterHandler handler(nullptr, QStringLiteral("[test]:"));
    handler.add(7, 5);
    SignalRecorder recorder(&handler);

    // A batch with one unknown id is not rejected as a whole: 7 becomes pending while 9 is
    // skipped.
    handler.setValue(QHash<int, QVariant>{{7, 6}, {9, 1}});
    handler.update(9, 1, 0);
    QVERIFY(!handler.value(9).isValid());
    QVERIFY(!handler.newValue(9).isValid());
    QVERIFY(!handler.isConfirmed(9));

    // Only the known id gets a result and a signal.
    QCOMPARE(recorder.events, (QStringList{"states{7:1}", "status(7,1)"}));
    const QStringList debug = m_log->texts(QxtLogger::DebugLevel);
    // The filter matches substrings, so the spacing counts: this wording has two spaces on each
    // side of the id, the next one has single spaces.
    QCOMPARE(debug.filter(QStringLiteral("parameter  9  not supported")).size(), 3);
    QCOMPARE(debug.filter(QStringLiteral("parameter 9 not available")).size(), 1);
    // Neither the request nor the report for 9 may have created an entry.
    QVERIFY(!handler.contains(9));
}

void TestParameterHandler::slotsMayCallBackIntoHandler()
{
    // Signals go out with the lock released: a directly connected slot that reads or writes the
    // handler must not dead-lock.
    ParameterHandler handler(nullptr, QStringLiteral("[test]:"));
    handler.add(7, 5);
    QVariant seen;
    // The request for 6 signals status 1, and the slot confirms it from inside that signal. The
    // nested update signals status 0, which runs the slot again; the test for 1 ends the recursion
    // there. Both runs read 6 as the new value.
    connect(&handler, qOverload<int, int>(&ParameterHandler::parameterStatusChanged), this,
            [&](int id, int status) {
                seen = handler.newValue(id);
                if (status == 1)
                    handler.update(id, handler.newValue(id), 0);
            });

    handler.setValue(7, 6);

    QCOMPARE(seen, QVariant(6));
    QCOMPARE(entryText(handler, 7), QStringLiteral("{0, 6, 6}"));
}

void TestParameterHandler::concurrentRequestsAndConfirmationsLoseNothing()
{
    // The GUI thread requests values while the protocol thread reports the device's values.
    // Each confirmation must hold once stored, and the end state must be one that the two
    // sequences produce in some order: a request never restores an older confirmed value and a
    // confirmation never leaves a stale request pending.
    ParameterHandler handler(nullptr, QStringLiteral("[test]:"));
    handler.add(7, 0);
    constexpr int rounds = 100000;
    std::atomic<int> started{0};
    // Failures are counted in the worker thread and checked in the test's own thread after both
    // workers have ended.
    QAtomicInt lostConfirmations = 0;

    // Holds each thread until the other has arrived, so that the two loops overlap instead of
    // running one after the other.
    auto waitForBoth = [&started] {
        ++started;
        while (started.load() < 2)
            QThread::yieldCurrentThread();
    };
    QScopedPointer<QThread> requester(QThread::create([&] {
        waitForBoth();
        // Requests are positive and confirmations negative, so a request never equals the
        // confirmed value and each one is stored as pending.
        for (int i = 1; i <= rounds; ++i)
            handler.setValue(7, i);
    }));
    QScopedPointer<QThread> confirmer(QThread::create([&] {
        waitForBoth();
        for (int i = 1; i <= rounds; ++i) {
            handler.update(7, -i, 0);
            // Only this thread changes the confirmed value.
            if (handler.value(7) != QVariant(-i))
                lostConfirmations.ref();
        }
    }));
    requester->start();
    confirmer->start();
    // Both threads must have ended before the counter and the entry are read, as the end state is
    // settled only then.
    QVERIFY(requester->wait(60000));
    QVERIFY(confirmer->wait(60000));

    QCOMPARE(lostConfirmations.loadRelaxed(), 0);
    const QString end = entryText(handler, 7);
    // If the last request came last, the entry is {1, -100000, 100000}; if the last confirmation
    // did, it is {0, -100000, -100000}. Any other mix means that one call overwrote part of the
    // other's result.
    const QString lastRequest = QStringLiteral("{1, %1, %2}").arg(-rounds).arg(rounds);
    const QString lastConfirmation = QStringLiteral("{0, %1, %1}").arg(-rounds);
    QVERIFY2(end == lastRequest || end == lastConfirmation, qPrintable(end));
}

QTEST_GUILESS_MAIN(TestParameterHandler)
#include "tst_parameterhandler.moc"
