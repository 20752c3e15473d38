#pragma once

// Shared by the importer tests: a source in memory (a session, a cable reader and a task reader
// over node trees built in the test), the node of a local cable rebuilt with changes, a search of
// the log, and a bounded wait until the importer has nothing left in flight.

#include "../reports/fixtures/reportfixture.h"

#include "exchange/cableconverter.h"
#include "exchange/cablenode.h"
#include "exchange/cablereaderinterface.h"
#include "exchange/dataexchangenode.h"
#include "exchange/dataimporter.h"
#include "exchange/dataimportsession.h"
#include "exchange/evaluationnode.h"
#include "exchange/importcontext.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"
#include "exchange/tasknode.h"
#include "exchange/taskreaderinterface.h"

#include "core/backgroundworker.h"
#include "data/jobs/taskjobs.h"
#include "recordstore/databaseconfig.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace ImportTest {

// A line of that level holding every part.
inline bool logged(const RecordingEngine* log, const QStringList& parts,
                   QxtLogger::LogLevel level = QxtLogger::WarningLevel)
{
    const QStringList lines = log->texts(level);
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
        return std::all_of(parts.begin(), parts.end(),
                           [&](const QString& part) { return line.contains(part); });
    });
}

// Waits, for at most timeoutMs, until everything the importer set going has run and reached
// this thread. A marker job of the test's own goes behind every queued job; the worker runs jobs
// in order, so its end is posted to this thread after the ends of the jobs before it, and so
// after the importer's own markers. When a job was queued behind the marker in the meantime,
// the round is repeated.
inline bool settle(int timeoutMs = 10000)
{
    BackgroundWorker* worker = ReportFixture::core()->backgroundWorker();
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        auto* marker = new Jobs::MarkerJob(QVariant());
        const quint64 markerId = marker->id();
        bool reached = false;
        QObject receiver;
        QObject::connect(
            marker, &Jobs::MarkerJob::finished, &receiver, [&reached] { reached = true; },
            Qt::QueuedConnection);
        ReportFixture::core()->addJob(marker);
        if (!QTest::qWaitFor([&reached] { return reached; }, int(deadline.remainingTime())))
            return false;
        const QList<BackgroundWorker::JobInfo> jobs = worker->jobStates();
        const bool queuedBehind =
            std::any_of(jobs.begin(), jobs.end(),
                        [markerId](const BackgroundWorker::JobInfo& job) { return job.id > markerId; });
        if (!queuedBehind && !worker->hasQueuedJobs())
            return true;
    }
    return false;
}

// Every row of every table of the database, read through a connection of the test's own.
inline QMap<QString, QStringList> tableRows()
{
    QMap<QString, QStringList> rows;
    const QString connection = QStringLiteral("rows");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QDir(ReportFixture::dataPath())
                               .filePath(QString::fromLatin1(
                                   RecordStore::Database::DatabaseConfig::DefaultFileName)));
        if (db.open()) {
            for (const QString& table : db.tables()) {
                QSqlQuery query(db);
                QStringList lines;
                if (query.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(table))) {
                    while (query.next()) {
                        QStringList cells;
                        for (int i = 0; i < query.record().count(); ++i)
                            cells << query.value(i).toString();
                        lines << cells.join(QLatin1Char('|'));
                    }
                }
                lines.sort();
                rows.insert(table, lines);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}

class MemorySession : public DataImportSession
{
public:
    bool isValid() override { return true; }
    void reset() override { ++resets; }
    void createConfigurationWidget(QLayout*) override {}
    void release() override { ++releases; }
    int resets = 0;
    int releases = 0;
};

class MemoryCableReader : public QObject, public CableReaderInterface
{
public:
    bool load() override { return loads; }
    QList<QUuid> takeCables() override { return order; }
    bool hasCable(const QUuid& id) override { return cables.contains(id); }
    QSharedPointer<CableNode> takeCable(const QUuid& id) override { return cables.value(id); }
    void add(const QSharedPointer<CableNode>& node)
    {
        cables.insert(node->uuid(), node);
        order.append(node->uuid());
    }
    QHash<QUuid, QSharedPointer<CableNode>> cables;
    QList<QUuid> order;
    bool loads = true;
};

class MemoryTaskReader : public QObject, public TaskReaderInterface
{
public:
    bool load() override { return loads; }
    QList<QUuid> takeTasks() override { return order; }
    QSharedPointer<TaskNode> takeTask(const QUuid& id) override { return tasks.value(id); }
    QVariant parameterData(int, int) override { return {}; }
    bool requestMeasurementData(int) override { return false; }
    bool takeChannelData(int, int, ChannelData*) override { return false; }
    bool copyMeasurementData(int) override { return false; }
    QSharedPointer<MeasurementNode> measurementInfo(int) override { return {}; }
    QVector<QUuid> copyReports(const QVector<QUuid>& ids) override { return ids; }
    void add(const QSharedPointer<TaskNode>& node)
    {
        tasks.insert(node->uuid(), node);
        order.append(node->uuid());
    }
    QHash<QUuid, QSharedPointer<TaskNode>> tasks;
    QList<QUuid> order;
    bool loads = true;
};

// A source: its file, the session on it and both readers, installed in an importer.
struct Source
{
    QTemporaryDir folder;
    MemorySession session;
    MemoryCableReader cables;
    MemoryTaskReader tasks;
    DataImporter importer;

    explicit Source(bool withTaskReader = true, bool selected = true)
    {
        QFile file(folder.filePath("data.keld"));
        file.open(QIODevice::WriteOnly);
        file.write("{}");
        file.close();
        session.setDataPath(ReportFixture::dataPath());
        if (selected)
            session.setSourcePath(folder.filePath("data.keld"));
        auto* context = new ImportContext;
        context->pluginName = QStringLiteral("Memory");
        context->session = &session;
        context->cableReader = &cables;
        context->taskReader = withTaskReader ? &tasks : nullptr;
        importer.setContext(context);
    }
    ImportContext* context() { return importer.context(); }
};

// The node of a local cable as an export of it gives, rebuilt with the changes given.
struct NodeChanges
{
    int fileVersion = 4;
    QUuid uuid;
    bool newSegmentIds = false;
    // Added to the length of every segment of phase 0 that is no joint.
    int longerBy = 0;
    double ratingValue = -2.0;
    bool withoutStationB = false;
    bool withoutEvaluation = false;
};

inline QSharedPointer<CableNode> nodeOf(const Cable* cable, const NodeChanges& changes = {})
{
    DataExchangeNode registries;
    const QSharedPointer<CableNode> exported = CableConverter::toCableNode(cable, registries);
    CableRecord record = exported->record();
    record.fileVersion = changes.fileVersion;
    if (!changes.uuid.isNull())
        record.uuid = changes.uuid;
    auto node = QSharedPointer<CableNode>::create(record);
    node->setStationA(exported->stationA());
    if (!changes.withoutStationB)
        node->setStationB(exported->stationB());
    QHash<QUuid, QUuid> renamed;
    QList<int> phases = exported->phases();
    std::sort(phases.begin(), phases.end());
    for (int phase : phases) {
        for (const auto& segment : exported->segments(phase)) {
            SegmentRecord r = segment->record();
            if (changes.newSegmentIds) {
                const QUuid fresh = QUuid::createUuid();
                renamed.insert(r.uuid, fresh);
                r.uuid = fresh;
            }
            if (phase == 0 && !r.isJoint)
                r.length += changes.longerBy;
            auto copy = QSharedPointer<SegmentNode>::create(r);
            if (segment->segmentDescription())
                copy->setSegmentDescription(segment->segmentDescription());
            node->addSegment(copy);
        }
    }
    if (!changes.withoutEvaluation && exported->evaluation()) {
        EvaluationRecord rating = exported->evaluation()->record();
        rating.cableID = record.uuid;
        for (auto phase = rating.values.begin(); phase != rating.values.end(); ++phase) {
            for (RatingValue& value : phase.value()) {
                value.id = renamed.value(value.id, value.id);
                if (changes.ratingValue > -2.0)
                    value.value = changes.ratingValue;
            }
        }
        node->setEvaluation(QSharedPointer<EvaluationNode>::create(rating));
    }
    return node;
}

inline QSharedPointer<TaskNode> taskOn(const QSharedPointer<CableNode>& cable)
{
    TaskRecord record;
    record.uuid = QUuid::createUuid();
    auto task = QSharedPointer<TaskNode>::create(record);
    if (cable)
        task->setCable(cable);
    return task;
}

} // namespace ImportTest
