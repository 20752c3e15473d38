// The weighted progress of a job of several sources: rounding, clamping and misuse.

#include "reports/progresstracker.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// One step of a script: register (maximum >= 0 or a negative one to refuse) or raise a source.
struct Step
{
    enum Kind
    {
        Add,
        Raise
    };
    // Selects which tracker call the step becomes and so how value is read: a maximum score for
    // Add, an increment for Raise.
    Kind kind;
    int source;
    int value;
};

// Sits at file scope because a Qt message handler is a plain function pointer and can't carry a
// test's state. It outlives each test row, so it has to be cleared before each capture.
QStringList warnings;

// Keeps warnings only; messages of other types are dropped while this handler is installed.
void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        warnings << text;
}

} // namespace

// Needed for the test data column of this type, since Step itself is not a registered metatype.
// The macro has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(QList<Step>)

class TestProgressTracker : public QObject
{
    Q_OBJECT

private slots:
    void emissions_data();
    void emissions();
    void misuseIsLoggedAndChangesNothing_data();
    void misuseIsLoggedAndChangesNothing();
    void overshootIsClamped();
};

void TestProgressTracker::emissions_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QList<int>>("emitted");
    using S = Step;
    QTest::newRow("no sources") << QList<Step>{} << QList<int>{};
    QTest::newRow("raising an unknown source only")
        << QList<Step>{{S::Raise, 0, 1}} << QList<int>{};
    QTest::newRow("quarters") << QList<Step>{{S::Add, 0, 4},
                                             {S::Raise, 0, 1},
                                             {S::Raise, 0, 1},
                                             {S::Raise, 0, 1},
                                             {S::Raise, 0, 1}}
                              << QList<int>{25, 50, 75, 100};
    // The maxima add up to 4, so the sources weigh 3 to 1: scores of 1, 3 and 4 give 25, 75 and
    // 100.
    QTest::newRow("two sources") << QList<Step>{{S::Add, 0, 3},
                                                {S::Add, 1, 1},
                                                {S::Raise, 0, 1},
                                                {S::Raise, 0, 2},
                                                {S::Raise, 1, 1}}
                                 << QList<int>{25, 75, 100};
    QTest::newRow("thirds round half away from zero")
        << QList<Step>{{S::Add, 0, 3}, {S::Raise, 0, 1}} << QList<int>{33};
    // 66.7 has to become 67; plain truncation would give 66.
    QTest::newRow("two thirds at once")
        << QList<Step>{{S::Add, 0, 3}, {S::Raise, 0, 2}} << QList<int>{67};
    QTest::newRow("raising by zero emits nothing new")
        << QList<Step>{{S::Add, 0, 2}, {S::Raise, 0, 1}, {S::Raise, 0, 0}} << QList<int>{50};
    // With a total maximum of 0 there is no percentage to report, even when the source is raised
    // past its maximum.
    QTest::newRow("only a source of maximum 0")
        << QList<Step>{{S::Add, 0, 0}, {S::Raise, 0, 0}, {S::Raise, 0, 1}} << QList<int>{};
    // Registration can emit too: 1 of 1 is 100, then the second source makes it 1 of 2, which is
    // 50.
    QTest::newRow("a new source lowers the progress")
        << QList<Step>{{S::Add, 0, 1}, {S::Raise, 0, 1}, {S::Add, 1, 1}} << QList<int>{100, 50};
    // The print job's PDF sources: twelve generators, the engine run and the read PDF.
    QList<Step> print{{S::Add, 0, 12}, {S::Add, 1, 1}, {S::Add, 2, 1}};
    QList<int> printed;
    // The total is 12 + 1 + 1 = 14. Adding 0.5 before the cast rounds these positive values: k = 1
    // gives 7.14 and so 7, k = 12 gives 85.71 and so 86.
    for (int k = 1; k <= 12; ++k) {
        print << S{S::Raise, 0, 1};
        printed << int(100.0 * k / 14 + 0.5);
    }
    print << S{S::Raise, 1, 1} << S{S::Raise, 2, 1};
    // 13 of 14 is 92.86, rounded to 93.
    printed << 93 << 100;
    QTest::newRow("print of twelve generators") << print << printed;
}

void TestProgressTracker::emissions()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QList<int>, emitted);
    ProgressTracker tracker;
    // Connected before the first step, so that emissions caused by registration are recorded as
    // well.
    QSignalSpy spy(&tracker, &ProgressTracker::progressChanged);
    for (const Step& step : steps) {
        if (step.kind == Step::Add)
            tracker.addProgressSource(step.source, step.value);
        else
            tracker.increaseCurrentScore(step.source, step.value);
    }
    QList<int> values;
    for (const QList<QVariant>& arguments : qAsConst(spy))
        values << arguments.first().toInt();
    // Comparing the whole list also catches repeated, missing or reordered emissions.
    QCOMPARE(values, emitted);
}

void TestProgressTracker::misuseIsLoggedAndChangesNothing_data()
{
    // Index of the misuse, matched by the switch in the test function.
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("warning");
    QTest::newRow("second registration keeps the first maximum")
        << 0 << QStringLiteral("[ProgressTracker]: Progress source 0 already added to tracker!");
    QTest::newRow("negative maximum")
        << 1
        << QStringLiteral("[ProgressTracker]: Progress source 1 maximum score must be larger "
                          "equal 0!");
    QTest::newRow("unknown source")
        << 2
        << QStringLiteral("[ProgressTracker]: Can't increse progress source 7 current score "
                          "by 1 because it doesn't exist!");
    QTest::newRow("negative score")
        << 3
        << QStringLiteral("[ProgressTracker]: Can't increse progress source 0 current score "
                          "by -1 because it's negative!");
}

void TestProgressTracker::misuseIsLoggedAndChangesNothing()
{
    QFETCH(int, action);
    QFETCH(QString, warning);
    ProgressTracker tracker;
    QSignalSpy spy(&tracker, &ProgressTracker::progressChanged);
    // Registered before the capture starts; the spy count of 0 below covers this call too.
    tracker.addProgressSource(0, 4);
    warnings.clear();
    QtMessageHandler previous = qInstallMessageHandler(collect);
    switch (action) {
    case 0:
        tracker.addProgressSource(0, 1);
        break;
    case 1:
        tracker.addProgressSource(1, -1);
        break;
    case 2:
        tracker.increaseCurrentScore(7, 1);
        break;
    default:
        tracker.increaseCurrentScore(0, -1);
        break;
    }
    // Restored before the first comparison, because a failing QCOMPARE returns at once and would
    // leave the handler installed for later tests.
    qInstallMessageHandler(previous);
    QCOMPARE(warnings, QStringList{warning});
    QCOMPARE(spy.count(), 0);
    // The tracker still counts in quarters of the first maximum, without another source.
    tracker.increaseCurrentScore(0, 1);
    QCOMPARE(spy.count(), 1);
    // Had the second registration replaced the maximum of 4 with 1, this would be 100.
    QCOMPARE(spy.first().first().toInt(), 25);
}

void TestProgressTracker::overshootIsClamped()
{
    ProgressTracker tracker;
    QSignalSpy spy(&tracker, &ProgressTracker::progressChanged);
    tracker.addProgressSource(0, 2);
    // The second source keeps the total at 4, so that a clamped score shows as 50 rather than 100.
    tracker.addProgressSource(1, 2);
    warnings.clear();
    QtMessageHandler previous = qInstallMessageHandler(collect);
    tracker.increaseCurrentScore(0, 5);
    qInstallMessageHandler(previous);
    QCOMPARE(warnings, QStringList{QStringLiteral("[ProgressTracker]: Current score 5 of progress "
                                                  "source 0 is larger than maximum 2 !")});
    // 2 of 4, not 5 of 4.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), 50);
    tracker.increaseCurrentScore(1, 2);
    // The clamped score is what the tracker stored: 2 + 2 of 4 is 100, while a kept 5 would make
    // it 7 of 4.
    QCOMPARE(spy.last().first().toInt(), 100);
}

QTEST_GUILESS_MAIN(TestProgressTracker)
#include "tst_progresstracker.moc"
