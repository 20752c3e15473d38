// Hostile sources for the importer's cable step: node trees built from random pieces (cables
// without stations or phases, phase numbers outside 0 to 2, duplicate and null ids, negative and
// huge lengths, segments without descriptions, stations shared by several cables, ratings of
// unknown segments, damaged pictures) go through validation, classification and the cable
// choices, then accept or reject. No case may crash or take long, and a reject leaves every table
// as it was. The run is seeded (CORVANE_FUZZ_SEED gives another seed); a case that outlasts its
// bound ends the run with the seed and the case's number, so that it can be run again.

#include "importtestsupport.h"
#include "testshard.h"

#include "cables/segment.h"

#include <QRandomGenerator>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace ReportFixture;
using namespace ImportTest;

namespace {

// Four runs of their own seeds. Each rejected case reloads the program's whole database, so a
// run takes a minute or more on a busy machine: CTest runs them as processes of their own, in
// parallel, each with a fresh database.
constexpr int Runs = 4;
constexpr int CasesPerRun = 500;
// Every so many cases the rows themselves are compared; in between, a reject must not have
// committed anything at all.
constexpr int RowsEvery = 50;
constexpr quint32 DefaultSeed = 20240613;
// A case that takes longer hangs; one case takes milliseconds.
constexpr int SecondsPerCase = 10;

CableManager* cables()
{
    return core()->cableManager();
}

quint32 firstSeed()
{
    bool ok = false;
    const quint32 given = qEnvironmentVariable("CORVANE_FUZZ_SEED").toUInt(&ok);
    return ok ? given : DefaultSeed;
}

// Tells whether any connection committed to the program's database since the last look, through
// a connection of the test's own (SQLite's data version).
class CommitWatch
{
public:
    CommitWatch()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Connection);
        db.setDatabaseName(QDir(ReportFixture::dataPath())
                               .filePath(QString::fromLatin1(
                                   RecordStore::Database::DatabaseConfig::DefaultFileName)));
        m_open = db.open();
        m_version = version();
    }
    ~CommitWatch() { QSqlDatabase::removeDatabase(Connection); }
    bool isOpen() const { return m_open; }
    // True when something was committed since the last call.
    bool committed()
    {
        const qint64 now = version();
        const bool changed = now != m_version;
        m_version = now;
        return changed;
    }

private:
    qint64 version() const
    {
        QSqlQuery query(QSqlDatabase::database(Connection));
        return query.exec(QStringLiteral("PRAGMA data_version")) && query.next()
                   ? query.value(0).toLongLong()
                   : -1;
    }

    static constexpr const char* Connection = "commits";
    bool m_open = false;
    qint64 m_version = -1;
};

// Watches the running case from a thread of its own: a case stuck in a loop never returns to
// be timed, so the watchdog ends the process once the case is over its bound.
class CaseWatchdog
{
public:
    explicit CaseWatchdog(quint32 seed)
        : m_seed(seed)
        , m_thread([this] { watch(); })
    {}
    ~CaseWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    // The start first: the watchdog never sees a new case with the last one's start.
    void startCase(int number)
    {
        m_started.store(now());
        m_case.store(number);
    }

private:
    static qint64 now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_stopped; })) {
            const int number = m_case.load();
            if (number >= 0 && now() - m_started.load() > SecondsPerCase * 1000) {
                std::fprintf(stderr, "case %d of seed %u took more than %d s\n", number, m_seed,
                             SecondsPerCase);
                std::abort();
            }
        }
    }

    const quint32 m_seed;
    std::atomic<int> m_case{-1};
    std::atomic<qint64> m_started{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::thread m_thread;
};

class Pieces
{
public:
    explicit Pieces(quint32 seed)
        : m_random(seed)
    {}

    int below(int n) { return int(m_random.bounded(quint32(n))); }
    bool chance(int percent) { return below(100) < percent; }

    // A random id from the seeded generator, so that a seed repeats its run exactly.
    QUuid freshId()
    {
        const quint32 a = m_random.generate();
        const quint32 b = m_random.generate();
        const quint32 c = m_random.generate();
        const quint32 d = m_random.generate();
        return QUuid(a, quint16(b), quint16((b >> 16 & 0x0fff) | 0x4000), uchar(c | 0x80),
                     uchar(c >> 8), uchar(c >> 16), uchar(c >> 24), uchar(d), uchar(d >> 8),
                     uchar(d >> 16), uchar(d >> 24));
    }

    QUuid id(const QList<QUuid>& known)
    {
        if (!known.isEmpty() && chance(20))
            return known.at(below(int(known.size())));
        return chance(5) ? QUuid() : freshId();
    }

    QSharedPointer<StationNode> station(QList<QSharedPointer<StationNode>>& shared,
                                        const QList<QUuid>& known)
    {
        if (!shared.isEmpty() && chance(40))
            return shared.at(below(int(shared.size())));
        StationRecord record;
        record.uuid = id(known);
        record.location = chance(10) ? QString() : QStringLiteral("Station %1").arg(below(50));
        record.city = QStringLiteral("Town");
        if (chance(10))
            record.imageData = chance(50) ? QStringLiteral("not base64 !!")
                                          : QStringLiteral("iVBORw0KGgoAAAANSUhEUgAA");
        if (chance(5))
            record.imagePath =
                chance(50) ? QStringLiteral("/dev/zero") : QStringLiteral("relative/picture.png");
        auto node = QSharedPointer<StationNode>::create(record);
        shared.append(node);
        return node;
    }

    QSharedPointer<CableNode> cable(QList<QSharedPointer<StationNode>>& stations,
                                    const QList<QUuid>& known,
                                    const QList<QSharedPointer<SegmentDescriptionNode>>& types)
    {
        CableRecord record;
        record.uuid = id(known);
        record.number = QStringLiteral("K %1").arg(below(20));
        record.cableType = below(5);
        record.fileVersion = below(6);
        record.length = chance(10) ? -5 : below(100000);
        auto node = QSharedPointer<CableNode>::create(record);
        if (!chance(10))
            node->setStationA(station(stations, known));
        if (!chance(10))
            node->setStationB(station(stations, known));
        QList<QUuid> segments;
        const int phases = below(4);
        for (int p = 0; p < phases; ++p) {
            const int phase = chance(10) ? (chance(50) ? 1000 : below(9) - 3) : p;
            const int count = below(8);
            for (int s = 0; s < count; ++s) {
                SegmentRecord segment;
                segment.uuid = !segments.isEmpty() && chance(10) ? segments.last() : id(known);
                segments.append(segment.uuid);
                segment.phase = phase;
                segment.isJoint = chance(30);
                segment.length = chance(10) ? (chance(50) ? -100 : 2000000000) : below(500);
                segment.descriptionalText =
                    chance(20) ? QStringLiteral("  Unknown  cable ") : QString();
                auto segmentNode = QSharedPointer<SegmentNode>::create(segment);
                if (!types.isEmpty() && !chance(20))
                    segmentNode->setSegmentDescription(types.at(below(int(types.size()))));
                node->addSegment(segmentNode);
            }
        }
        if (!chance(20)) {
            EvaluationRecord rating;
            rating.cableID = chance(80) ? record.uuid : freshId();
            rating.automatic = below(3) - 1;
            for (int p = 0; p < 3; ++p) {
                QList<RatingValue> values;
                for (int v = below(5); v > 0; --v)
                    values.append({chance(50) && !segments.isEmpty()
                                       ? segments.at(below(int(segments.size())))
                                       : freshId(),
                                   below(10) - 2.0, below(3) - 1});
                rating.values.insert(chance(10) ? 7 : p, values);
            }
            node->setEvaluation(QSharedPointer<EvaluationNode>::create(rating));
        }
        return node;
    }

    QList<QSharedPointer<SegmentDescriptionNode>> descriptions(const QList<QUuid>& known)
    {
        QList<QSharedPointer<SegmentDescriptionNode>> types;
        for (int i = below(4); i > 0; --i) {
            SegmentDescriptionRecord record;
            record.uuid = id(known);
            record.name = chance(30) ? QString() : QStringLiteral("Type %1").arg(below(5));
            record.segmentType = below(4);
            record.isolationUuid = chance(50) ? freshId() : QUuid();
            record.velocity = below(3) == 0 ? -1.0 : 1.6e8;
            types.append(QSharedPointer<SegmentDescriptionNode>::create(record));
        }
        return types;
    }

private:
    QRandomGenerator m_random;
};

} // namespace

class TestImportFuzz : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hostileCableSourcesEndCleanly_data();
    void hostileCableSourcesEndCleanly();
};

void TestImportFuzz::initTestCase()
{
    QVERIFY(startCore());
    installRecordingEngine();
    // A fixture database to classify against.
    for (int i = 0; i < 3; ++i)
        QVERIFY(makeScene().cable);
}

void TestImportFuzz::hostileCableSourcesEndCleanly_data()
{
    QTest::addColumn<quint32>("runSeed");
    for (int run = 0; run < Runs; ++run) {
        if (!TestShard::isMine(run))
            continue;
        const quint32 seed = firstSeed() + quint32(run);
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
}

void TestImportFuzz::hostileCableSourcesEndCleanly()
{
    QFETCH(quint32, runSeed);
    Pieces pieces(runSeed);
    CaseWatchdog watchdog(runSeed);
    QList<QUuid> known = cables()->cableIds();
    for (const Station* station : cables()->stations())
        known.append(station->id());
    for (const Cable* cable : cables()->cables()) {
        for (const Segment* segment : cable->allSegments())
            known.append(segment->id());
    }
    QMap<QString, QStringList> stored = tableRows();
    CommitWatch commits;
    QVERIFY(commits.isOpen());
    int accepted = 0;
    for (int n = 0; n < CasesPerRun; ++n) {
        watchdog.startCase(n);
        const QString label = QStringLiteral("case %1 of seed %2").arg(n).arg(runSeed);
        Source run;
        QList<QSharedPointer<StationNode>> stations;
        const auto types = pieces.descriptions(known);
        QList<QSharedPointer<CableNode>> nodes;
        for (int c = pieces.below(4); c > 0; --c) {
            const auto node = pieces.cable(stations, known, types);
            nodes.append(node);
            if (!run.cables.cables.contains(node->uuid()))
                run.cables.add(node);
        }
        for (int t = pieces.below(3); t > 0; --t)
            run.tasks.add(taskOn(nodes.isEmpty() || pieces.chance(20)
                                     ? nullptr
                                     : nodes.at(pieces.below(int(nodes.size())))));
        run.importer.validateImport(pieces.chance(50), pieces.chance(50));
        run.importer.prepareCableImport();
        QSet<QUuid> kept;
        for (const QUuid& id : run.context()->importedCables) {
            if (pieces.chance(70))
                kept.insert(id);
        }
        QSet<QUuid> replace;
        for (const QUuid& id : run.context()->replaceCandidates) {
            if (pieces.chance(70))
                replace.insert(id);
        }
        if (pieces.chance(10))
            replace.insert(pieces.freshId());
        run.importer.applyCableChoices(kept, replace);
        run.importer.cableStep().syncTaskCables(run.tasks.order);
        // Most cases are rejected and must leave the database as it was; some are accepted.
        if (pieces.chance(10)) {
            run.importer.acceptImport();
            stored = tableRows();
            commits.committed();
            ++accepted;
        } else {
            run.importer.rejectImport();
            QVERIFY2(!commits.committed(), qPrintable(label));
            if (n % RowsEvery == 0)
                QVERIFY2(tableRows() == stored, qPrintable(label));
        }
    }
    QCOMPARE(tableRows(), stored);
    QVERIFY(accepted > 0);
}

REPORT_TEST_MAIN(TestImportFuzz)
#include "tst_importfuzz.moc"
