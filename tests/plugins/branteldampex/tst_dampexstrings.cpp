// The damped-AC controller's texts and timer: the event texts and their translation context,
// the message table's names, texts, levels and safety texts, and the duration timer's pace,
// end and restart.

#include "durationtimer.h"
#include "eventstrings.h"
#include "lonmessagestrings.h"

#include "core/statustype.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

namespace {

// Answers every text of one context with a marked copy.
class MarkingTranslator : public QTranslator
{
public:
    // Keeps the pointer without copying the text, so the context must outlive the translator. The
    // string literal passed in this test does.
    explicit MarkingTranslator(const char* context)
        : m_context(context)
    {}
    // No translation file is loaded, so the base class would report this translator as empty
    // although translate() does supply texts.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // A null string tells Qt that this translator has no answer, so the lookup falls back to
        // the source text. Texts of other contexts therefore stay unmarked.
        if (qstrcmp(context, m_context) != 0)
            return QString();
        return QStringLiteral("[") + QString::fromUtf8(source) + QStringLiteral("]");
    }

private:
    const char* m_context;
};

} // namespace

class TestDampexStrings : public QObject
{
    Q_OBJECT

private slots:
    void eventTexts_data();
    void eventTexts();
    void translatedTextsUseTheirContext();
    void messageTable();
    void durationTimerCountsDownAndEnds();
    void durationTimerStopAndRestart();
};

// Qt Test runs this before eventTexts() by its name and then calls eventTexts() once for each row.
void TestDampexStrings::eventTexts_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("HV ready time-out")
        << 17 << 22
        << QStringLiteral("Timeout while waiting for green HV ON button to be pressed.");
    QTest::newRow("HV off by software") << 18 << 16 << QStringLiteral("HV OFF by software.");
    // Codes inside a group's range that have no text of their own still give a placeholder
    // sentence, unlike codes outside the range, which give an empty string.
    QTest::newRow("reserved") << 17 << 44 << QStringLiteral("You should never see this.");
    QTest::newRow("no event") << 17 << 0 << QStringLiteral("You should never see this.");
    QTest::newRow("register access abort")
        << 18 << 23 << QStringLiteral("You should never see this.");
    QTest::newRow("breakdown") << 17 << 35 << QStringLiteral("Breakdown detected.");
    QTest::newRow("breakdown by current pulse")
        << 17 << 68 << QStringLiteral("Breakdown detected.");
    QTest::newRow("too high") << 17 << 38 << QStringLiteral("Capacitance of cable is too high.");
    QTest::newRow("undefined high")
        << 17 << 39 << QStringLiteral("Capacitance of cable is too high.");
    QTest::newRow("last controller event")
        << 17 << 69
        << QStringLiteral(
               "Voltage mismatch between source and load. Please check all HV connections.");
    QTest::newRow("last PC event") << 18 << 25 << QStringLiteral("Dummy LOG message.");
    // One past the last code of each group: 69 is the last in group 17 and 25 in group 18, so 70
    // and 26 must give nothing. QCOMPARE treats null and empty strings as equal, so the rows don't
    // tell these apart.
    QTest::newRow("beyond the controller's") << 17 << 70 << QString();
    QTest::newRow("beyond the PC's") << 18 << 26 << QString();
    QTest::newRow("another group") << 19 << 0 << QString();
    QTest::newRow("group 0") << 0 << 0 << QString();
}

void TestDampexStrings::eventTexts()
{
    QFETCH(int, group);
    QFETCH(int, code);
    QFETCH(QString, text);
    EventStrings strings;
    QCOMPARE(strings.text({group, code}), text);
}

void TestDampexStrings::translatedTextsUseTheirContext()
{
    MarkingTranslator translator("EventStrings");
    QCoreApplication::installTranslator(&translator);
    EventStrings strings;
    // Removed before any text is read, so a marked result proves that the constructor looked the
    // texts up. A table that translated on each call to text() would return them unmarked here.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(strings.text({17, 22}),
             QStringLiteral("[Timeout while waiting for green HV ON button to be pressed.]"));
    QCOMPARE(strings.text({18, 16}), QStringLiteral("[HV OFF by software.]"));
    // Texts for service staff stay as written.
    QCOMPARE(strings.text({17, 9}), QStringLiteral("Internal warning, data:"));
    // The placeholder isn't translated either: it comes back without brackets.
    QCOMPARE(strings.text({17, 0}), QStringLiteral("You should never see this."));
}

void TestDampexStrings::messageTable()
{
    LonMessageStrings table;
    // Where EventStrings gives an empty text for an unknown event, this table names the code. The
    // group is left out, so 19:0 and 0:0 read the same.
    QCOMPARE(table.eventText({17, 70}), QStringLiteral("Unknown error 70"));
    QCOMPARE(table.eventText({19, 0}), QStringLiteral("Unknown error 0"));
    QCOMPARE(table.eventText({0, 0}), QStringLiteral("Unknown error 0"));
    QCOMPARE(table.eventText({17, 10}), QStringLiteral("Internal error, data:"));
    QCOMPARE(table.eventName({17, 33}), QStringLiteral("EVCTRL_CHARGE_PROGRESS"));
    QCOMPARE(table.eventName({18, 25}), QStringLiteral("EVPC_LOGGING_DUMMYMESSAGE"));
    // Unlike the text, the fallback name carries both group and code.
    QCOMPARE(table.eventName({17, 70}), QStringLiteral("Unknown event 17:70"));
    QCOMPARE(table.stateName(17), QStringLiteral("SYSST_DISCHARGE"));
    QCOMPARE(table.stateName(0), QStringLiteral("SYSST_NONE"));
    // State 17 is the last one with a name, so 18 checks the upper edge.
    QCOMPARE(table.stateName(18), QStringLiteral("Unknown state 18"));
    // Classes 5 are warnings, 6 errors, 3 information; 2 and 4 are never shown; 0 and 1 are not
    // notified at all.
    QCOMPARE(table.statusTypeOf({17, 9}), int(StatusWarning));
    QCOMPARE(table.statusTypeOf({17, 10}), int(StatusError));
    QCOMPARE(table.statusTypeOf({18, 1}), int(StatusError));
    QCOMPARE(table.statusTypeOf({17, 22}), int(StatusInformation));
    QCOMPARE(table.statusTypeOf({17, 2}), 4);
    QCOMPARE(table.statusTypeOf({17, 54}), 4);
    QCOMPARE(table.statusTypeOf({17, 33}), -1);
    QCOMPARE(table.statusTypeOf({17, 5}), -1);
    // An event outside the table gets the same -1 as one that is not notified, so callers can't
    // tell the two apart by this value.
    QCOMPARE(table.statusTypeOf({17, 70}), -1);
    QCOMPARE(table.safetyText(4), QStringLiteral("Safety circuit interrupted via interlock."));
    QCOMPARE(table.safetyText(7), QStringLiteral("Ready for switching HV On."));
    // Zero means no text at all, while an unknown number such as 9 is named in the result.
    QCOMPARE(table.safetyText(0), QString());
    QCOMPARE(table.safetyText(9), QStringLiteral("Unknown safety message 9"));
}

void TestDampexStrings::durationTimerCountsDownAndEnds()
{
    DurationTimer timer;
    QStringList order;
    QList<int> remaining;
    // The lambdas run directly as each signal is emitted, so the list holds the true order of the
    // signals.
    connect(&timer, &DurationTimer::started, [&] { order << QStringLiteral("started"); });
    connect(&timer, &DurationTimer::stopped, [&] { order << QStringLiteral("stopped"); });
    connect(&timer, &DurationTimer::timeout, [&] { order << QStringLiteral("timeout"); });
    connect(&timer, &DurationTimer::remainingInterval, [&](int msec) {
        remaining << msec;
        // Only the final report goes into the order list; the number of earlier ones varies with
        // the machine's load.
        if (msec == 0)
            order << QStringLiteral("0");
    });
    QElapsedTimer clock;
    // Started before the timer, so the measured time can't come out shorter than the timer's own
    // run.
    clock.start();
    timer.start(2000);
    QTRY_VERIFY_WITH_TIMEOUT(order.contains(QStringLiteral("timeout")), 10000);
    const qint64 ended = clock.elapsed();
    QVERIFY2(ended >= 2000, qPrintable(QString::number(ended)));
    // The wait above ends on the timeout entry, yet the report of 0 is expected last, so it has to
    // follow within the same pass of the event loop.
    QCOMPARE(order, (QStringList{"started", "stopped", "timeout", "0"}));
    // The reports fall with the time, about one every 125 ms on a quiet machine.
    QVERIFY(remaining.size() >= 2);
    for (int i = 1; i < remaining.size(); ++i)
        QVERIFY(remaining.at(i) < remaining.at(i - 1));
    // The first report comes a full tick after the start, not at once, with 10 ms of slack. With a
    // tick of 125 ms it may be 1885 at most.
    QVERIFY(remaining.first() <= 2000 - DurationTimer::TickMs + 10);
    // Nothing follows the end.
    const int reports = remaining.size();
    // Three ticks are long enough for a timer still running to send another report.
    QTest::qWait(3 * DurationTimer::TickMs);
    QCOMPARE(remaining.size(), reports);
    QVERIFY(!timer.isRunning());
}

void TestDampexStrings::durationTimerStopAndRestart()
{
    DurationTimer timer;
    QSignalSpy started(&timer, &DurationTimer::started);
    QSignalSpy stopped(&timer, &DurationTimer::stopped);
    QSignalSpy timeouts(&timer, &DurationTimer::timeout);
    QSignalSpy remaining(&timer, &DurationTimer::remainingInterval);
    // Stopping an idle timer must not emit stopped().
    timer.stop();
    QCOMPARE(stopped.size(), 0);

    timer.start(3000);
    QVERIFY(remaining.wait(5000));
    // Three reports bring the remaining time well below a fresh start's first one: with 125 ms
    // ticks, about 2625 against 2875. That gap makes the later comparison meaningful.
    QTRY_VERIFY_WITH_TIMEOUT(remaining.size() >= 3, 5000);
    const int before = remaining.last().first().toInt();
    // A second start counts the full time again.
    timer.start(3000);
    QCOMPARE(started.size(), 2);
    // Drops the first run's reports, so that first() below belongs to the second run.
    remaining.clear();
    QVERIFY(remaining.wait(5000));
    QVERIFY2(remaining.first().first().toInt() > before,
             qPrintable(
                 QStringLiteral("%1 after %2").arg(remaining.first().first().toInt()).arg(before)));
    timer.stop();
    // One stopped() for two starts: the restart itself emitted none.
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(timeouts.size(), 0);
    timer.stop();
    QCOMPARE(stopped.size(), 1);
}

// No GUI is needed, but the core application is: it runs the event loop for the timer and holds
// the installed translator.
QTEST_GUILESS_MAIN(TestDampexStrings)
#include "tst_dampexstrings.moc"
