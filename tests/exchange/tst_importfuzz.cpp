// Hostile sources for the importer's cable step: node trees built from random pieces (cables
// without stations or phases, phase numbers outside 0 to 2, duplicate and null ids, negative and
// huge lengths, segments without descriptions, stations shared by several cables, ratings of
// unknown segments, damaged pictures) go through validation, classification and the cable
// choices, then accept or reject. No case may crash or take long, and a reject leaves every table
// as it was.

#include "importtestsupport.h"

#include "cables/segment.h"
#include <QElapsedTimer>
#include <QRandomGenerator>

using namespace ReportFixture;
using namespace ImportTest;

namespace {

constexpr int Cases = 1500;

CableManager* cables()
{
    return core()->cableManager();
}
constexpr qint64 MillisecondsPerCase = 10000;

class Pieces
{
public:
    explicit Pieces(quint32 seed)
        : m_random(seed)
    {}

    int below(int n) { return int(m_random.bounded(quint32(n))); }
    bool chance(int percent) { return below(100) < percent; }

    QUuid id(const QList<QUuid>& known)
    {
        if (!known.isEmpty() && chance(20))
            return known.at(below(int(known.size())));
        return chance(5) ? QUuid() : QUuid::createUuid();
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
            rating.cableID = chance(80) ? record.uuid : QUuid::createUuid();
            rating.automatic = below(3) - 1;
            for (int p = 0; p < 3; ++p) {
                QList<RatingValue> values;
                for (int v = below(5); v > 0; --v)
                    values.append({chance(50) && !segments.isEmpty()
                                       ? segments.at(below(int(segments.size())))
                                       : QUuid::createUuid(),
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
            record.isolationUuid = chance(50) ? QUuid::createUuid() : QUuid();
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

void TestImportFuzz::hostileCableSourcesEndCleanly()
{
    Pieces pieces(20240613);
    QList<QUuid> known = cables()->cableIds();
    for (const Station* station : cables()->stations())
        known.append(station->id());
    for (const Cable* cable : cables()->cables()) {
        for (const Segment* segment : cable->allSegments())
            known.append(segment->id());
    }
    QMap<QString, QStringList> stored = tableRows();
    int accepted = 0;
    for (int n = 0; n < Cases; ++n) {
        QElapsedTimer timer;
        timer.start();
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
            replace.insert(QUuid::createUuid());
        run.importer.applyCableChoices(kept, replace);
        run.importer.cableStep().syncTaskCables(run.tasks.order);
        // Most cases are rejected and must leave the database as it was; some are accepted.
        if (pieces.chance(15)) {
            run.importer.acceptImport();
            stored = tableRows();
            ++accepted;
        } else {
            run.importer.rejectImport();
            if (n % 25 == 0)
                QCOMPARE(tableRows(), stored);
        }
        QVERIFY2(timer.elapsed() < MillisecondsPerCase, qPrintable(QString("case %1").arg(n)));
    }
    QCOMPARE(tableRows(), stored);
    QVERIFY(accepted > 0);
}

REPORT_TEST_MAIN(TestImportFuzz)
#include "tst_importfuzz.moc"
