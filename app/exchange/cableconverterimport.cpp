// The import half of CableConverter: cable nodes of a source become cables of the cable model,
// and a stored cable is brought in line with a node of the same cable.

#include "exchange/cableconverter.h"

#include "cables/cable.h"
#include "cables/cablebuilder.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/segmenttype.h"
#include "cables/station.h"
#include "cables/switchgear.h"
#include "cables/terminator.h"
#include "core/corecontext.h"
#include "core/unitconverter.h"
#include "db/databasemanager.h"
#include "db/ratingentity.h"
#include "db/ratingrepository.h"
#include "db/segmenttypeentity.h"
#include "exchange/cablenode.h"
#include "exchange/evaluationnode.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

#include <qxtlogger.h>

namespace {

const char Tag[] = "[CableConverter]: ";

// A picture from a source is read only within these bounds: a file or decoded data of at most
// 20 MiB, an image of at most 100 megapixels.
constexpr qint64 MaxPictureBytes = qint64(20) << 20;
constexpr qint64 MaxPicturePixels = qint64(100) * 1000 * 1000;

// Gives null when there is no core context. The callers here test for that and give up with a
// null, a false or a plain return, so nothing of the model is touched without a manager.
CableManager* manager()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->cableManager() : nullptr;
}

// Kind 1 gives a test for cable types, kind 2 one for joint types, and another kind an empty test.
// importSegmentDescriptions hands the test to the search by name, so that a joint and a cable
// description of the same name are kept apart.
AbstractCableDataSource::SegmentTypeTest kindTest(int kind)
{
    if (kind == 1)
        return [](const SegmentType* type) { return type && type->isCable(); };
    if (kind == 2)
        return [](const SegmentType* type) { return type && type->isJoint(); };
    return {};
}

// The picture of the reader, or a null image with the reason it was not read.
QImage readPicture(QImageReader& reader, QString& reason)
{
    // The size comes from the reader before the pixels are decoded, so an image over the limit is
    // refused before memory is spent on it.
    const QSize size = reader.size();
    // The product is formed in qint64 because 50000 x 50000 is 2,500,000,000 and no longer fits an
    // int. An image of 10000 x 10000 lies exactly on the limit and is read; one of 12000 x 9000
    // has 108 million pixels and is refused.
    if (size.isValid() && qint64(size.width()) * size.height() > MaxPicturePixels) {
        reason = QStringLiteral("the image announces %1 x %2 pixels")
                     .arg(size.width())
                     .arg(size.height());
        return QImage();
    }
    QImage image = reader.read();
    if (image.isNull())
        reason = reader.errorString();
    return image;
}

QImage pictureFromPath(const QString& path, QString& reason)
{
    const QFileInfo info(path);
    // isFile() follows a link to its target, so links need a test of their own. A relative path is
    // refused because it would be resolved against the program's working directory.
    if (!info.isAbsolute() || info.isSymLink() || !info.isFile()) {
        reason = QStringLiteral("%1 is no regular file").arg(path);
        return QImage();
    }
    if (info.size() > MaxPictureBytes) {
        reason = QStringLiteral("%1 holds %2 bytes").arg(path).arg(info.size());
        return QImage();
    }
    QImageReader reader(path);
    return readPicture(reader, reason);
}

// Estimates the decoded size from the length of the text, so that too large a picture is refused
// before anything is decoded. For example, 28,000,000 characters stand for 21,000,000 bytes, which
// is above the limit of 20,971,520.
QImage pictureFromData(const QString& data, QString& reason)
{
    // Base64 gives three bytes for every four characters.
    if (qint64(data.size()) / 4 * 3 > MaxPictureBytes) {
        reason = QStringLiteral("the picture data hold about %1 bytes").arg(data.size() / 4 * 3);
        return QImage();
    }
    // The buffer keeps a pointer to these bytes and the reader one to the buffer, so the three
    // must be declared in this order and live until the picture is read.
    QByteArray bytes = QByteArray::fromBase64(data.toLatin1());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readPicture(reader, reason);
}

// Keeps six significant digits, so that tiny differences between a stored length and one from a
// source do not change a fingerprint: 123.45678 and 123.4568 both become "123.457".
QString lengthText(double length)
{
    return QString::number(length, 'g', 6);
}

// Text of the newer fingerprint: joint or not, length and the id of the description. The velocity,
// isolation and name play no part, because the id stands for the description as a whole.
QString newPrint(bool joint, double length, const QUuid& description)
{
    return QString(QChar(joint ? 1 : 0)) + lengthText(length) + description.toString();
}

// Text of the older fingerprint, which does without the description's id and puts its contents in:
// velocity, isolation and name. Two descriptions with different ids but equal contents therefore
// give the same text.
QString oldPrint(bool joint, double velocity, const QUuid& isolation, double length,
                 const QString& name)
{
    return QString(QChar(joint ? 1 : 0)) + QString::number(velocity, 'g', 6) +
           isolation.toString() + lengthText(length) + name;
}

// An id for which the cable has no segment is left out, so this list can be shorter than the id
// list of the phase. matchSegmentsByFingerprint relies on comparing the two sizes to notice that.
QList<Segment*> storedSegments(const Cable* cable, int phase)
{
    QList<Segment*> segments;
    for (const QUuid& id : cable->segmentsOfPhase(unsigned(phase))) {
        if (Segment* segment = cable->segment(id))
            segments.append(segment);
    }
    return segments;
}

// The indices come from an unordered container; sorting them makes the phases run in the same
// order each time.
QList<int> storedPhases(const Cable* cable)
{
    QList<int> phases = cable->phaseIndices().values();
    std::sort(phases.begin(), phases.end());
    return phases;
}

// Looks the node's cable up by its id among the manager's cables, not among the temporary ones.
// Null means that there is no manager or no cable of this id.
Cable* storedCable(const CableNode& node)
{
    CableManager* cables = manager();
    return cables ? cables->cable(node.uuid()) : nullptr;
}

} // namespace

Cable* CableConverter::createCable(const QSharedPointer<CableNode>& node)
{
    return buildCable(node, false);
}

Cable* CableConverter::createTemporaryCable(const QSharedPointer<CableNode>& node)
{
    return buildCable(node, true);
}

// Builds the cable in the model in a fixed order: descriptions, record, stations, segments phase
// by phase, and the rating last. Null is returned for a missing node, manager or station, and also
// when one phase cannot be built; in that last case what was added so far is taken out again, so a
// caller does not get a cable with some of its phases.
Cable* CableConverter::buildCable(const QSharedPointer<CableNode>& node, bool temporary)
{
    CableManager* cables = manager();
    if (!node || !cables)
        return nullptr;
    if (!node->stationA() || !node->stationB()) {
        qxtLog->critical(Tag, "Stations not set.");
        return nullptr;
    }
    Cable* cable =
        temporary ? cables->addTemporaryCable(node->uuid()) : cables->addCable(node->uuid());
    if (!cable)
        return nullptr;
    // The descriptions go in first, so that the program knows them by the time the segments
    // referring to them are built.
    importSegmentDescriptions(*node);
    // Has to run before applyStations: it writes the record's switchgear and termination ids even
    // when they are null, and applyStations then fills the null ones. The other way round, the ids
    // found through the stations would be overwritten with null.
    applyCableRecord(cable, node->record());
    applyStations(cable, *node);
    QList<int> phases = node->phases();
    std::sort(phases.begin(), phases.end());
    for (int phase : phases) {
        if (CableBuilder::buildSegments(cable, *node, phase))
            continue;
        qxtLog->critical(Tag, "Segments for phase ", phase, " could not be added!");
        if (temporary) {
            // Only the comparison copy goes; the stored cable of the same id stays untouched.
            if (cables->temporaryCable(node->uuid()) == cable)
                cables->clearTemporaryCables();
        } else {
            // Goes through this class's own removeCable, which also takes out the stations that
            // were added for this cable and that no other cable uses.
            removeCable(cable->id());
        }
        return nullptr;
    }
    // Comes after applyStations, because the rating values of the two ends are stored under the
    // ids of the terminations the cable has by then.
    applyEvaluation(*node, cable);
    return cable;
}

// Adds the descriptions the program does not know yet. One with an id is looked up by the id
// alone, one without by name and kind; a description already there is left as it is, even if its
// velocity or isolation differs from the source's. Kind 0 is skipped.
void CableConverter::importSegmentDescriptions(const CableNode& node)
{
    CableManager* cables = manager();
    if (!cables)
        return;
    for (const QSharedPointer<SegmentDescriptionNode>& description : node.segmentDescriptions()) {
        const SegmentDescriptionRecord& r = description->record();
        if (r.segmentType == 0)
            continue;
        const AbstractCableDataSource::SegmentTypeTest test = kindTest(r.segmentType);
        // What the program has is never changed by an import.
        const SegmentDescription* existing = !r.uuid.isNull()
                                                 ? cables->segmentDescription(r.uuid)
                                                 : cables->segmentDescriptionByName(r.name, test);
        if (existing)
            continue;
        SegmentDescription* created = cables->addSegmentDescription(r.uuid);
        if (!created)
            continue;
        created->setName(r.name);
        created->setVelocity(r.velocity);
        QUuid typeId;
        if (r.segmentType == 1) {
            typeId = Db::SegmentTypeEntity::CableTypeId;
        } else if (r.segmentType == 2) {
            typeId = Db::SegmentTypeEntity::JointTypeId;
        } else {
            qxtLog->warning(Tag, "Unkown apiCableType", r.segmentType, " (", 2,
                            "ExchangeSegmentTypeJoint,", 1, "ExchangeSegmentTypeCable)");
        }
        created->setSegmentType(cables->segmentType(typeId));
        // A joint gets no isolation from here. For another kind, an isolation id the program does
        // not know is replaced with the default isolation, and a null id leaves the isolation as
        // it was on creation.
        if (r.segmentType != 2 && !r.isolationUuid.isNull()) {
            SegmentIsolation* isolation = cables->segmentIsolation(r.isolationUuid);
            created->setSegmentIsolation(isolation ? isolation : cables->defaultSegmentIsolation());
        }
    }
}

void CableConverter::applyCableRecord(Cable* cable, const CableRecord& record)
{
    if (!cable)
        return;
    cable->setCableNumber(record.number);
    // Types 1 to 3 are taken over and anything else becomes 0, so a source's 4 or -1 is stored as
    // 0.
    cable->setCableType(record.cableType >= 1 && record.cableType <= 3 ? record.cableType : 0);
    cable->setCarrier(record.owner);
    cable->setComment(record.comment);
    cable->setInstallationDate(record.installationDate);
    cable->setLastModified(record.lastModified);
    cable->setLocation(record.location);
    // The exchange carries U0 in kV; the program keeps the peak voltage in volts.
    cable->setOperationVoltage(UnitConverter::rmsToPeak(record.operationVoltage * 1000.0));
    cable->setSwitchgearA(record.switchgearA);
    cable->setSwitchgearB(record.switchgearB);
    cable->setTerminationA(record.terminationA);
    cable->setTerminationB(record.terminationB);
    cable->setImportance(record.importance);
}

// Gives both ends their station, then fills the switchgear and termination ids the record left
// null from what the station node names. An id in the record has priority and is not looked at
// again here. Both station nodes may be null, as the three lookups test for that.
void CableConverter::applyStations(Cable* cable, const CableNode& node)
{
    if (!cable)
        return;
    const QSharedPointer<StationNode> a = node.stationA();
    const QSharedPointer<StationNode> b = node.stationB();
    cable->setStationA(stationForNode(a.data()));
    if (node.record().switchgearA.isNull()) {
        if (const SwitchGear* gear = switchGearForNode(a.data()))
            cable->setSwitchgearA(gear->id());
    }
    if (node.record().terminationA.isNull()) {
        if (const Terminator* termination = terminatorForNode(a.data()))
            cable->setTerminationA(termination->id());
    }
    cable->setStationB(stationForNode(b.data()));
    if (node.record().switchgearB.isNull()) {
        if (const SwitchGear* gear = switchGearForNode(b.data()))
            cable->setSwitchgearB(gear->id());
    }
    if (node.record().terminationB.isNull()) {
        if (const Terminator* termination = terminatorForNode(b.data()))
            cable->setTerminationB(termination->id());
    }
}

// A station already registered under the id is returned unchanged; the node's data go only into a
// station that was just added. If both ends name the same id, the second call finds the station
// the first one added, and the cable has one station at both ends.
Station* CableConverter::stationForNode(const StationNode* node)
{
    CableManager* cables = manager();
    if (!node || !cables)
        return nullptr;
    if (Station* registered = cables->station(node->uuid()))
        return registered;
    // A station without an id gets a fresh one, so it can be told from other stations later on.
    const QUuid id = node->uuid().isNull() ? QUuid::createUuid() : node->uuid();
    Station* station = cables->addStation(id);
    if (station)
        applyStationNode(station, *node);
    return station;
}

// Tries the id first, then the name, and falls back to the default switchgear, so the id decides
// when id and name point to different entries. terminatorForNode works the same way.
SwitchGear* CableConverter::switchGearForNode(const StationNode* node)
{
    CableManager* cables = manager();
    if (!node || !cables)
        return nullptr;
    if (SwitchGear* gear = cables->switchGear(node->record().switchgearUuid))
        return gear;
    if (SwitchGear* gear = cables->switchGearByName(node->record().switchgearName))
        return gear;
    return cables->defaultSwitchGear();
}

Terminator* CableConverter::terminatorForNode(const StationNode* node)
{
    CableManager* cables = manager();
    if (!node || !cables)
        return nullptr;
    if (Terminator* termination = cables->terminator(node->record().terminationUuid))
        return termination;
    if (Terminator* termination = cables->terminatorByName(node->record().terminationName))
        return termination;
    return cables->defaultTerminator();
}

// Serves new stations through stationForNode and known ones through updateStations. Texts are
// overwritten in any case, but the picture only if one could be read, so a station keeps its old
// picture when the source has none or an unreadable one.
void CableConverter::applyStationNode(Station* station, const StationNode& node)
{
    if (!station)
        return;
    const StationRecord& r = node.record();
    station->setName(r.location);
    station->setCity(r.city);
    station->setDescription(r.description);
    QImage picture;
    QString reason;
    if (!r.imagePath.isEmpty()) {
        picture = pictureFromPath(r.imagePath, reason);
        if (picture.isNull())
            qxtLog->warning(Tag, "Station picture ignored:", reason);
    }
    // The embedded data are the second choice: they are read when no path is given or the file at
    // the path yielded no picture.
    if (picture.isNull() && !r.imageData.isEmpty()) {
        reason.clear();
        picture = pictureFromData(r.imageData, reason);
        if (picture.isNull())
            qxtLog->warning(Tag, "Station picture ignored:", reason);
    }
    if (!picture.isNull())
        station->setImage(picture);
}

// Stands in for an evaluation that belongs to another cable. It carries the right cable id and no
// values, so applyEvaluationRecord writes the general fields and leaves the ratings of segments
// and ends alone.
QSharedPointer<EvaluationNode> CableConverter::emptyEvaluationNode(const QUuid& cableId)
{
    EvaluationRecord record;
    record.automatic = -1;
    record.oldCable = -1;
    record.eventselectionmodel = -1;
    record.cableID = cableId;
    return QSharedPointer<EvaluationNode>::create(record);
}

// Changes the cable's rating to what the node's evaluation says. The cable must have its
// terminations by now, as applyEvaluationRecord reads them. A node without an evaluation leaves
// the rating as it is.
void CableConverter::applyEvaluation(const CableNode& node, Cable* cable)
{
    if (!cable)
        return;
    QSharedPointer<EvaluationNode> evaluation = node.evaluation();
    if (!evaluation) {
        qxtLog->warning(Tag, "Evaluation Node invalid! Line: ", 1328);
        return;
    }
    // The rating of another cable would rate segments this cable does not have.
    if (evaluation->record().cableID != cable->id())
        evaluation = emptyEvaluationNode(cable->id());
    Db::RatingEntity rating = cable->rating();
    applyEvaluationRecord(*evaluation, cable, !cable->id().isNull(), rating);
    cable->setRating(rating);
}

void CableConverter::applyEvaluationRecord(const EvaluationNode& evaluation, const Cable* cable,
                                           bool withValues, Db::RatingEntity& rating)
{
    const EvaluationRecord& r = evaluation.record();
    rating.setTaskId(r.taskID);
    rating.setCableId(r.cableID);
    rating.setComment(r.comment);
    rating.setEventSelectionModel(Db::RatingEntity::EventSelection(r.eventselectionmodel));
    rating.setAutomatic(Db::RatingEntity::Tristate(r.automatic));
    rating.setOldCable(Db::RatingEntity::Tristate(r.oldCable));
    rating.setMeasureTime(r.measureTime);
    // Callers that want just the general fields stop here; applyEvaluation asks for the values
    // when the cable has an id.
    if (!withValues)
        return;
    const QUuid endA = cable && cable->terminationA() ? cable->terminationA()->id() : QUuid();
    const QUuid endB = cable && cable->terminationB() ? cable->terminationB()->id() : QUuid();
    QList<int> phases = r.values.keys();
    std::sort(phases.begin(), phases.end());
    for (int phase : qAsConst(phases)) {
        // A phase without values is skipped, so that its ends are not written either and keep what
        // the rating holds for them.
        if (r.values.value(phase).isEmpty())
            continue;
        rating.setTerminationAValue(phase, endA, evaluation.terminationAValue(phase));
        rating.setTerminationBValue(phase, endB, evaluation.terminationBValue(phase));
        QList<QUuid> ids = evaluation.segmentIds(phase);
        // The id list of a phase can hold the two terminations as well. They were written as ends
        // above and must not be entered a second time as segments.
        ids.removeAll(endA);
        ids.removeAll(endB);
        for (const QUuid& id : qAsConst(ids))
            rating.setSegmentValue(phase, id, evaluation.segmentValue(phase, id));
    }
}

// Takes out the cable and those of its stations that exist only in memory and that nobody else
// uses. A stored station stays, and so does one at the end of another cable or of a temporary
// copy, which would otherwise point to a removed station.
void CableConverter::removeCable(const QUuid& cableId)
{
    CableManager* cables = manager();
    Cable* cable = cables ? cables->cable(cableId) : nullptr;
    if (!cable)
        return;
    // By id: both ends may be one station, which goes only once.
    QList<QUuid> ends;
    for (const Station* station : {cable->stationA(), cable->stationB()}) {
        if (station && !ends.contains(station->id()))
            ends.append(station->id());
    }
    for (const QUuid& end : qAsConst(ends)) {
        Station* station = cables->station(end);
        if (!station || station->isStored())
            continue;
        // A station that another cable of this import uses stays with that cable.
        bool shared = false;
        // The list still contains the cable being removed, since that goes last; only a different
        // id makes the station shared.
        for (const QUuid& other : cables->cableIdsOfStation(station))
            shared = shared || other != cableId;
        for (const Cable* temporary : cables->temporaryCables()) {
            shared =
                shared || (temporary && temporary != cable &&
                           (temporary->stationA() == station || temporary->stationB() == station));
        }
        if (!shared)
            cables->removeStation(station->id());
    }
    cables->removeCable(cableId);
}

// Condenses what describes a segment into one number, so that segments can be recognised when
// their ids differ. Zero is returned for a segment without a description, and
// matchSegmentsByFingerprint takes a zero as "no fingerprint". This overload and the one for nodes
// must put the same values in the same order, or nothing would match any more.
uint CableConverter::segmentFingerprint(const Segment& segment, bool newFingerprint)
{
    const SegmentDescription* description = segment.segmentDescription();
    if (!description)
        return 0;
    const QString text =
        newFingerprint
            ? newPrint(segment.isJoint(), segment.length(), description->id())
            : oldPrint(segment.isJoint(), description->velocity(),
                       description->segmentIsolation() ? description->segmentIsolation()->id()
                                                       : QUuid(),
                       segment.length(), description->entity().name());
    // The seed is fixed at 0, so equal texts give equal numbers on both sides.
    return qHash(text, 0);
}

uint CableConverter::segmentFingerprint(const SegmentNode& segment, bool newFingerprint)
{
    const QSharedPointer<SegmentDescriptionNode> description = segment.segmentDescription();
    if (!description)
        return 0;
    const SegmentRecord& r = segment.record();
    const SegmentDescriptionRecord& d = description->record();
    const QString text =
        newFingerprint ? newPrint(r.isJoint, double(r.length), d.uuid)
                       : oldPrint(r.isJoint, d.velocity, d.isolationUuid, double(r.length), d.name);
    return qHash(text, 0);
}

// Both sides must use the same kind of fingerprint, as the newer and the older text of one segment
// differ. Callers choose it by the file version: the newer one from version 3 on.
bool CableConverter::segmentMatches(const Segment* stored,
                                    const QSharedPointer<const SegmentNode>& node,
                                    bool newFingerprint)
{
    return stored && node &&
           segmentFingerprint(*stored, newFingerprint) == segmentFingerprint(*node, newFingerprint);
}

// One shared id in a phase is enough for false: the source then already uses the stored ids, and
// remapSegmentReferences has nothing to translate. The comparison is made phase by phase, so the
// same id in another phase does not count.
bool CableConverter::segmentUuidsAreNew(const Cable* stored, const CableNode& node)
{
    if (!stored)
        return true;
    for (int phase : storedPhases(stored)) {
        const QList<QUuid> ids = stored->segmentsOfPhase(unsigned(phase));
        for (const QSharedPointer<const SegmentNode>& segment : node.segments(phase)) {
            if (ids.contains(segment->record().uuid))
                return false;
        }
    }
    return true;
}

// Pairs stored id and source id of the segments that stand at the same place and have equal
// fingerprints. One phase with a different number of segments, or without a single match, gives up
// the whole result, so that remapSegmentReferences turns to the fingerprint search. Within a
// phase, single segments that do not match are merely left out.
CableConverter::SegmentPairs CableConverter::matchSegmentsByPosition(const CableNode& node)
{
    const Cable* stored = storedCable(node);
    if (!stored)
        return {};
    const bool newFingerprint = node.record().fileVersion > 2;
    SegmentPairs pairs;
    for (int phase : storedPhases(stored)) {
        const QList<QSharedPointer<const SegmentNode>> nodes = node.segments(phase);
        const QList<Segment*> segments = storedSegments(stored, phase);
        if (nodes.isEmpty() || segments.isEmpty() || nodes.size() != segments.size())
            return {};
        QList<QPair<QUuid, QUuid>> phasePairs;
        for (const Segment* segment : segments) {
            // A position outside the node list gives no pair.
            const int at = segment->position();
            if (at < 0 || at >= nodes.size())
                continue;
            if (segmentMatches(segment, nodes.at(at), newFingerprint))
                phasePairs.append({segment->id(), nodes.at(at)->record().uuid});
        }
        if (phasePairs.isEmpty())
            return {};
        pairs.insert(phase, phasePairs);
    }
    return pairs;
}

// Pairs segments by fingerprint alone, for cables where segments were added or dropped and
// positions have shifted. With stored prints A, B, C and source prints A, X, B, C, the stored list
// is walked: A is found at 0, B at 2 and C at 3, which gives three pairs although the counts
// differ.
CableConverter::SegmentPairs CableConverter::matchSegmentsByFingerprint(const CableNode& node)
{
    const Cable* stored = storedCable(node);
    if (!stored)
        return {};
    const bool newFingerprint = node.record().fileVersion >= 3;
    SegmentPairs pairs;
    for (int phase : storedPhases(stored)) {
        const QList<QUuid> storedIds = stored->segmentsOfPhase(unsigned(phase));
        QList<QUuid> nodeIds;
        QList<uint> nodePrints;
        for (const QSharedPointer<const SegmentNode>& segment : node.segments(phase)) {
            nodeIds.append(segment->record().uuid);
            if (const uint print = segmentFingerprint(*segment, newFingerprint))
                nodePrints.append(print);
        }
        QList<uint> storedPrints;
        for (const Segment* segment : storedSegments(stored, phase)) {
            if (const uint print = segmentFingerprint(*segment, newFingerprint))
                storedPrints.append(print);
        }
        // Ids and prints are used with the same index below. If a segment had no print, the lists
        // would be shifted against each other, so unequal sizes end the search with no pairs at
        // all.
        if (nodeIds.isEmpty() || nodeIds.size() != nodePrints.size() || storedIds.isEmpty() ||
            storedIds.size() != storedPrints.size())
            return {};
        // The shorter list is walked and the longer one searched; on equal length it is the stored
        // one that is walked. The pairs hold the stored id first in both cases.
        const bool walkStored = storedPrints.size() <= nodePrints.size();
        const QList<uint>& walked = walkStored ? storedPrints : nodePrints;
        const QList<uint>& other = walkStored ? nodePrints : storedPrints;
        bool skip = false;
        QList<QPair<QUuid, QUuid>> phasePairs;
        for (int j = 0; j < walked.size(); ++j) {
            QUuid storedId;
            QUuid nodeId;
            const int k = other.indexOf(walked.at(j), j + (skip ? 1 : 0));
            if (k >= 0) {
                storedId = walkStored ? storedIds.at(j) : storedIds.at(k);
                nodeId = walkStored ? nodeIds.at(k) : nodeIds.at(j);
            }
            if (nodeIds.contains(storedId) || storedId.isNull() || nodeId.isNull()) {
                skip = j + 1 >= storedIds.size() || !nodeIds.contains(storedIds.at(j + 1));
                continue;
            }
            phasePairs.append({storedId, nodeId});
        }
        if (!phasePairs.isEmpty())
            pairs.insert(phase, phasePairs);
    }
    return pairs;
}

// Null ids are left out, so a phase's list can be shorter than its segment list. applySegmentUuids
// uses this: three stored segments against three nodes, one without an id, give a total of 2 and
// stop it.
QHash<int, QList<QUuid>> CableConverter::nodeSegmentUuids(const CableNode& node)
{
    QHash<int, QList<QUuid>> ids;
    for (int phase : node.phases()) {
        for (const QSharedPointer<const SegmentNode>& segment : node.segments(phase)) {
            if (!segment->record().uuid.isNull())
                ids[phase].append(segment->record().uuid);
        }
    }
    return ids;
}

// Rewrites the segment ids in the cable's ratings from the stored ones to the source's. It needs
// the stored segments with their old ids, so it must run before they are rebuilt or renamed. False
// means that there is no cable or that no segment could be matched; the caller must not go on to
// change the segments then.
bool CableConverter::remapSegmentReferences(const CableNode& node)
{
    CableManager* cables = manager();
    const Cable* stored = storedCable(node);
    if (!stored || !cables)
        return false;
    const QList<Db::RatingEntity*> ratings = cables->cableRatings(stored->id());
    // Without stored segments no rating names one: there is nothing to rewrite.
    if (!segmentUuidsAreNew(stored, node) || ratings.isEmpty() || stored->allSegments().isEmpty())
        return true;
    SegmentPairs pairs = matchSegmentsByPosition(node);
    if (pairs.isEmpty())
        pairs = matchSegmentsByFingerprint(node);
    if (pairs.isEmpty())
        return false;
    CoreContext* core = CoreContext::existingInstance();
    Db::DatabaseManager* database = core ? core->databaseManager() : nullptr;
    Db::RatingRepository* repository = database ? database->ratingRepository() : nullptr;
    for (const Db::RatingEntity* rating : ratings) {
        if (rating && repository)
            repository->remapSegmentValues(rating->id(), pairs);
    }
    return true;
}

// Gives the stored segments the source's ids in place, without rebuilding them; the position of a
// segment is its index in the phase's id list. The totals must agree, otherwise nothing is
// changed.
bool CableConverter::applySegmentUuids(const CableNode& node)
{
    const Cable* stored = storedCable(node);
    if (!stored)
        return false;
    const QHash<int, QList<QUuid>> ids = nodeSegmentUuids(node);
    int total = 0;
    for (const QList<QUuid>& phase : ids)
        total += int(phase.size());
    const QList<Segment*> segments = stored->allSegments();
    if (total != segments.size())
        return false;
    for (Segment* segment : segments) {
        const QList<QUuid> phase = ids.value(segment->phaseIndex());
        const int at = segment->position();
        if (at >= 0 && at < phase.size() && !phase.at(at).isNull() && phase.at(at) != segment->id())
            segment->setEntityId(phase.at(at));
    }
    return true;
}

// The picture is not compared, so a node that differs in its picture alone does not count as
// different.
bool CableConverter::stationDiffers(const Station* station, const StationNode& node)
{
    if (!station)
        return true;
    const StationRecord& r = node.record();
    return station->name() != r.location || station->city() != r.city ||
           station->description() != r.description;
}

// Brings the texts of the cable's present stations in line with the nodes. The stations are
// neither exchanged nor given other ids, and an end without a station stays without one.
bool CableConverter::updateStations(const CableNode& node)
{
    Cable* stored = storedCable(node);
    const QSharedPointer<StationNode> a = node.stationA();
    const QSharedPointer<StationNode> b = node.stationB();
    if (!stored || !a || !b)
        return false;
    if (Station* station = stored->stationA(); station && stationDiffers(station, *a))
        applyStationNode(station, *a);
    if (Station* station = stored->stationB(); station && stationDiffers(station, *b))
        applyStationNode(station, *b);
    return true;
}

bool CableConverter::updateSwitchGearIds(const CableNode& node)
{
    Cable* stored = storedCable(node);
    if (!stored || stored->entity().isNull())
        return false;
    // The wrapper shares the cable's record: written directly, without the cable's signals.
    Db::CableEntity entity = stored->entity();
    if (entity.switchgearAId() != node.record().switchgearA)
        entity.setSwitchgearAId(node.record().switchgearA);
    if (entity.switchgearBId() != node.record().switchgearB)
        entity.setSwitchgearBId(node.record().switchgearB);
    return true;
}

bool CableConverter::updateTerminationIds(const CableNode& node)
{
    Cable* stored = storedCable(node);
    if (!stored || stored->entity().isNull())
        return false;
    // Written through the shared record as in updateSwitchGearIds, so the change reaches the cable
    // although this is a local copy of the wrapper.
    Db::CableEntity entity = stored->entity();
    if (entity.terminationAId() != node.record().terminationA)
        entity.setTerminationAId(node.record().terminationA);
    if (entity.terminationBId() != node.record().terminationB)
        entity.setTerminationBId(node.record().terminationB);
    return true;
}

// Brings a stored cable of equal structure in line with the source's ids. The remapping comes
// first because it works from the old segment ids, and the segments take their new ids last.
// Turned round, segmentUuidsAreNew would find the source's ids already in place and the ratings
// would not be rewritten.
bool CableConverter::updateCableUuids(const CableNode& node)
{
    if (remapSegmentReferences(node)) {
        applyEvaluation(node, storedCable(node));
        const bool stations = updateStations(node);
        // The three results are kept in variables and combined afterwards, so that one failing
        // step does not keep the next ones from running.
        const bool terminations = updateTerminationIds(node);
        const bool switchgears = updateSwitchGearIds(node);
        applySegmentUuids(node);
        if (stations && terminations && switchgears)
            return true;
    }
    qxtLog->warning(Tag, " Cable Uuids could not be updated.");
    return false;
}
