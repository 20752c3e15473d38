// The import half of CableConverter: a cable node becomes a cable of the cable model (its
// descriptions, stations, ends, segments and rating), a picture is read only within bounds, a
// failed cable takes only its own new stations along, and a stored cable is matched segment by
// segment with a node of the same cable.

#include "importtestsupport.h"

#include "cables/cablebuilder.h"
#include "cables/segment.h"
#include "cables/segmentisolation.h"
#include "cables/segmenttype.h"
#include "db/ratingentity.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmenttypeentity.h"

#include <QBuffer>
#include <QImageWriter>

using namespace ReportFixture;
using namespace ImportTest;

namespace {

// Asks the core on each call rather than keeping a pointer, so it can only be used once
// initTestCase has started the core.
CableManager* cables()
{
    return core()->cableManager();
}

// The default argument is evaluated at each call, so two nodes made without an id are two
// different stations. Passing the id of a registered station makes the node stand for that one,
// and passing a null QUuid makes a node without identity.
QSharedPointer<StationNode> stationNode(const QString& name, const QUuid& id = QUuid::createUuid())
{
    StationRecord record;
    record.uuid = id;
    record.location = name;
    record.city = name + " town";
    return QSharedPointer<StationNode>::create(record);
}

// A new cable of one phase: a section, a joint and a section of the given description.
QSharedPointer<CableNode> newCable(const QSharedPointer<StationNode>& a,
                                   const QSharedPointer<StationNode>& b,
                                   const QSharedPointer<SegmentDescriptionNode>& section = {})
{
    CableRecord record;
    record.uuid = QUuid::createUuid();
    record.number = "K new";
    record.cableType = 1;
    record.fileVersion = 4;
    auto node = QSharedPointer<CableNode>::create(record);
    // A null station leaves that end of the node unset, which is how
    // cableWithoutStationBIsNotCreated gets its incomplete cable.
    if (a)
        node->setStationA(a);
    if (b)
        node->setStationB(b);
    // Indexes 0 and 2 become sections of length 50 and index 1 a joint of length 0, 100 in total.
    // The phase is left at the record's default; stationsAndRating finds these segments under
    // phase 0.
    for (int i = 0; i < 3; ++i) {
        SegmentRecord segment;
        segment.uuid = QUuid::createUuid();
        segment.isJoint = i == 1;
        segment.length = segment.isJoint ? 0 : 50;
        auto segmentNode = QSharedPointer<SegmentNode>::create(segment);
        // Both sections share the one description node, so an importer walking the cable meets the
        // same description twice. The joint never carries it.
        if (section && !segment.isJoint)
            segmentNode->setSegmentDescription(section);
        node->addSegment(segmentNode);
    }
    return node;
}

// The kind is written unchecked, so tests can also pass values the model has no type for. In
// descriptionsAreTakenAsTheyCome, 1 ends up as a cable type and 2 as a joint type, while 0 and 5
// are the odd cases.
QSharedPointer<SegmentDescriptionNode> descriptionNode(int kind, const QString& name,
                                                       const QUuid& insulation = {},
                                                       const QUuid& id = QUuid::createUuid())
{
    SegmentDescriptionRecord record;
    record.uuid = id;
    record.name = name;
    record.segmentType = kind;
    record.isolationUuid = insulation;
    record.velocity = 1.6e8;
    return QSharedPointer<SegmentDescriptionNode>::create(record);
}

QByteArray png(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    // An image made from a size alone has uninitialised pixels, so it is filled before it is
    // encoded.
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG header announcing a huge image, without the pixels.
QByteArray hugePngHeader()
{
    // Starting from a real 2 x 2 image keeps the signature and the chunk layout genuine; only the
    // announced size is overwritten below.
    QByteArray bytes = png(QSize(2, 2));
    // Width and height are the first two big-endian words of the IHDR chunk (offset 16).
    const quint32 side = 20000;
    // The width follows 8 signature bytes, 4 length bytes and 4 type bytes, hence 16, and the
    // height comes 4 bytes later. 20000 is 0x4E20, so each field becomes 00 00 4E 20. Decoded at 4
    // bytes a pixel, such an image would need 1.6 GB.
    for (int at : {16, 20}) {
        bytes[at] = char(side >> 24);
        bytes[at + 1] = char(side >> 16);
        bytes[at + 2] = char(side >> 8);
        bytes[at + 3] = char(side);
    }
    return bytes;
}

// Counts the lines of exactly this level that contain the text, case-sensitively. Callers clear
// the log right before the step they examine, so an expected 1 also fails when the message is
// logged twice.
int count(RecordingEngine* log, QxtLogger::LogLevel level, const QString& text)
{
    return log->texts(level).filter(text).size();
}

} // namespace

// The tests share one running core, one recording log and one temporary folder. They feed the
// converter in two ways: newCable builds a node of a cable the model does not know, for creation,
// while makeScene with nodeOf gives a local cable and a node exported from it, for matching and
// updating. Each test then checks the model and, where a message is expected, the log.
class TestCableConverterImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cableWithoutStationBIsNotCreated();
    void descriptionsAreTakenAsTheyCome();
    void stationsAndRating();
    void segmentNamesFindTheirDescription();
    void failedCableTakesOnlyItsOwnStations();
    void picturesAreReadWithinBounds_data();
    void picturesAreReadWithinBounds();
    void segmentsMatchByPosition();
    void fingerprintsOldAndNew();
    void segmentIdsFollowOnlyAnEqualCount();
    void updateWithoutStationBStillAppliesTheRest();

private:
    // Null until initTestCase installs the engine; every test that reads the log relies on that
    // having succeeded.
    RecordingEngine* m_log = nullptr;
    // Holds the picture files of all rows of picturesAreReadWithinBounds and is deleted with the
    // test object.
    QTemporaryDir m_dir;
};

// Qt Test runs this first and skips the other tests when it fails, so a core that did not start
// never leads to a test using the null log.
void TestCableConverterImport::initTestCase()
{
    QVERIFY(startCore());
    m_log = installRecordingEngine();
}

void TestCableConverterImport::cableWithoutStationBIsNotCreated()
{
    // The size is compared before and after, so cables already in the model do not matter.
    const int before = cables()->cables().size();
    const auto node = newCable(stationNode("North"), nullptr);
    m_log->clear();
    QVERIFY(!CableConverter::createCable(node));
    QCOMPARE(count(m_log, QxtLogger::CriticalLevel, "Stations not set."), 1);
    QCOMPARE(cables()->cables().size(), before);
    QVERIFY(!cables()->cable(node->uuid()));
    // Station A was complete and could have been registered before the missing B was noticed, so
    // the test also checks that it was not left behind.
    QVERIFY(!cables()->station(node->stationA()->uuid()));
}

void TestCableConverterImport::descriptionsAreTakenAsTheyCome()
{
    const SegmentDescription* registered = cables()->defaultCableDescription();
    QVERIFY(registered);
    const QString registeredName = registered->name();
    // Carries the id of a description the model already has but another name, to show that the
    // local name wins over the imported one.
    const auto renamed = descriptionNode(1, "Renamed", {}, registered->id());
    const auto untyped = descriptionNode(0, "Untyped");
    const auto joint = descriptionNode(2, "New joint", QUuid::createUuid());
    const auto unknownInsulation = descriptionNode(1, "New cable", QUuid::createUuid());
    const auto oddKind = descriptionNode(5, "Odd kind");
    auto node = newCable(stationNode("A"), stationNode("B"), renamed);
    // These descriptions hang on bare segment nodes added as plain children rather than through
    // addSegment, so the import has to find them there as well as on the cable's sections.
    for (const auto& description : {untyped, joint, unknownInsulation, oddKind}) {
        auto holder = QSharedPointer<SegmentNode>::create();
        holder->setSegmentDescription(description);
        node->addChild(holder);
    }
    m_log->clear();
    CableConverter::importSegmentDescriptions(*node);
    QCOMPARE(cables()->segmentDescription(registered->id())->name(), registeredName);
    QVERIFY(!cables()->segmentDescription(untyped->uuid()));
    const SegmentDescription* newJoint = cables()->segmentDescription(joint->uuid());
    QVERIFY(newJoint && newJoint->segmentType() && newJoint->segmentType()->isJoint());
    // Both new descriptions name an insulation nobody knows. The joint ends up with none, while
    // the cable type falls back to the default insulation.
    QVERIFY(!newJoint->segmentIsolation());
    const SegmentDescription* newCableType =
        cables()->segmentDescription(unknownInsulation->uuid());
    QVERIFY(newCableType && newCableType->segmentType()->isCable());
    QCOMPARE(newCableType->segmentIsolation(), cables()->defaultSegmentIsolation());
    QCOMPARE(newCableType->velocity(), 1.6e8);
    const SegmentDescription* odd = cables()->segmentDescription(oddKind->uuid());
    // Kind 5 still yields a description, only without a segment type, whereas kind 0 above yields
    // none at all.
    QVERIFY(odd && !odd->segmentType());
    // The search text has to keep the spelling of the logged message, or the count would be 0.
    QCOMPARE(count(m_log, QxtLogger::WarningLevel, "Unkown apiCableType"), 1);
}

void TestCableConverterImport::stationsAndRating()
{
    const Scene scene = makeScene();
    QVERIFY(scene.cable);
    Station* stored = cables()->station(scene.stationA);
    const QString storedName = stored->name();
    // A registered station stays as it is; one without identity is made afresh.
    auto a = stationNode("Other name", scene.stationA);
    auto b = stationNode("Fresh", QUuid());
    auto node = newCable(a, b);
    EvaluationRecord rating;
    // A random id, not that of the node, makes this the rating of some other cable. The value
    // below does name a real segment of the node, so the foreign cable id is the only thing that
    // can keep it out.
    rating.cableID = QUuid::createUuid();
    rating.comment = "of another cable";
    rating.automatic = 1;
    rating.values.insert(0,
                         {{node->segments(0).first()->record().uuid, 3.0, RatingValue::Segment}});
    node->setEvaluation(QSharedPointer<EvaluationNode>::create(rating));
    Cable* cable = CableConverter::createCable(node);
    QVERIFY(cable);
    QCOMPARE(cable->stationA(), stored);
    QCOMPARE(stored->name(), storedName);
    QVERIFY(cable->stationB() && !cable->stationB()->id().isNull());
    QCOMPARE(cable->stationB()->name(), QString("Fresh"));
    // Creating the cable registers the new station but does not store it; saving is a separate
    // step, as failedCableTakesOnlyItsOwnStations shows.
    QVERIFY(!cable->stationB()->isStored());
    // The rating of another cable is replaced by an empty one.
    QCOMPARE(int(cable->rating().automatic()), -1);
    QVERIFY(cable->rating().comment().isEmpty());
    QVERIFY(cable->rating().taskId().isNull());
    // A segment without a rating reads as -1, so the 3.0 given above was not taken over.
    QCOMPARE(cable->rating().segmentValue(0, node->segments(0).first()->record().uuid), -1.0);
    // Construction 7 is kept as 0.
    CableRecord record = node->record();
    record.cableType = 7;
    CableConverter::applyCableRecord(cable, record);
    QCOMPARE(cable->cableType(), 0);
}

void TestCableConverterImport::segmentNamesFindTheirDescription()
{
    const SegmentDescription* joint = cables()->defaultJointDescription();
    QVERIFY(joint);
    const SegmentDescription* section = nullptr;
    // Only a name with a space in it can show that runs of spaces are ignored, so the first such
    // cable type is picked.
    for (const SegmentDescription* description : cables()->segmentDescriptions()) {
        if (description->segmentType() && description->segmentType()->isCable() &&
            description->name().contains(' ')) {
            section = description;
            break;
        }
    }
    QVERIFY2(section, "a cable type with a name of several words");
    SegmentRecord record;
    // A name such as "Ab cd" becomes "  AB   CD ", so the lookup must ignore case, outer spaces
    // and repeated inner ones.
    record.descriptionalText =
        "  " + section->name().toUpper().replace(QLatin1Char(' '), QStringLiteral("   ")) + " ";
    const SegmentNode named(record);
    QCOMPARE(CableConverter::segmentDescriptionId(named, nullptr, &SegmentType::isCable),
             section->id());
    // With neither a text nor a description, the joint flag alone has to lead to the default joint
    // description.
    SegmentRecord unnamedJoint;
    unnamedJoint.isJoint = true;
    QCOMPARE(CableConverter::segmentDescriptionId(SegmentNode(unnamedJoint), nullptr), joint->id());
}

void TestCableConverterImport::failedCableTakesOnlyItsOwnStations()
{
    // Two new cables share a new station; the second fails in a phase the model does not have.
    const auto shared = stationNode("Shared");
    // Creating the first cable registers the shared station, so for the second cable it is already
    // there and not its own.
    Cable* first = CableConverter::createCable(newCable(stationNode("Own 1"), shared));
    QVERIFY(first);
    const auto own = stationNode("Own 2");
    // The three ordinary segments are valid; the one added in phase 5 is what makes the creation
    // fail.
    auto broken = newCable(own, shared);
    SegmentRecord bad;
    bad.uuid = QUuid::createUuid();
    bad.phase = 5;
    bad.length = 10;
    broken->addSegment(QSharedPointer<SegmentNode>::create(bad));
    m_log->clear();
    QVERIFY(!CableConverter::createCable(broken));
    QCOMPARE(count(m_log, QxtLogger::CriticalLevel, "could not be added!"), 1);
    QVERIFY(!cables()->cable(broken->uuid()));
    QVERIFY(!cables()->station(own->uuid()));
    QVERIFY(cables()->station(shared->uuid()));
    // Comparing the pointers shows that the first cable still refers to the registered station
    // object and that the clean-up did not replace it.
    QCOMPARE(first->stationB(), cables()->station(shared->uuid()));
    // The first cable still stores with its stations.
    QVERIFY(first->stationA()->save() && first->stationB()->save());
    QVERIFY(first->save());
}

// Qt Test calls the test of the same name once for each row. The first column selects the branch
// that builds the input there, so a new row needs a matching branch, or its record would hold no
// picture at all.
void TestCableConverterImport::picturesAreReadWithinBounds_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("taken");
    QTest::newRow("small png file") << "file" << true;
    QTest::newRow("small png data") << "data" << true;
    QTest::newRow("relative path") << "relative" << false;
    QTest::newRow("symbolic link") << "link" << false;
    QTest::newRow("file over 20 MiB") << "large file" << false;
    QTest::newRow("data over 20 MiB") << "large data" << false;
    QTest::newRow("header of a huge image") << "huge" << false;
    QTest::newRow("damaged data") << "damaged" << false;
}

void TestCableConverterImport::picturesAreReadWithinBounds()
{
    QFETCH(QString, picture);
    QFETCH(bool, taken);
    const QString file = m_dir.filePath(picture + ".png");
    StationRecord record;
    record.location = "Pictured";
    // These three rows use the same valid 40 x 30 file, so only the way it is addressed can decide
    // whether it is taken.
    if (picture == "file" || picture == "relative" || picture == "link") {
        QFile out(m_dir.filePath("small.png"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(png(QSize(40, 30)));
        out.close();
        record.imagePath = picture == "relative" ? QStringLiteral("small.png") : out.fileName();
        if (picture == "link") {
            // QFile::link does not overwrite an existing name, so a leftover is removed first.
            QFile::remove(file);
            QVERIFY(QFile::link(out.fileName(), file));
            record.imagePath = file;
        }
    } else if (picture == "data") {
        record.imageData = QString::fromLatin1(png(QSize(40, 30)).toBase64());
    } else if (picture == "large file") {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(png(QSize(40, 30)));
        // The limit is 20 x 1048576 = 20971520 bytes and the file is made one byte longer. It
        // still begins with a complete PNG, so its size is the only reason to refuse it.
        QVERIFY(out.resize((qint64(20) << 20) + 1));
        out.close();
        record.imagePath = file;
    } else if (picture == "large data") {
        // Base64 turns 4 characters into 3 bytes, so 28 Mi characters stand for 21 MiB of data,
        // just above the limit.
        record.imageData = QString((qint64(28) << 20), QLatin1Char('A'));
    } else if (picture == "huge") {
        record.imageData = QString::fromLatin1(hugePngHeader().toBase64());
    } else if (picture == "damaged") {
        // The signature and the header chunk take 33 bytes, so 30 bytes end inside the checksum of
        // the header, before any pixel data.
        record.imageData = QString::fromLatin1(png(QSize(40, 30)).left(30).toBase64());
    }
    Station* station = cables()->addStation(QUuid::createUuid());
    QVERIFY(station);
    const QImage before = station->image();
    m_log->clear();
    CableConverter::applyStationNode(station, StationNode(record));
    // A refused picture must not stop the rest of the record from being applied, so the name is
    // checked in every row.
    QCOMPARE(station->name(), QString("Pictured"));
    if (taken) {
        QCOMPARE(station->image().size(), QSize(40, 30));
        QCOMPARE(count(m_log, QxtLogger::WarningLevel, "Station picture ignored:"), 0);
    } else {
        QCOMPARE(station->image(), before);
        QCOMPARE(count(m_log, QxtLogger::WarningLevel, "Station picture ignored:"), 1);
    }
}

void TestCableConverterImport::segmentsMatchByPosition()
{
    const Scene scene = makeScene();
    Cable* cable = scene.cable;
    NodeChanges changes;
    // With fresh ids on the node's side, no pair can come from equal ids; only the position within
    // the phase is left to match by.
    changes.newSegmentIds = true;
    const auto node = nodeOf(cable, changes);
    const CableConverter::SegmentPairs pairs = CableConverter::matchSegmentsByPosition(*node);
    QCOMPARE(pairs.keys(), (QList<int>{0, 1, 2}));
    for (int phase : {0, 1, 2}) {
        QCOMPARE(pairs.value(phase).size(), 3);
        // In each pair the first id is the local segment's and the second the node's.
        QCOMPARE(pairs.value(phase).first().first, cable->segmentsOfPhase(unsigned(phase)).first());
        QCOMPARE(pairs.value(phase).first().second, node->segments(phase).first()->record().uuid);
    }
    QVERIFY(CableConverter::segmentUuidsAreNew(cable, *node));
    QVERIFY(!CableConverter::segmentUuidsAreNew(cable, *nodeOf(cable)));
    // One phase with a segment less: no pairs at all.
    auto shorter = QSharedPointer<CableNode>::create(node->record());
    shorter->setStationA(node->stationA());
    shorter->setStationB(node->stationB());
    for (int phase : {0, 1, 2}) {
        const auto segments = node->segments(phase);
        // Phase 1 stops after 2 of its 3 segments while phases 0 and 2 keep all 3. The mismatch in
        // one phase has to discard the pairs of the others too.
        for (int i = 0; i < segments.size() - (phase == 1 ? 1 : 0); ++i)
            shorter->addSegment(qSharedPointerConstCast<SegmentNode>(segments.at(i)));
    }
    QVERIFY(CableConverter::matchSegmentsByPosition(*shorter).isEmpty());
}

void TestCableConverterImport::fingerprintsOldAndNew()
{
    const Scene scene = makeScene();
    Cable* cable = scene.cable;
    Segment* section = cable->segment(cable->segmentsOfPhase(0).first());
    QVERIFY(CableBuilder::setSegmentLength(cable, 12.5, section->id()));
    SegmentRecord record;
    record.length = 12;
    auto node = QSharedPointer<SegmentNode>::create(record);
    // The description is taken from the local segment itself, so only the length can make the two
    // differ.
    node->setSegmentDescription(QSharedPointer<SegmentDescriptionNode>::create(
        CableConverter::segmentDescriptionRecord(section->segmentDescription())));
    // 12.5 m against a node of 12 m never matches with the new fingerprint.
    QVERIFY(!CableConverter::segmentMatches(section, node, true));
    QVERIFY(CableBuilder::setSegmentLength(cable, 12.0, section->id()));
    QVERIFY(CableConverter::segmentMatches(section, node, true));
    // The old one also takes velocity, insulation and the stored name.
    const SegmentDescription* description = section->segmentDescription();
    SegmentDescriptionRecord old = node->segmentDescription()->record();
    old.name = description->entity().name();
    old.velocity = description->velocity();
    old.isolationUuid =
        description->segmentIsolation() ? description->segmentIsolation()->id() : QUuid();
    auto oldNode = QSharedPointer<SegmentNode>::create(record);
    oldNode->setSegmentDescription(QSharedPointer<SegmentDescriptionNode>::create(old));
    // The last argument selects the fingerprint: true for the new one, false for the old one.
    QVERIFY(CableConverter::segmentMatches(section, oldNode, false));
    // Six significant digits of the velocity count.
    old.velocity *= 1.01;
    // One percent, say from 1.6e8 to 1.616e8, already shows in the third significant digit, well
    // within the six that count.
    auto otherVelocity = QSharedPointer<SegmentNode>::create(record);
    otherVelocity->setSegmentDescription(QSharedPointer<SegmentDescriptionNode>::create(old));
    QVERIFY(!CableConverter::segmentMatches(section, otherVelocity, false));
    // A segment without description has no fingerprint, and the map stays empty.
    QCOMPARE(CableConverter::segmentFingerprint(SegmentNode(record), true), 0u);
    NodeChanges changes;
    changes.newSegmentIds = true;
    auto bare = nodeOf(cable, changes);
    auto without = QSharedPointer<CableNode>::create(bare->record());
    // Building each segment from its record alone drops the description, which is the only
    // difference from the node that does match.
    for (int phase : {0, 1, 2}) {
        for (const auto& segment : bare->segments(phase))
            without->addSegment(QSharedPointer<SegmentNode>::create(segment->record()));
    }
    QVERIFY(CableConverter::matchSegmentsByFingerprint(*without).isEmpty());
    QVERIFY(!CableConverter::matchSegmentsByFingerprint(*bare).isEmpty());
}

void TestCableConverterImport::segmentIdsFollowOnlyAnEqualCount()
{
    const Scene scene = makeScene();
    Cable* cable = scene.cable;
    const QList<QUuid> before = cable->segmentsOfPhase(0);
    NodeChanges changes;
    changes.newSegmentIds = true;
    auto node = nodeOf(cable, changes);
    // The extra segment stays in the record's default phase and gives the node one segment more
    // than the local cable has.
    SegmentRecord extra;
    extra.uuid = QUuid::createUuid();
    extra.length = 5;
    node->addSegment(QSharedPointer<SegmentNode>::create(extra));
    QVERIFY(!CableConverter::applySegmentUuids(*node));
    // The refusal must come before anything is changed, so the local ids are compared as a whole
    // list.
    QCOMPARE(cable->segmentsOfPhase(0), before);
}

void TestCableConverterImport::updateWithoutStationBStillAppliesTheRest()
{
    const Scene scene = makeScene();
    Cable* cable = scene.cable;
    NodeChanges changes;
    changes.withoutStationB = true;
    changes.newSegmentIds = true;
    auto node = nodeOf(cable, changes);
    CableRecord record = node->record();
    // value() gives null when there is no third terminator, and a random id then takes its place.
    // Only the id is compared later, so it need not belong to a known terminator.
    const QUuid otherTermination = cables()->terminators().value(2)
                                       ? cables()->terminators().value(2)->id()
                                       : QUuid::createUuid();
    record.terminationB = otherTermination;
    const QUuid otherSwitchgear = QUuid::createUuid();
    record.switchgearA = otherSwitchgear;
    // The changed record goes in when the node is created, so a second node is built around it.
    // Station A and the segments are carried over, and B stays missing.
    auto changed = QSharedPointer<CableNode>::create(record);
    changed->setStationA(node->stationA());
    for (int phase : {0, 1, 2}) {
        for (const auto& segment : node->segments(phase))
            changed->addSegment(qSharedPointerConstCast<SegmentNode>(segment));
    }
    // Starting from the exported rating keeps its cable id right; a rating of another cable is not
    // taken over, as stationsAndRating shows.
    EvaluationRecord rating = node->evaluation()->record();
    rating.comment = "brought along";
    changed->setEvaluation(QSharedPointer<EvaluationNode>::create(rating));
    m_log->clear();
    // False reports only that the update was incomplete. The checks below show that rating,
    // termination, switchgear and segment ids were applied all the same.
    QVERIFY(!CableConverter::updateCableUuids(*changed));
    QCOMPARE(count(m_log, QxtLogger::WarningLevel, "Cable Uuids could not be updated."), 1);
    QCOMPARE(cable->rating().comment(), QString("brought along"));
    QCOMPARE(cable->entity().terminationBId(), otherTermination);
    QCOMPARE(cable->entity().switchgearAId(), otherSwitchgear);
    // The segments carry the source's ids (found under their old ones until stored).
    for (int phase : {0, 1, 2}) {
        const QList<QUuid> local = cable->segmentsOfPhase(unsigned(phase));
        const auto nodes = node->segments(phase);
        // Equal sizes are checked first, because the loop indexes both lists by the same position.
        QCOMPARE(local.size(), nodes.size());
        for (int i = 0; i < local.size(); ++i)
            QCOMPARE(cable->segment(local.at(i))->id(), nodes.at(i)->record().uuid);
    }
}

REPORT_TEST_MAIN(TestCableConverterImport)
#include "tst_cableconverterimport.moc"
