// The IEC calculation job of the reporting screen on the program's background worker: its result
// rows and texts, and how it waits for free() without holding up the jobs queued behind it.

#include "fixtures/iecfixture.h"

#include "data/displaytexts.h"
#include "reports/iectablegenerator.h"
#include "reports/reportcalculateiec.h"

#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

using IecFixture::MeasurementSpec;
using IecFixture::PhaseSpec;
using Jobs::ReportCalculateIEC;
using ReportFixture::LogCapture;

namespace {

// Records the outcome of execute and when it ended.
class RecordedJob : public ReportCalculateIEC
{
public:
    struct Outcome
    {
        std::atomic<bool> ended{false};
        std::atomic<bool> result{false};
        std::atomic<qint64> endedAt{0};
        // The job belongs to the worker again when it ends, so it is destroyed there.
        std::atomic<bool> backOnWorker{false};
    };
    RecordedJob(const QUuid& task, const QVector<double>& factors, std::shared_ptr<Outcome> out)
        : ReportCalculateIEC(task, factors)
        , m_out(std::move(out))
    {}
    bool execute() override
    {
        const bool result = ReportCalculateIEC::execute();
        m_out->result = result;
        m_out->backOnWorker = thread() == QThread::currentThread();
        m_out->endedAt = QDateTime::currentMSecsSinceEpoch();
        m_out->ended = true;
        return result;
    }

private:
    std::shared_ptr<Outcome> m_out;
};

// A job that notes when it started, whether the IEC job had ended then, and the thread it ran in.
class MarkerJob : public AbstractJob
{
public:
    struct Mark
    {
        std::atomic<bool> ran{false};
        std::atomic<bool> afterIec{false};
        std::atomic<qint64> at{0};
    };
    MarkerJob(std::shared_ptr<Mark> mark, std::shared_ptr<RecordedJob::Outcome> iec)
        : m_mark(std::move(mark))
        , m_iec(std::move(iec))
    {}
    bool execute() override
    {
        m_mark->afterIec = m_iec->ended.load();
        m_mark->at = QDateTime::currentMSecsSinceEpoch();
        m_mark->ran = true;
        return true;
    }

private:
    std::shared_ptr<Mark> m_mark;
    std::shared_ptr<RecordedJob::Outcome> m_iec;
};

// Reads the results in the slot as the reporting screen does, then schedules free().
class Reader : public QObject
{
    Q_OBJECT
public:
    QStringList texts;
    QList<double> values;
    QVector<double> factors;
    int calls = 0;
    qint64 readAt = 0;
    int freeDelayMs = 1;
    std::function<void()> whileWaiting;

public slots:
    void onFinished()
    {
        auto* job = qobject_cast<ReportCalculateIEC*>(sender());
        if (!job)
            return;
        ++calls;
        for (int row = 0; row <= 12; ++row)
            texts.append(job->text(row, 0));
        values = {job->value(0, 0), job->value(2, 0), job->value(11, 0), job->value(2, 7)};
        texts.append(job->text(2, 7));
        texts.append(job->text(12, 7));
        factors = job->voltageFactors();
        readAt = QDateTime::currentMSecsSinceEpoch();
        if (whileWaiting)
            whileWaiting();
        QTimer::singleShot(freeDelayMs, job, &ReportCalculateIEC::free);
    }
};

} // namespace

class TestReportCalculateIec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noTaskOrCable();
    void resultsReadThenFreed();
    void queuedWorkRunsRightAfterFree();
    void endsAtTheLimitWithoutFree();

private:
    ReportFixture::Scene m_scene;
};

void TestReportCalculateIec::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
    m_scene = ReportFixture::makeScene();
    QVERIFY(m_scene.report);
    // Phase 0: a VLF CR inception test whose PDIV of 12350 V is kept as it is.
    MeasurementSpec spec;
    spec.semantic = 4;
    spec.operationMode = 5;
    PhaseSpec phase;
    phase.phase = 0;
    phase.largestAmplitude = 12000.0;
    phase.frequency = 50.0;
    phase.voltageAmplitude = 12350.0;
    phase.chargeAmplitude = 40e-12;
    spec.phases = {phase};
    QVERIFY(IecFixture::addMeasurement(m_scene.task, spec));
}

void TestReportCalculateIec::noTaskOrCable()
{
    ReportCalculateIEC noTask(QUuid::createUuid(), {1.0, 1.7, 2.0});
    QSignalSpy spy(&noTask, &ReportCalculateIEC::calculationFinished);
    QVERIFY(!noTask.execute());
    Task* orphan = ReportFixture::storeTask(QUuid::createUuid());
    QVERIFY(orphan);
    ReportCalculateIEC noCable(orphan->entityId(), {1.0, 1.7, 2.0});
    QSignalSpy cableSpy(&noCable, &ReportCalculateIEC::calculationFinished);
    QVERIFY(!noCable.execute());
    QCOMPARE(spy.count() + cableSpy.count(), 0);
}

void TestReportCalculateIec::resultsReadThenFreed()
{
    auto outcome = std::make_shared<RecordedJob::Outcome>();
    auto mark = std::make_shared<MarkerJob::Mark>();
    auto* job = new RecordedJob(m_scene.task->entityId(), {1.0, 1.7}, outcome);
    Reader reader;
    connect(job, &ReportCalculateIEC::calculationFinished, &reader, &Reader::onFinished);
    ReportFixture::core()->addJob(job);
    // Queued from the GUI thread behind the IEC job: it must start only after the job ended.
    ReportFixture::core()->addJob(new MarkerJob(mark, outcome));

    QTRY_VERIFY_WITH_TIMEOUT(mark->ran.load(), 10000);
    QVERIFY(outcome->ended.load());
    QVERIFY(outcome->result.load());
    QVERIFY(mark->afterIec.load());
    QVERIFY(outcome->backOnWorker.load());
    QCOMPARE(reader.calls, 1);
    QVERIFY(outcome->endedAt.load() - reader.readAt < 1000);

    const QStringList& t = reader.texts;
    QCOMPARE(t.at(0), QStringLiteral("-")); // no disturbance level
    QCOMPARE(t.at(1), QStringLiteral("-"));
    QCOMPARE(t.at(2), QStringLiteral("12.4")); // rounded half up
    QCOMPARE(t.at(3), QStringLiteral("-"));
    QCOMPARE(t.at(4), QStringLiteral("40"));
    QCOMPARE(t.at(11), QStringLiteral("50"));
    QCOMPARE(t.at(12), operationModeText(5, true));
    QCOMPARE(t.at(13), QStringLiteral("-")); // phase 7 is never computed
    QCOMPARE(t.at(14), QStringLiteral("-"));
    QCOMPARE(reader.values.at(0), 0.0);
    QCOMPARE(reader.values.at(1), 12350.0);
    QCOMPARE(reader.values.at(2), 50.0);
    QCOMPARE(reader.values.at(3), 0.0);
    QCOMPARE(reader.factors, (QVector<double>{1.0, 1.7}));
}

void TestReportCalculateIec::queuedWorkRunsRightAfterFree()
{
    auto outcome = std::make_shared<RecordedJob::Outcome>();
    auto mark = std::make_shared<MarkerJob::Mark>();
    auto* job = new RecordedJob(m_scene.task->entityId(), {1.0, 1.7, 2.0}, outcome);
    job->setWaitLimit(60000);
    Reader reader;
    reader.freeDelayMs = 300;
    // A chunk append of a running measurement, queued while the job waits for free().
    Measurement* measurement = m_scene.task->measurementsOfSemantic(4).value(0);
    QVERIFY(measurement);
    const ChannelKey charge = measurement->data()->findChannels(2, 2, 0).value(0)
                                  ? measurement->data()->findChannels(2, 2, 0).value(0)->key()
                                  : ChannelKey();
    reader.whileWaiting = [&] {
        measurement->appendChannelData(charge,
                                       IecFixture::delivery(100.0, QVector<float>(10, 1e-12f)));
        ReportFixture::core()->addJob(new MarkerJob(mark, outcome));
    };
    connect(job, &ReportCalculateIEC::calculationFinished, &reader, &Reader::onFinished);
    ReportFixture::core()->addJob(job);
    QTRY_VERIFY_WITH_TIMEOUT(mark->ran.load(), 10000);
    QVERIFY(mark->afterIec.load());
    // Nothing ran inside the job; the queued work followed free() at once, not the limit.
    QVERIFY(mark->at.load() - reader.readAt >= 250);
    QVERIFY(mark->at.load() - reader.readAt < 1300);
    QVERIFY(ReportFixture::waitForWorker());
    bool appended = false;
    QVERIFY(ReportFixture::runOnWorker([&] {
        const AbstractChannel* channel = measurement->data()->findChannel(charge);
        appended = channel && channel->timespan().end() > 100.0;
    }));
    QVERIFY(appended);
}

void TestReportCalculateIec::endsAtTheLimitWithoutFree()
{
    auto outcome = std::make_shared<RecordedJob::Outcome>();
    auto* job = new RecordedJob(m_scene.task->entityId(), {1.0, 1.7, 2.0}, outcome);
    job->setWaitLimit(300);
    LogCapture log;
    QSignalSpy spy(job, &ReportCalculateIEC::calculationFinished);
    ReportFixture::core()->addJob(job);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->ended.load(), 10000);
    QVERIFY(outcome->result.load());
    QVERIFY(outcome->backOnWorker.load());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(log.count({"Calculated Date of ReportCalculateIEC was not used for",
                        "so the object will be killed."}),
             1);
}

REPORT_TEST_MAIN(TestReportCalculateIec)
#include "tst_reportcalculateiec.moc"
