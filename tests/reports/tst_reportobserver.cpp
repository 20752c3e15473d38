// The report observer: what a receiver hears while the observer attaches, switches, loses and
// follows a report, and in which order.

#include "fixtures/reportfixture.h"

#include "data/channels/parameter.h"
#include "data/parameters/parametersemantic.h"
#include "reports/reportobserver.h"
#include "viewmodels/channelplot.h"

#include <memory>

namespace {

// The observer's notifications as "kind id" lines, in the order they arrived.
class Recorder
{
public:
    explicit Recorder(ReportObserver* observer)
    {
        // Captured by copy in the handlers below, because this local ends with the constructor
        // while the handlers keep running.
        const auto line = [this](const char* kind, const QUuid& id) {
            m_lines.append(QStringLiteral("%1 %2").arg(QLatin1String(kind), id.toString()));
        };
        QObject::connect(observer, &ReportObserver::channelPlotAdded, observer,
                         [=](ChannelPlotUuid id, int key) {
                             m_keys.append(key);
                             line("plotAdded", id);
                         });
        QObject::connect(observer, &ReportObserver::channelPlotRemove, observer,
                         [=](ChannelPlotUuid id, int key) {
                             m_keys.append(key);
                             line("plotRemove", id);
                         });
        QObject::connect(observer, &ReportObserver::taskAdded, observer, [=](QUuid id, int key) {
            m_keys.append(key);
            line("taskAdded", id);
        });
        QObject::connect(observer, &ReportObserver::taskRemoved, observer, [=](QUuid id, int key) {
            m_keys.append(key);
            line("taskRemoved", id);
        });
        // The parameter handlers record a line but no key, so keys() can be shorter than lines().
        QObject::connect(observer, &DataContainerObserver::parameterAdded, observer,
                         [=](ParameterKey key, int) { line("parameterAdded", key.containerUuid); });
        QObject::connect(
            observer, &DataContainerObserver::parameterRemoving, observer,
            [=](ParameterKey key, int) { line("parameterRemoving", key.containerUuid); });
    }

    QStringList lines() const { return m_lines; }
    QList<int> keys() const { return m_keys; }
    void clear()
    {
        m_lines.clear();
        m_keys.clear();
    }

private:
    QStringList m_lines;
    QList<int> m_keys;
};

// Builds the expected text in the same format as the recorder does; the two must be changed
// together.
QString line(const char* kind, const QUuid& id)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(kind), id.toString());
}

// A report outside the manager, so that a test may destroy it.
std::unique_ptr<Report> looseReport(Task* task, int plots)
{
    // Built without a manager, so the unique_ptr is the sole owner and resetting it destroys the
    // report at once.
    auto report = std::make_unique<Report>(QUuid::createUuid(), nullptr);
    // A null task is allowed and gives a report without one. A task or plot that cannot be added
    // gives a null result, which callers check.
    if (task && !report->addTask(task))
        return nullptr;
    for (int i = 0; i < plots; ++i)
        if (!report->addChannelPlot(ChannelPlot::TdrPlot))
            return nullptr;
    return report;
}

QList<QUuid> plotIds(const Report& report)
{
    QList<QUuid> ids;
    for (const ChannelPlot* plot : report.channelPlots())
        ids.append(plot->entityId());
    return ids;
}

} // namespace

class TestReportObserver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void attachAnnouncesTasksThenPlots();
    void switchRemovesBeforeItAdds();
    void sameReportAgainIsSilent();
    void destroyedReportIsRemovedAndForgotten();
    void changesOfTheReportAreRelayed();

private:
    // Both tasks come from the fixture's store and are shared by all tests. The reports that refer
    // to them are made anew in each test.
    Task* m_taskA = nullptr;
    Task* m_taskB = nullptr;
};

void TestReportObserver::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
    const ReportFixture::Scene scene = ReportFixture::makeScene(true);
    QVERIFY(scene.task);
    m_taskA = scene.task;
    m_taskB = ReportFixture::storeTask(scene.cable->id());
    QVERIFY(m_taskB);
}

void TestReportObserver::attachAnnouncesTasksThenPlots()
{
    const auto report = looseReport(m_taskA, 2);
    QVERIFY(report);
    // The number given here comes back as the key of each plot and task notification, which lets a
    // receiver tell its observers apart.
    ReportObserver observer(-1);
    Recorder recorder(&observer);
    observer.setReport(report.get());
    const QList<QUuid> plots = plotIds(*report);
    // The exact list is compared: the task first, then the plots in the order in which the report
    // holds them.
    QCOMPARE(recorder.lines(),
             QStringList({line("taskAdded", m_taskA->entityId()), line("plotAdded", plots.at(0)),
                          line("plotAdded", plots.at(1))}));
    QCOMPARE(recorder.keys(), QList<int>({-1, -1, -1}));
    QCOMPARE(observer.report(), report.get());
}

void TestReportObserver::switchRemovesBeforeItAdds()
{
    const auto a = looseReport(m_taskA, 2);
    const auto b = looseReport(m_taskB, 0);
    QVERIFY(a && b);
    ReportObserver observer(7);
    // The base's parameter notifications come first.
    observer.addParameterFilter(ParameterSemanticReportText, -1, -1, 1,
                                DataContainerObserver::ReportParameter);
    observer.setReport(a.get());
    // Created after the first attach, so only the switch from a to b is recorded.
    Recorder recorder(&observer);
    observer.setReport(b.get());

    const QList<QUuid> plots = plotIds(*a);
    const QStringList lines = recorder.lines();
    // Two parameter lines, two removed plots, one removed task and one added task; the new report
    // has no plots.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.mid(0, 2), QStringList({line("parameterRemoving", a->entityId()),
                                           line("parameterAdded", b->entityId())}));
    // The plots go in no particular order, but both before the task.
    QCOMPARE(QSet<QString>(lines.begin() + 2, lines.begin() + 4),
             QSet<QString>({line("plotRemove", plots.at(0)), line("plotRemove", plots.at(1))}));
    QCOMPARE(lines.mid(4), QStringList({line("taskRemoved", m_taskA->entityId()),
                                        line("taskAdded", m_taskB->entityId())}));
    // Four keys for six lines, since the parameter lines carry none.
    QCOMPARE(recorder.keys(), QList<int>({7, 7, 7, 7}));
    QCOMPARE(observer.report(), b.get());

    // The old report is no longer followed.
    recorder.clear();
    // The old report is still alive and still announces its changes, so silence here shows that
    // the observer has disconnected from it.
    QVERIFY(a->addChannelPlot(ChannelPlot::TdrPlot));
    QVERIFY(recorder.lines().isEmpty());
}

void TestReportObserver::sameReportAgainIsSilent()
{
    const auto report = looseReport(m_taskA, 1);
    QVERIFY(report);
    ReportObserver observer(-1);
    observer.addParameterFilter(ParameterSemanticReportText, -1, -1, 1,
                                DataContainerObserver::ReportParameter);
    observer.setReport(report.get());
    Recorder recorder(&observer);
    observer.setReport(report.get());
    QVERIFY(recorder.lines().isEmpty());

    // Still attached once: one addition is heard once.
    ChannelPlot* plot = report->addChannelPlot(ChannelPlot::TdrPlot);
    QVERIFY(plot);
    QCOMPARE(recorder.lines(), QStringList({line("plotAdded", plot->entityId())}));
}

void TestReportObserver::destroyedReportIsRemovedAndForgotten()
{
    auto report = looseReport(m_taskA, 2);
    QVERIFY(report);
    // Taken while the report exists; after the reset there is no object left to ask for its plots.
    const QList<QUuid> plots = plotIds(*report);
    ReportObserver observer(-1);
    observer.setReport(report.get());
    Recorder recorder(&observer);
    // Destroys the report while it is still attached. The observer has to send the removals from
    // what it remembers and then drop its pointer.
    report.reset();

    const QStringList lines = recorder.lines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(QSet<QString>(lines.begin(), lines.begin() + 2),
             QSet<QString>({line("plotRemove", plots.at(0)), line("plotRemove", plots.at(1))}));
    QCOMPARE(lines.at(2), line("taskRemoved", m_taskA->entityId()));
    QVERIFY(!observer.report());

    // A new report after the loss is announced as a fresh one.
    const auto next = looseReport(m_taskB, 0);
    QVERIFY(next);
    recorder.clear();
    // One line only: nothing of the destroyed report may be removed a second time when the next
    // one is attached.
    observer.setReport(next.get());
    QCOMPARE(recorder.lines(), QStringList({line("taskAdded", m_taskB->entityId())}));
}

void TestReportObserver::changesOfTheReportAreRelayed()
{
    // An empty report makes the attach itself silent, so each later line comes from a change made
    // while attached.
    const auto report = looseReport(nullptr, 0);
    QVERIFY(report);
    ReportObserver observer(3);
    observer.setReport(report.get());
    Recorder recorder(&observer);

    QVERIFY(report->addTask(m_taskA));
    ChannelPlot* plot = report->addChannelPlot(ChannelPlot::TdrPlot);
    QVERIFY(plot);
    // Copied first, because the plot may not be used once the report has removed it.
    const QUuid plotId = plot->entityId();
    QVERIFY(report->removeChannelPlot(plotId));
    // A removal the report never announced an addition for is still relayed.
    const QUuid stranger = QUuid::createUuid();
    // Emitted from outside the report, without any change to its content, for an id the observer
    // has not seen before.
    emit report->taskRemoving(stranger);
    emit report->channelPlotRemoving(stranger);
    QCOMPARE(recorder.lines(),
             QStringList({line("taskAdded", m_taskA->entityId()), line("plotAdded", plotId),
                          line("plotRemove", plotId), line("taskRemoved", stranger),
                          line("plotRemove", stranger)}));
    QCOMPARE(recorder.keys(), QList<int>({3, 3, 3, 3, 3}));

    // What was removed is not removed again on detach; the task still known is.
    recorder.clear();
    // A null report detaches. The first plot was already reported as removed and the stranger was
    // never added, so task A is the one entry left to announce.
    observer.setReport(nullptr);
    QCOMPARE(recorder.lines(), QStringList({line("taskRemoved", m_taskA->entityId())}));
}

REPORT_TEST_MAIN(TestReportObserver)
#include "tst_reportobserver.moc"
