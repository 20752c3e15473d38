/*
 * Edits a cable's segments as chains of sections separated by joints and builds such chains from
 * imported nodes. Descriptions are resolved by id through the cable manager, while the cable holds
 * the records, the phase order and the geometry. Inserting leaves the order and geometry stale, so
 * those operations change records first, then renumber the phase, then recompute the geometry and
 * send the signals. Where one operation inserts twice, the second insertion relies on the
 * numbering done after the first. A failure part-way is not rolled back.
 */
#include "cables/cablebuilder.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/segmentneighbours.h"
#include "cables/segmenttype.h"
#include "core/corecontext.h"
#include "exchange/cableconverter.h"
#include "exchange/cablenode.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentnode.h"

#include <QDebug>

#include <algorithm>

namespace {

const char* const Tag = "[CableBuilder]: ";

CableManager* cableManager()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->cableManager() : nullptr;
}

// A null id gives null without asking the manager, so callers can pass an omitted joint or section
// as it is.
SegmentDescription* description(const QUuid& id)
{
    CableManager* cables = cableManager();
    return cables && !id.isNull() ? cables->segmentDescription(id) : nullptr;
}

// False for a null cable, an id the cable does not have and a joint. After a true result the
// callers dereference the cable and the segment without further checks.
bool isSection(const Cable* cable, const QUuid& id)
{
    const Segment* segment = cable ? cable->segment(id) : nullptr;
    return segment && segment->isCableSegment();
}

// Values other than 1000 are cast as they stand, so callers must keep negative ones out: -1 would
// become 4294967295.
QList<unsigned int> phasesOf(int phase)
{
    if (phase == Cable::AllPhases)
        return {0, 1, 2};
    return {static_cast<unsigned int>(phase)};
}

} // namespace

void CableBuilder::renumber(Cable* cable, int phase)
{
    for (const unsigned int each : phasesOf(phase))
        cable->renumberPhase(each);
}

// The geometry is recomputed before the first signal, because directly connected slots run inside
// the emit and would otherwise read old distances. Changed phases must already be renumbered.
void CableBuilder::emitSignals(Cable* cable)
{
    cable->updateDistances();
    cable->updateLocationMaps();
    cable->emitSegmentListChanged();
    cable->emitLengthChanged();
    cable->emitVelocityChanged();
    cable->emitChanged();
}

void CableBuilder::refresh(Cable* cable, int phase)
{
    if (phase >= 0)
        renumber(cable, phase);
    emitSignals(cable);
}

// Carries on after a phase that fails, so a false result can still leave new segments in the
// others. A joint is placed only where the phase already has segments; a joint without a section
// therefore adds nothing to an empty phase and makes the result false.
bool CableBuilder::addSegment(Cable* cable, const SegmentData& data, bool emitSignals)
{
    if (!cable)
        return false;
    QList<unsigned int> phases;
    if (data.phase == Cable::AllPhases) {
        // Type 1 is served in phase 0 alone; every other type, the unknown 0 included, in all
        // three phases.
        phases = cable->cableType() == 1 ? QList<unsigned int>{0} : QList<unsigned int>{0, 1, 2};
    } else if (data.phase >= 0 && data.phase <= 2) {
        phases = {static_cast<unsigned int>(data.phase)};
    } else {
        qDebug().nospace() << Tag << "Can't add segment of unknown phase to cable. " << data.phase;
        return false;
    }

    bool allServed = true;
    for (const unsigned int phase : phases) {
        SegmentDescription* section = description(data.cableDescriptionId);
        SegmentDescription* joint = description(data.jointDescriptionId);
        if (!section && !joint) {
            qWarning().nospace() << Tag << "SegmentDescription with id " << data.cableDescriptionId
                                 << " not registered in CableManager.";
            allServed = false;
            continue;
        }
        const SegmentDescription* checked = section ? section : joint;
        if (!checked->segmentType()) {
            qWarning().nospace() << Tag << "segmentType is is empty.";
            allServed = false;
            continue;
        }
        bool served = false;
        if (cable->hasSegments(phase) && !data.jointDescriptionId.isNull()) {
            const Segment* added =
                joint ? cable->insertSegment(phase, joint, data.installationDate, 0.0,
                                             Cable::AppendPosition, data.segmentId)
                      : nullptr;
            if (added) {
                served = true;
                // The section goes behind the joint.
                cable->renumberPhase(phase);
            } else {
                qWarning().nospace() << Tag << "Could not add joint segment.";
            }
        }
        if (section) {
            if (cable->insertSegment(phase, section, data.installationDate, data.length,
                                     Cable::AppendPosition, data.segmentId))
                served = true;
            else
                qWarning().nospace() << Tag << "Could not add cable segment.";
        }
        cable->renumberPhase(phase);
        // The qualified name is needed because the parameter hides the method.
        if (emitSignals)
            CableBuilder::emitSignals(cable);
        allServed = allServed && served;
    }
    return allServed;
}

bool CableBuilder::buildSegments(Cable* cable, const CableNode& node, int phase)
{
    return buildSegments(cable, node.segments(phase), phase);
}

// Resolves descriptions through the same defaultDescriptionId as the build and skips the same
// outer joints, so the two must be changed together. Phase 1000 passes the range check; -1 and 3
// do not.
bool CableBuilder::canBuildSegments(const CableNode& node, int phase)
{
    if (phase != Cable::AllPhases && (phase < 0 || phase > 2))
        return false;
    const QList<QSharedPointer<const SegmentNode>> nodes = node.segments(phase);
    if (nodes.isEmpty())
        return false;
    for (int i = 0; i < nodes.size(); ++i) {
        const QSharedPointer<const SegmentNode>& segment = nodes.at(i);
        if (!segment)
            return false;
        // Skipped by the build, as there.
        if (segment->record().isJoint && (i == 0 || i == nodes.size() - 1))
            continue;
        const SegmentDescription* described = description(defaultDescriptionId(*segment));
        if (!described || !described->segmentType())
            return false;
    }
    return true;
}

// Appends the nodes in list order, each through its own addSegment call with a single description.
// Of joint, section, joint, section, joint, the outer two are skipped and three segments are
// added. If one cannot be added the loop stops, and those already appended stay in the cable and
// are announced.
bool CableBuilder::buildSegments(Cable* cable,
                                 const QList<QSharedPointer<const SegmentNode>>& nodes, int phase)
{
    if (!cable || nodes.isEmpty())
        return false;
    bool result = true;
    for (int i = 0; i < nodes.size(); ++i) {
        const QSharedPointer<const SegmentNode>& node = nodes.at(i);
        if (!node) {
            qCritical().nospace() << Tag
                                  << "Invalid structure in cable nodes' segment list in phase "
                                  << phase;
            return false;
        }
        const SegmentRecord& record = node->record();
        // The chain starts and ends with a cable section.
        if (record.isJoint && (i == 0 || i == nodes.size() - 1))
            continue;
        SegmentData data;
        data.phase = phase;
        const QUuid descriptionId = defaultDescriptionId(*node);
        if (record.isJoint)
            data.jointDescriptionId = descriptionId;
        else
            data.cableDescriptionId = descriptionId;
        // Imported lengths are whole metres and never negative.
        data.length = std::max(0, record.length);
        // Two records under one id would overwrite each other in the cable record; a segment
        // removed before the build keeps its id.
        const auto& records = cable->entity().segmentMap();
        const auto held = records.constFind(record.uuid);
        data.segmentId = held != records.constEnd() && !held->isDeleted() ? QUuid::createUuid()
                                                                          : record.uuid;
        data.installationDate = record.installationDate;
        // Signals are held back here, so listeners hear of the built phase once and not after each
        // node.
        if (!addSegment(cable, data, false)) {
            result = false;
            break;
        }
    }
    emitSignals(cable);
    return result;
}

// Asks the converter for a description whose type passes the joint or cable test that fits the
// node, then falls back to the manager's default. The result is null without a default;
// canBuildSegments then refuses the phase, because a null id resolves to no description.
QUuid CableBuilder::defaultDescriptionId(const SegmentNode& node)
{
    const QSharedPointer<SegmentDescriptionNode> described = node.segmentDescription();
    const AbstractCableDataSource::SegmentTypeTest test =
        node.record().isJoint ? AbstractCableDataSource::SegmentTypeTest(&SegmentType::isJoint)
                              : AbstractCableDataSource::SegmentTypeTest(&SegmentType::isCable);
    QUuid id = CableConverter::segmentDescriptionId(node, described.data(), test);
    if (id.isNull()) {
        CableManager* cables = cableManager();
        const SegmentDescription* fallback = cables ? cables->defaultCableDescription() : nullptr;
        if (fallback)
            id = fallback->id();
        else
            qCritical().nospace() << Tag << "Default cable segment not found!";
    }
    return id;
}

// The section's update decides success, while a preceding joint that cannot be updated is only
// logged. Where nothing precedes the section, the joint data goes unused.
bool CableBuilder::editSegment(Cable* cable, const SegmentData& data, const QUuid& sectionId)
{
    if (!isSection(cable, sectionId))
        return false;
    SegmentDescription* section = description(data.cableDescriptionId);
    if (!section ||
        !cable->updateSegment(sectionId, data.phase, section, data.installationDate, data.length)) {
        qDebug().nospace() << Tag << "Could not update cable segment. " << sectionId;
        return false;
    }
    if (SegmentDescription* joint = description(data.jointDescriptionId)) {
        const Segment* moved = cable->segment(sectionId);
        const QUuid before = cable->previousSegmentId(sectionId, moved->phaseIndex());
        if (!before.isNull() &&
            !cable->updateSegment(before, data.phase, joint, data.installationDate, 0.0))
            qDebug().nospace() << Tag << "Could not update joint segment.";
    }
    refresh(cable, data.phase);
    // The check comes after the change was announced and only reports; a false result does not
    // undo the edit.
    return validateStructure(cable, sectionId);
}

// Hands the section's present phase, description and date back to updateSegment, so that only the
// length differs. Unlike editSegment, it neither calls refresh nor checks the structure.
bool CableBuilder::setSegmentLength(Cable* cable, double length, const QUuid& sectionId)
{
    if (!isSection(cable, sectionId)) {
        qDebug().nospace() << Tag << "Could not update cable segment. Reference not found. "
                           << sectionId;
        return false;
    }
    const Segment* section = cable->segment(sectionId);
    const SegmentDescription* current = section->segmentDescription();
    if (!current) {
        qDebug().nospace() << Tag
                           << "Could not update cable segment. Segment Description not found. "
                           << sectionId;
        return false;
    }
    if (!cable->updateSegment(sectionId, section->phaseIndex(), description(current->id()),
                              section->installationDate(), length)) {
        qDebug().nospace() << Tag << "Could not update cable segment. " << sectionId;
        return false;
    }
    return true;
}

// Puts the new pair behind the reference if that is the first segment of the phase, otherwise in
// front of it. For a reference at 0 the joint becomes 1 and the section 2, and the old joint moves
// from 1 to 3. For a reference at 2 with its joint at 1, the new section becomes 2, the new joint
// 3 and the reference 4.
bool CableBuilder::insertSegment(Cable* cable, const SegmentData& data, const QUuid& referenceId)
{
    if (!isSection(cable, referenceId))
        return false;
    SegmentDescription* section = description(data.cableDescriptionId);
    SegmentDescription* joint = description(data.jointDescriptionId);
    const SegmentType* sectionType = section ? section->segmentType() : nullptr;
    const SegmentType* jointType = joint ? joint->segmentType() : nullptr;
    if (!sectionType || !sectionType->isCable() || !jointType || !jointType->isJoint())
        return false;
    // The new section is placed relative to one reference, so 1000 is refused here, unlike in
    // addSegment.
    if (data.phase < 0 || data.phase > 2)
        return false;
    const auto phase = static_cast<unsigned int>(data.phase);
    const bool first = cable->segmentIndex(referenceId, phase) == 0;
    Segment* predecessor = segmentBefore(cable, referenceId);
    if (!first && !predecessor) {
        qDebug().nospace() << Tag
                           << "Reference joint segment cannot be updated because it does not "
                              "exist.";
        return false;
    }
    if (first) {
        const Segment* reference = cable->segment(referenceId);
        predecessor = cable->insertSegment(phase, joint, data.installationDate, 0.0,
                                           reference->position(), QUuid::createUuid());
        if (!predecessor) {
            qDebug().nospace() << Tag << "Joint could not be inserted before selected Segment.";
            return false;
        }
        // The joint needs its final number before its position is read for the section below.
        cable->renumberPhase(phase);
        cable->updateDistances();
        cable->updateLocationMaps();
    }
    const Segment* added = cable->insertSegment(phase, section, data.installationDate, data.length,
                                                predecessor->position(), QUuid::createUuid());
    if (!added) {
        qDebug().nospace() << Tag << "Cable segment could not be inserted.";
        return false;
    }
    // The section is looked up again by this id after the renumbering, so that the joint goes
    // behind its current position.
    const QUuid addedId = added->id();
    cable->renumberPhase(phase);
    cable->updateDistances();
    cable->updateLocationMaps();
    if (!first) {
        if (!cable->insertSegment(phase, joint, data.installationDate, 0.0,
                                  cable->segment(addedId)->position(), QUuid::createUuid())) {
            qDebug().nospace() << Tag << "Joint segment could not be inserted.";
            return false;
        }
        cable->renumberPhase(phase);
        cable->updateDistances();
        cable->updateLocationMaps();
    }
    refresh(cable, data.phase);
    return validateStructure(cable, addedId);
}

bool CableBuilder::clearSegments(Cable* cable)
{
    if (!cable)
        return false;
    if (!cable->removeAllSegments()) {
        qWarning() << "Could not delete segments of cable" << cable->id();
        return false;
    }
    // Removed records still count in phaseIndices until the cable is saved, so the phases just
    // emptied are visited here.
    for (const int phase : cable->phaseIndices())
        refresh(cable, phase);
    return true;
}

// Takes one joint along with the section so that the rest still alternates. From section 0, joint
// 1, section 2, joint 3, section 4, removing 2 also takes 1 and leaves 0, 3 and 4; removing 0 also
// takes 1 and leaves 2, 3 and 4. Neighbours are checked before the first removal, so a refused
// chain stays as it was.
bool CableBuilder::removeSegment(Cable* cable, const QUuid& sectionId)
{
    if (!isSection(cable, sectionId))
        return false;
    const Segment* section = cable->segment(sectionId);
    // Copied now because the phase is needed after the removal, and the cable keeps Segment
    // objects only for live records.
    const int phase = section->phaseIndex();
    const int position = section->position();
    const int ordinal = cable->segmentIndex(sectionId, static_cast<unsigned int>(phase));
    const Segment* predecessor = segmentBefore(cable, sectionId);
    const Segment* successor = segmentAfter(cable, sectionId);
    if (ordinal >= 1 && !predecessor) {
        qWarning().nospace() << Tag << "Only first cable segment is allowed to have no joint.";
        return false;
    }
    const bool predecessorFits = !predecessor || predecessor->isJoint();
    const bool successorFits = !successor || successor->isJoint();
    if (!predecessorFits || !successorFits) {
        qWarning().nospace() << Tag << "Cable is invalid.";
        return false;
    }
    QList<QUuid> removals;
    if (predecessor)
        removals << predecessor->id();
    removals << sectionId;
    // Without this the joint behind would become the start of the phase.
    if (position == 0 && successor)
        removals << successor->id();
    for (const QUuid& id : std::as_const(removals)) {
        if (!cable->removeSegment(id)) {
            qWarning() << "Could not delete segment" << id << "of cable" << cable->id();
            break;
        }
    }
    refresh(cable, phase);
    return true;
}

// The old segment goes first and the new one is inserted behind position - 1: one at 3 is replaced
// behind 2, and one at 0 behind -1, which puts it first. Signals are sent even when nothing was
// replaced.
bool CableBuilder::replaceSegment(Cable* cable, const QUuid& segmentId, const SegmentData& data)
{
    if (!cable)
        return false;
    bool created = false;
    const Segment* segment = cable->segment(segmentId);
    SegmentDescription* section = description(data.cableDescriptionId);
    if (segment && section) {
        const int phase = segment->phaseIndex();
        const int position = segment->position();
        if (cable->removeSegment(segmentId)) {
            created = cable->insertSegment(static_cast<unsigned int>(phase), section,
                                           data.installationDate, data.length, position - 1,
                                           QUuid::createUuid()) != nullptr;
        }
        if (data.phase >= 0)
            renumber(cable, data.phase);
    }
    emitSignals(cable);
    return created;
}
