/*
 * Copies cables and their parts into plain records, wraps these in exchange nodes and links the
 * nodes into a tree. The path starts at the cable: its record and node come first, then both
 * stations, the segments phase by phase, and the rating. The registries passed along are asked
 * before a cable, station, description or rating node is made, so shared objects end up as one
 * node, while segment nodes are made anew. The last function works the other way and finds the
 * model's description for a segment node.
 */
#include "exchange/cableconverter.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/station.h"
#include "cables/switchgear.h"
#include "cables/terminator.h"
#include "core/corecontext.h"
#include "core/unitconverter.h"
#include "db/ratingentity.h"
#include "db/segmenttypeentity.h"
#include "exchange/dataexchangenode.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Metres as whole metres toward zero, within the 32-bit range the files carry.
int wholeMetres(double metres)
{
    if (!std::isfinite(metres))
        return 0;
    // Clamping comes before the cast because converting a double outside the int range is
    // undefined: 3e9 becomes 2147483647, and 12.9 becomes 12.
    const double clamped = std::clamp(metres, double(std::numeric_limits<int>::min()),
                                      double(std::numeric_limits<int>::max()));
    return int(std::trunc(clamped));
}

// Sets the value of an entry of that id and kind, appending a new one otherwise.
void setRating(QList<RatingValue>& values, const QUuid& id, int kind, double value)
{
    // Id and kind together form the key, so both ends keep separate entries even when their ids
    // are equal or both null. A repeated key overwrites the value and keeps its place in the list.
    for (RatingValue& entry : values) {
        if (entry.id == id && entry.kind == kind) {
            entry.value = value;
            return;
        }
    }
    RatingValue entry;
    entry.id = id;
    entry.kind = kind;
    entry.value = value;
    values.append(entry);
}

QList<int> sortedPhases(const Cable* cable)
{
    // Sorting makes segments and ratings come out by ascending phase, whatever order the cable
    // reports its phases in.
    QList<int> phases = cable->phaseIndices().values();
    std::sort(phases.begin(), phases.end());
    return phases;
}

} // namespace

QSharedPointer<CableNode> CableConverter::toCableNode(const Cable* cable,
                                                      DataExchangeNode& registries)
{
    // The cable must not be null here: cableRecord() would accept that, but the steps after the
    // lookup dereference it.
    const CableRecord record = cableRecord(cable);
    // Found by the cable's identity alone: two cables with equal texts and ends stay two.
    if (QSharedPointer<CableNode> found = registries.findCableNode(record.uuid))
        return found;
    auto node = QSharedPointer<CableNode>::create(record);
    // The node is registered while it is still bare; stations, segments and rating are then added
    // to the same shared object.
    registries.registerCableNode(node);
    node->setStationA(stationNode(
        registries, stationRecord(cable->stationA(), cable->terminationA(), cable->switchgearA())));
    node->setStationB(stationNode(
        registries, stationRecord(cable->stationB(), cable->terminationB(), cable->switchgearB())));
    for (int phase : sortedPhases(cable)) {
        for (const QUuid& id : cable->segmentsOfPhase(unsigned(phase))) {
            if (const Segment* segment = cable->segment(id))
                node->addSegment(toSegmentNode(segment, registries));
        }
    }
    toEvaluationNode(registries, node, cable);
    return node;
}

// A null cable gives a default record. Absent terminations and switchgear become null ids, a cable
// type outside 1 to 3 becomes 0, and a cable without a database entity gets the operating voltage
// -1.0, which keeps it apart from a real value of 0.
CableRecord CableConverter::cableRecord(const Cable* cable)
{
    CableRecord record;
    if (!cable)
        return record;
    record.uuid = cable->id();
    record.number = cable->cableNumber();
    record.location = cable->location();
    record.comment = cable->comment();
    record.owner = cable->carrier();
    const Terminator* terminationA = cable->terminationA();
    const Terminator* terminationB = cable->terminationB();
    const SwitchGear* switchgearA = cable->switchgearA();
    const SwitchGear* switchgearB = cable->switchgearB();
    record.terminationA = terminationA ? terminationA->id() : QUuid();
    record.terminationB = terminationB ? terminationB->id() : QUuid();
    record.switchgearA = switchgearA ? switchgearA->id() : QUuid();
    record.switchgearB = switchgearB ? switchgearB->id() : QUuid();
    const int type = cable->cableType();
    record.cableType = type >= 1 && type <= 3 ? type : 0;
    // The program keeps the operating voltage in volts peak; the exchange carries U0 in kV.
    record.operationVoltage = cable->entity().isNull()
                                  ? -1.0
                                  : UnitConverter::peakToRms(cable->operationVoltage()) / 1000.0;
    record.length = wholeMetres(cable->phaseLength(Cable::AllPhases));
    // Out-of-range importance moves to the nearest limit, so 7 becomes 3, unlike the cable type
    // above, where 7 becomes 0.
    record.importance = std::clamp(cable->importance(), 0, 3);
    record.installationDate = cable->installationDate();
    record.lastModified = cable->lastModified();
    return record;
}

StationRecord CableConverter::stationRecord(const Station* station, const Terminator* terminator,
                                            const SwitchGear* switchGear)
{
    StationRecord record;
    if (station) {
        record.uuid = station->id();
        record.location = station->name();
        record.city = station->city();
        record.description = station->description();
        // A default image is not exported. Any other is written as PNG into memory and carried as
        // base64 text; when the image is null or encoding fails, only the picture is left out and
        // the other station fields stay.
        if (!station->isDefaultImage()) {
            const QImage picture = station->image();
            QByteArray png;
            QBuffer buffer(&png);
            if (!picture.isNull() && buffer.open(QIODevice::WriteOnly) &&
                picture.save(&buffer, "PNG"))
                record.imageData = QString::fromLatin1(png.toBase64());
        }
    }
    // Set outside the station block, so the equipment of a cable end is kept even when the end has
    // no station.
    record.switchgearUuid = switchGear ? switchGear->id() : QUuid();
    record.terminationUuid = terminator ? terminator->id() : QUuid();
    return record;
}

SegmentRecord CableConverter::segmentRecord(const Segment* segment)
{
    SegmentRecord record;
    if (!segment)
        return record;
    record.uuid = segment->id();
    record.phase = segment->phaseIndex();
    const bool joint = segment->isJoint();
    record.length = joint ? 0 : wholeMetres(segment->length());
    const SegmentDescription* description = segment->segmentDescription();
    // A segment whose description has no insulation id is also flagged as a joint, but its length
    // is kept: one of 3.7 m that is not itself a joint is exported with length 3 and the flag set.
    // Only a true joint gets length 0.
    record.isJoint = joint || (description && description->entity().insulationId().isNull());
    return record;
}

SegmentDescriptionRecord
CableConverter::segmentDescriptionRecord(const SegmentDescription* description)
{
    SegmentDescriptionRecord record;
    if (!description)
        return record;
    record.uuid = description->id();
    record.isolationUuid = description->entity().insulationId();
    record.name = description->name();
    const QUuid type = description->entity().typeId();
    // The type id is reduced to a number: 1 for the cable type, 2 for the joint type, 0 for
    // anything else.
    record.segmentType = type == Db::SegmentTypeEntity::CableTypeId   ? 1
                         : type == Db::SegmentTypeEntity::JointTypeId ? 2
                                                                      : 0;
    // 0.0 tells the reader that the description has no velocity of its own.
    record.velocity = description->hasOwnVelocity() ? description->velocity() : 0.0;
    return record;
}

QSharedPointer<SegmentNode> CableConverter::toSegmentNode(const Segment* segment,
                                                          DataExchangeNode& registries)
{
    auto node = QSharedPointer<SegmentNode>::create(segmentRecord(segment));
    const SegmentDescription* description = segment ? segment->segmentDescription() : nullptr;
    if (!description)
        return node;
    QSharedPointer<SegmentDescriptionNode> descriptionNode =
        registries.findSegmentDescriptionNode(description->id());
    // The description node is looked up by id, so segments of the same type point to one node
    // instead of each carrying a copy.
    if (!descriptionNode) {
        descriptionNode =
            QSharedPointer<SegmentDescriptionNode>::create(segmentDescriptionRecord(description));
        registries.registerSegmentDescriptionNode(descriptionNode);
    }
    node->setSegmentDescription(descriptionNode);
    return node;
}

void CableConverter::toEvaluationNode(DataExchangeNode& registries,
                                      const QSharedPointer<CableNode>& cableNode,
                                      const Cable* cable)
{
    if (!cableNode || !cable)
        return;
    cableNode->setEvaluation(evaluationNode(registries, cable->rating(), cable));
}

QSharedPointer<EvaluationNode> CableConverter::evaluationNode(DataExchangeNode& registries,
                                                              const Db::RatingEntity& rating,
                                                              const Cable* cable)
{
    // A rating without a record is looked up and registered under the null id, so keeping such
    // ratings apart depends on the registries finding nothing for that id.
    const QUuid recordId = rating.isNull() ? QUuid() : rating.id();
    // A node found here is returned as it stands; the values of the cable passed in are not merged
    // into it.
    if (QSharedPointer<EvaluationNode> found = registries.findEvaluationNode(recordId))
        return found;
    EvaluationRecord record;
    record.automatic = rating.automatic();
    record.oldCable = rating.oldCable();
    record.eventselectionmodel = rating.eventSelectionModel();
    record.taskID = rating.taskId();
    record.cableID = rating.cableId();
    record.comment = rating.comment();
    record.measureTime = rating.measureTime();
    // Without a cable the node carries only the rating's own fields and no values.
    if (cable) {
        const Terminator* terminationA = cable->terminationA();
        const Terminator* terminationB = cable->terminationB();
        const QUuid endA = terminationA ? terminationA->id() : QUuid();
        const QUuid endB = terminationB ? terminationB->id() : QUuid();
        for (int phase : sortedPhases(cable)) {
            const QList<QUuid> segments = cable->segmentsOfPhase(unsigned(phase));
            // The phase is skipped before values[phase] is touched, because that access would
            // create an empty entry for it.
            if (segments.isEmpty())
                continue;
            QList<RatingValue>& values = record.values[phase];
            // Both ends get an entry in every phase that has segments, under a null id where the
            // termination is missing.
            setRating(values, endA, RatingValue::TerminationA,
                      rating.terminationAValue(phase, endA));
            setRating(values, endB, RatingValue::TerminationB,
                      rating.terminationBValue(phase, endB));
            for (const QUuid& segment : segments)
                setRating(values, segment, RatingValue::Segment,
                          rating.segmentValue(phase, segment));
        }
    }
    auto node = QSharedPointer<EvaluationNode>::create(record);
    registries.registerEvaluationNode(recordId, node);
    return node;
}

QSharedPointer<StationNode> CableConverter::stationNode(DataExchangeNode& registries,
                                                        const StationRecord& record)
{
    QSharedPointer<StationNode> found = registries.findStationNode(record);
    return found ? found : registries.createStationNode(record);
}

QUuid CableConverter::segmentDescriptionId(const SegmentNode& segment,
                                           const SegmentDescriptionNode* description,
                                           const AbstractCableDataSource::SegmentTypeTest& test)
{
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    if (!cables)
        return QUuid();
    // The candidates are tried from most to least specific, and each step runs only while nothing
    // has been found. The test restricts the two searches by name; a match by id is taken without
    // it.
    SegmentDescription* found = nullptr;
    if (description) {
        const QUuid id = description->record().uuid;
        if (!id.isNull())
            found = cables->segmentDescription(id);
        if (!found && !description->record().name.isEmpty())
            found = cables->segmentDescriptionByName(description->record().name, test);
    }
    if (!found) {
        // simplified() trims the ends and collapses inner white space, so "  A   B " is searched
        // as "A B", and a text of blanks alone is not searched at all.
        const QString name = segment.record().descriptionalText.simplified();
        if (!name.isEmpty())
            found = cables->segmentDescriptionByName(name, test);
    }
    if (!found) {
        // The last resort depends on the joint flag of the record, so a joint never falls back to
        // the default cable description.
        found = segment.record().isJoint ? cables->defaultJointDescription()
                                         : cables->defaultCableDescription();
    }
    return found ? found->id() : QUuid();
}
