#include "core/stopsignalwatcher.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

class TestStopSignalWatcher : public QObject
{
    Q_OBJECT
private slots:
    void signalsArriveThroughTheEventLoop();
};

void TestStopSignalWatcher::signalsArriveThroughTheEventLoop()
{
    StopSignalWatcher watcher;
    QVERIFY(watcher.isInstalled());
    QSignalSpy spy(&watcher, &StopSignalWatcher::stopRequested);

    // The handler only writes to the pipe; nothing happens before the loop runs.
    std::raise(SIGTERM);
    std::raise(SIGINT);
    QCOMPARE(spy.size(), 0);
    QTRY_COMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), int(SIGTERM));
    QCOMPARE(spy.at(1).at(0).toInt(), int(SIGINT));

    // Requests that come while disabled are kept until the watcher is enabled again.
    watcher.setEnabled(false);
    std::raise(SIGTERM);
    QTest::qWait(50);
    QCOMPARE(spy.size(), 2);
    watcher.setEnabled(true);
    QTRY_COMPARE(spy.size(), 3);

    // Only one watcher owns the handlers at a time.
    StopSignalWatcher second;
    QVERIFY(!second.isInstalled());
}

QTEST_GUILESS_MAIN(TestStopSignalWatcher)
#include "tst_stopsignalwatcher.moc"
