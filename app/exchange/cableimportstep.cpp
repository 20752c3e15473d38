/*
 * Sorts the cables of an import source by what has to happen to them, and then carries that out in
 * the cable model and the database. Preparation compares each source cable with the local one of
 * the same id and references it, brings its ids in line, offers it for replacement or imports it.
 * The outcome is kept as sets of ids in the shared ImportContext, which the later steps read. So
 * the order matters: prepare first, then applyCableChoices with the choices made, and storeCables
 * last, since until then the changes to cables live only in the model.
 */
#include "exchange/importsteps.h"

#include "cables/cable.h"
#include "cables/cablebuilder.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/station.h"
#include "cables/terminator.h"
#include "core/corecontext.h"
#include "db/ratingentity.h"
#include "devices/taskcontroller.h"
#include "exchange/cableconverter.h"
#include "exchange/cablenode.h"
#include "exchange/cablereaderinterface.h"
#include "exchange/dataimporter.h"
#include "exchange/dataimportsession.h"
#include "exchange/evaluationnode.h"
#include "exchange/importcontext.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"
#include "exchange/tasknode.h"
#include "exchange/taskreaderinterface.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <qxtlogger.h>

namespace {

const char Tag[] = "[DataImporter]:";

CableManager* cableManager()
{
    CoreContext* core = CoreContext::existingInstance();
    return core ? core->cableManager() : nullptr;
}

Cable* localCable(const QSharedPointer<CableNode>& node)
{
    CableManager* cables = cableManager();
    return node && cables ? cables->cable(node->uuid()) : nullptr;
}

// A missing termination counts as the null id, so it equals a node whose record names none. The
// overload for stations does the same.
QUuid idOf(const Terminator* termination)
{
    return termination ? termination->id() : QUuid();
}

QUuid idOf(const Station* station)
{
    return station ? station->id() : QUuid();
}

// Same phase count and the same terminations at both ends.
bool sameFrame(const Cable* cable, const CableNode& node)
{
    return node.phases().size() == cable->phaseCount() &&
           idOf(cable->terminationA()) == node.record().terminationA &&
           idOf(cable->terminationB()) == node.record().terminationB;
}

// Every phase of the node holds as many segments as the cable's, and each local segment finds
// its node at its position for which the test holds.
template <typename Test> bool segmentsFit(const Cable* cable, const CableNode& node, Test test)
{
    // Walks the node's phases only; a phase that just the cable has would go unnoticed. Callers
    // therefore check sameFrame first, which compares the number of phases.
    QList<int> phases = node.phases();
    std::sort(phases.begin(), phases.end());
    for (int phase : phases) {
        const QList<QSharedPointer<const SegmentNode>> nodes = node.segments(phase);
        const QList<QUuid> ids = cable->segmentsOfPhase(unsigned(phase));
        if (nodes.size() != ids.size())
            return false;
        for (const QUuid& id : ids) {
            const Segment* segment = cable->segment(id);
            // A segment that cannot be found gets position -1 and fails the range test, just as
            // position 3 does in a phase of three nodes.
            const int at = segment ? segment->position() : -1;
            if (at < 0 || at >= nodes.size() || !test(segment, nodes.at(at)))
                return false;
        }
    }
    return true;
}

// A QSet has no dependable order. The sorted list makes runs over the same ids alike, and being a
// copy it lets callers remove ids from the set while they walk it.
QList<QUuid> sorted(const QSet<QUuid>& ids)
{
    QList<QUuid> list = ids.values();
    std::sort(list.begin(), list.end(),
              [](const QUuid& a, const QUuid& b) { return a.toString() < b.toString(); });
    return list;
}

// The ratings given, in order; a value below 0 is no rating (the rating record drops it), and an
// export lists every segment and end of a phase, rated or not.
QList<double> sortedValues(QList<double> values)
{
    // A zero is a rating and stays: -1, 3, 0, 2 becomes 0, 2, 3.
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0.0; }),
                 values.end());
    std::sort(values.begin(), values.end());
    return values;
}

} // namespace

ImportContext* CableImportStep::context() const
{
    return m_importer ? m_importer->context() : nullptr;
}

// Null when the importer, its context or the reader is missing, or when the reader has no such
// cable, so callers need just one test.
QSharedPointer<CableNode> CableImportStep::node(const QUuid& id) const
{
    ImportContext* ctx = context();
    return ctx && ctx->cableReader ? ctx->cableReader->takeCable(id) : nullptr;
}

// The strict comparison: same frame, same stations, and the same segment id at each position. The
// stored cable then needs no change of ids, and prepareCable can simply reference it.
bool CableImportStep::isSameCable(const QSharedPointer<CableNode>& node) const
{
    const Cable* cable = localCable(node);
    if (!cable || !sameFrame(cable, *node))
        return false;
    const QSharedPointer<StationNode> a = node->stationA();
    const QSharedPointer<StationNode> b = node->stationB();
    if (idOf(cable->stationA()) != (a ? a->uuid() : QUuid()) ||
        idOf(cable->stationB()) != (b ? b->uuid() : QUuid()))
        return false;
    return segmentsFit(cable, *node,
                       [](const Segment* segment, const QSharedPointer<const SegmentNode>& n) {
                           return n->record().uuid == segment->id();
                       });
}

// The looser comparison: segments are compared by fingerprint instead of id, and the stations are
// not looked at. A cable that passes here but not in isSameCable has the same build under other
// ids, which is what resyncCable puts right.
bool CableImportStep::hasCompatibleStructure(const QSharedPointer<CableNode>& node) const
{
    const Cable* cable = localCable(node);
    if (!cable || !sameFrame(cable, *node))
        return false;
    const bool newFingerprint = node->record().fileVersion >= 3;
    return segmentsFit(
        cable, *node,
        [newFingerprint](const Segment* segment, const QSharedPointer<const SegmentNode>& n) {
            return CableConverter::segmentMatches(segment, n, newFingerprint);
        });
}

// Compares the values of phases 0 to 2 as one sorted list. Which segment a value belongs to is
// left aside, since the ids may differ between the two sides. If the cable or the evaluation is
// missing, the answer is true, so a cable that is new here does not count as having different
// ratings.
bool CableImportStep::ratingsEqual(const Cable* cable, const QSharedPointer<CableNode>& node) const
{
    const QSharedPointer<EvaluationNode> evaluation = node ? node->evaluation() : nullptr;
    if (!cable || !evaluation) {
        qxtLog->warning(Tag, "cable ratings cannot be compared: no existing cable was found!",
                        __LINE__);
        return true;
    }
    QList<double> local;
    for (int phase = 0; phase < 3; ++phase)
        local += cable->rating().valuesOfPhase(phase).values();
    QList<double> imported;
    for (int phase = 0; phase < 3; ++phase)
        imported += evaluation->phaseValues(phase);
    // Compared value by value: two different lists may share a hash.
    return sortedValues(local) == sortedValues(imported);
}

bool CableImportStep::ratingsEqual(const QSharedPointer<CableNode>& node) const
{
    return ratingsEqual(localCable(node), node);
}

// Does the preparation in one go. A caller that wants to do something between two cables can call
// beginCableImport and then prepareNextCable itself.
bool CableImportStep::prepareCableImport()
{
    if (!beginCableImport())
        return false;
    while (prepareNextCable()) {
    }
    return true;
}

bool CableImportStep::beginCableImport()
{
    m_toPrepare.clear();
    ImportContext* ctx = context();
    if (!ctx || !ctx->cableReader) {
        qxtLog->warning(Tag, "Can't read cable data without initialized reader.");
        return false;
    }
    CableManager* cables = cableManager();
    const QString folder = ctx->session ? ctx->session->sourceDirectory() : QString();
    // With this file in the source folder, the source is treated as holding a single cable, asked
    // for with the null id. A local match is searched for by content, ignoring case, as there is
    // no id to go by. The case is settled right here and the queue stays empty, so
    // prepareNextCable returns false at once.
    if (!folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath("StartMask.dat"))) {
        const QSharedPointer<CableNode> only = ctx->cableReader->takeCable(QUuid());
        const QUuid match =
            only && cables ? cables->findCable(*only, Qt::CaseInsensitive) : QUuid();
        if (match.isNull())
            importCable(QUuid());
        else
            referenceCable(match);
        return true;
    }
    const QList<QUuid> ids = ctx->cableReader->takeCables();
    m_toPrepare.assign(ids.cbegin(), ids.cend());
    return true;
}

// The result tells whether more cables are waiting, not whether one was prepared. With two in the
// queue, the first call prepares one and returns true, the second prepares the last and returns
// false.
bool CableImportStep::prepareNextCable()
{
    if (m_toPrepare.empty())
        return false;
    const QUuid id = m_toPrepare.front();
    m_toPrepare.pop_front();
    prepareCable(id);
    return !m_toPrepare.empty();
}

void CableImportStep::prepareCable(const QUuid& id)
{
    ImportContext* ctx = context();
    if (!ctx || !ctx->cableReader) {
        // Without a reader the remaining cables cannot be prepared either; emptying the queue ends
        // the caller's loop.
        m_toPrepare.clear();
        return;
    }
    const QSharedPointer<CableNode> cableNode = ctx->cableReader->takeCable(id);
    if (!cableNode)
        return;
    CableManager* cables = cableManager();
    const Cable* cable = cables ? cables->cable(id) : nullptr;
    const bool same = isSameCable(cableNode);
    const bool compatible = hasCompatibleStructure(cableNode);
    // Ratings are compared from file version 4 on. For an older file a difference in ratings is
    // not looked for, and the structure alone decides.
    const bool ratingsDiffer =
        cableNode->record().fileVersion >= 4 && !ratingsEqual(cable, cableNode);
    // The order goes from the least change to the greatest. A cable with the same ids but
    // different ratings in a version 4 file fails the first two tests and is offered for
    // replacement; one without a local counterpart reaches the last branch and is imported.
    if (same && !ratingsDiffer) {
        referenceCable(id);
    } else if (compatible && !ratingsDiffer) {
        resyncCable(id);
    } else if (cable) {
        if (CableConverter::createTemporaryCable(cableNode)) {
            // Entered before the signal, so that a directly connected receiver already finds the
            // id in the set.
            ctx->replaceCandidates.insert(id);
            emit m_importer->cableReplaceNeeded(id);
        }
    } else {
        importCable(id);
    }
}

void CableImportStep::importCable(const QUuid& id)
{
    ImportContext* ctx = context();
    if (!ctx || !ctx->cableReader) {
        qxtLog->warning(Tag, "Can't read cable data without initialized reader.");
        return;
    }
    Cable* cable = CableConverter::createCable(ctx->cableReader->takeCable(id));
    if (!cable)
        return;
    if (cable->comment().isEmpty())
        cable->setComment(m_importer->importNote());
    // Only cables not yet in the database count as imported. applyCableChoices removes imported
    // cables that are not kept, and a stored one must not get onto that list. The cable's own id
    // is used because the id passed in is null for a source with a single cable.
    if (!cable->isStored()) {
        ctx->importedCables.insert(cable->id());
        emit m_importer->cableImported(cable->id());
    }
}

void CableImportStep::referenceCable(const QUuid& id)
{
    ImportContext* ctx = context();
    CableManager* cables = cableManager();
    if (!ctx || !cables || id.isNull() || !cables->cable(id))
        return;
    ctx->referencedCables.insert(id);
    emit m_importer->cableReferenced(id);
}

// The id goes into both sets: resynced, because the new ids exist only in memory until storeCables
// saves them, and referenced, because the cable is otherwise the local one. If updateCableUuids
// fails, it enters neither.
void CableImportStep::resyncCable(const QUuid& id)
{
    ImportContext* ctx = context();
    const QSharedPointer<CableNode> cableNode = node(id);
    if (!ctx || !cableNode || !CableConverter::updateCableUuids(*cableNode))
        return;
    ctx->resyncedCables.insert(id);
    ctx->referencedCables.insert(id);
    emit m_importer->cableReferenced(id);
}

// Replaces the chosen cables first and then drops the imported ones that are not to be kept. The
// temporary copies served the comparison and are cleared once the replacements are done.
bool CableImportStep::applyCableChoices(const QSet<QUuid>& keptCables,
                                        const QSet<QUuid>& chosenReplacements)
{
    ImportContext* ctx = context();
    if (!ctx)
        return false;
    ctx->cablesToReplace.unite(chosenReplacements);
    CableManager* cables = cableManager();
    if (!ctx->cablesToReplace.isEmpty()) {
        replaceCables();
        if (cables)
            cables->clearTemporaryCables();
    }
    for (const QUuid& id : sorted(ctx->importedCables)) {
        if (keptCables.contains(id))
            continue;
        if (cables)
            cables->removeCable(id);
        ctx->importedCables.remove(id);
    }
    // False if an id to be kept was not imported: with two ids to keep and one of them imported, 2
    // is compared with 1.
    return keptCables.size() == ctx->importedCables.size();
}

// Replaces stored cables with their source versions while keeping the cable objects. What can be
// checked beforehand is checked before the first change; a cable failing there is skipped and the
// next one is tried. Once the segments are being cleared and built, a failure ends the whole run.
void CableImportStep::replaceCables()
{
    ImportContext* ctx = context();
    CableManager* cables = cableManager();
    if (!ctx || !cables)
        return;
    // A cable that cannot be replaced is named with the reason and taken back to its stored
    // state: nothing half replaced stays in the model, where a later store would keep it.
    const auto failed = [ctx, cables](const QUuid& id, const QString& why) {
        qxtLog->critical(Tag, "Cable with id ", id,
                         " could not be updated during replacement with import cable!");
        Cable* cable = cables->cable(id);
        qxtLog->warning(Tag, "Cable", id, cable ? cable->cableNumber() : QString(),
                        "stays as stored:", why);
        if (cable && cable->isStored())
            cables->reloadCable(cable);
        // Out of the set, the cable is no longer among the replacements storeCables saves. The
        // loop walks a sorted copy, so removing the id here does not disturb it.
        if (ctx->importedCables.remove(id) || ctx->cablesToReplace.remove(id))
            ctx->failedReplacements.insert(id);
    };
    for (const QUuid& id : sorted(ctx->cablesToReplace)) {
        const QSharedPointer<CableNode> cableNode = node(id);
        Cable* cable = cables->cable(id);
        if (!cableNode) {
            failed(id, "the source holds no cable with this id");
            continue;
        }
        if (!cable) {
            failed(id, "no local cable has this id");
            continue;
        }
        // Checked before the ratings' segment references are rewritten for the source's
        // segments: a replacement that then stops would leave them naming segments the cable
        // does not get.
        if (!cableNode->stationA() || !cableNode->stationB()) {
            failed(id, "the source's cable lacks a station at one of its ends");
            continue;
        }
        // So are the source's phases: a build that failed after the rewrite would leave the
        // ratings (in memory, saved with them later) naming the source's segment ids while the
        // cable keeps its own.
        QList<int> phases = cableNode->phases();
        std::sort(phases.begin(), phases.end());
        const auto unbuildable = std::find_if(phases.cbegin(), phases.cend(), [&](int phase) {
            return !CableBuilder::canBuildSegments(*cableNode, phase);
        });
        if (unbuildable != phases.cend()) {
            qxtLog->critical(Tag, "Segments for phase ", *unbuildable, " could not be added!");
            failed(id, QStringLiteral("the source's segments of phase %1 cannot be built")
                           .arg(*unbuildable));
            continue;
        }
        // Needs the cable's old segments to match them with the source's, so it has to come before
        // clearSegments.
        if (!CableConverter::remapSegmentReferences(*cableNode)) {
            failed(id, "its ratings name segments that match none of the source's segments");
            continue;
        }
        CableConverter::applyCableRecord(cable, cableNode->record());
        bool ok = CableConverter::updateStations(*cableNode);
        // The call stands to the left of the &&, so it runs even when an earlier step has failed.
        ok = CableConverter::updateTerminationIds(*cableNode) && ok;
        ok = CableConverter::updateSwitchGearIds(*cableNode) && ok;
        if (!ok) {
            failed(id, "its ends could not be brought in line with the source's");
            continue;
        }
        // Both sets must be filled while the old segments still exist, since clearSegments takes
        // away what the source's segments are compared with.
        QSet<QUuid> unchanged;
        QSet<QUuid> changed;
        for (int phase : phases) {
            const QList<QSharedPointer<const SegmentNode>> nodes = cableNode->segments(phase);
            for (int index = 0; index < nodes.size(); ++index) {
                const SegmentRecord& r = nodes.at(index)->record();
                // Only a segment with a row of its own under the id can be left as stored or
                // written over; a new one stays new.
                const Segment* segment = cable->segment(r.uuid);
                if (!segment || !segment->isStored())
                    continue;
                const QUuid description = CableConverter::segmentDescriptionId(
                    *nodes.at(index), nodes.at(index)->segmentDescription().data());
                const QUuid own =
                    segment->segmentDescription() ? segment->segmentDescription()->id() : QUuid();
                // The position counts too: a segment with the same id, length and description that
                // moved from position 1 to 2 is changed and has to be written again.
                const bool same = segment->length() == double(r.length) &&
                                  segment->phaseIndex() == phase && segment->position() == index &&
                                  own.toString() == description.toString();
                (same ? unchanged : changed).insert(r.uuid);
            }
        }
        // A stop leaves this cable as stored and the later ones untouched.
        const auto stop = [ctx, cables, cable, &id] {
            if (cable->isStored())
                cables->reloadCable(cable);
            ctx->cablesToReplace.remove(id);
        };
        if (!CableBuilder::clearSegments(cable)) {
            qxtLog->warning(Tag, "Cable", id, cable->cableNumber(),
                            "stays as stored: its segments could not be cleared");
            stop();
            return;
        }
        for (int phase : phases) {
            if (CableBuilder::buildSegments(cable, *cableNode, phase))
                continue;
            qxtLog->critical(Tag, "Segments for phase ", phase, " could not be added!");
            qxtLog->warning(Tag, "Cable", id, cable->cableNumber(),
                            "stays as stored: the source's segments of phase", phase,
                            "could not be built");
            stop();
            return;
        }
        // The terminations were updated above and the segments are built, so the values go to the
        // ends and segments the cable has now.
        CableConverter::applyEvaluation(*cableNode, cable);
        // The rebuilt segments are new objects under the source's ids. Their state is set from the
        // sets made before the clearing; an id in neither set keeps the state the builder gave it.
        for (Segment* segment : cable->allSegments()) {
            if (unchanged.contains(segment->id()))
                segment->setEntityState(0);
            else if (changed.contains(segment->id()))
                segment->setEntityState(2);
        }
    }
}

// The result tells whether at least one of the tasks could be read while a cable reader was there,
// not whether a cable was changed. Cables that are already the same, or whose structure does not
// fit, are left alone.
bool CableImportStep::syncTaskCables(const QList<QUuid>& importTaskIds)
{
    ImportContext* ctx = context();
    bool result = false;
    if (!ctx || !ctx->taskReader)
        return result;
    for (const QUuid& id : importTaskIds) {
        const QSharedPointer<TaskNode> task = ctx->taskReader->takeTask(id);
        if (!task || !ctx->cableReader)
            continue;
        result = true;
        // A task whose cable the source lacks has nothing to bring in line.
        const QSharedPointer<CableNode> own = task->cable();
        // The task's own cable node serves only for its id; the node to compare with is taken from
        // the cable reader.
        const QSharedPointer<CableNode> cableNode = own ? node(own->uuid()) : nullptr;
        if (cableNode && !isSameCable(cableNode) && hasCompatibleStructure(cableNode))
            resyncCable(cableNode->uuid());
    }
    return result;
}

// Saves in the order of dependence: segment descriptions first, then for each cable its stations,
// then the cable itself. A failure makes the result false but does not keep the remaining cables
// from being saved.
bool CableImportStep::storeCables()
{
    ImportContext* ctx = context();
    CableManager* cables = cableManager();
    if (!ctx || !cables)
        return false;
    bool result = true;
    QList<QUuid> unsaved;
    for (SegmentDescription* description : cables->segmentDescriptions()) {
        if (description->isStored())
            continue;
        if (!description->save()) {
            unsaved.append(description->id());
            qxtLog->critical(Tag, "Can't save SegmentDescription", description->name());
            result = false;
        }
    }
    QSet<QUuid> toStore = ctx->importedCables;
    // Resynced and replaced cables are already stored but were changed in memory, so they have to
    // be saved along with the new ones.
    toStore.unite(ctx->resyncedCables).unite(ctx->cablesToReplace);
    CoreContext* core = CoreContext::existingInstance();
    // The open task is unloaded before the first cable is written, and left alone when there is
    // nothing to store.
    if (!toStore.isEmpty() && core && core->taskController())
        core->taskController()->unloadTask();
    for (const QUuid& id : sorted(toStore)) {
        Cable* cable = cables->cable(id);
        if (!cable)
            continue;
        QStringList invalid;
        for (const QUuid& description : qAsConst(unsaved)) {
            // Names the failed descriptions the cable depends on. This is for the log; saving the
            // cable is still tried, and the overall result is false already.
            if (cable->usesSegmentDescription(description))
                invalid.append(description.toString());
        }
        if (!invalid.isEmpty())
            qxtLog->critical(Tag, "Could not save imported cable", id,
                             ": uses invalid SegmentDescription",
                             QStringLiteral("(%1)").arg(invalid.join(QStringLiteral(", "))));
        bool stationsOk = true;
        for (const auto& end :
             {qMakePair(cable->stationA(), QStringLiteral(": can't access station A")),
              qMakePair(cable->stationB(), QStringLiteral(": can't access station B"))}) {
            Station* station = end.first;
            // A station that could not be saved holds the cable back only if the manager does not
            // know it either. An end without a station is no obstacle here.
            if (station && !station->save() && !cables->station(station->id())) {
                qxtLog->critical(Tag, "Could not save imported cable", id, end.second,
                                 station->id());
                stationsOk = false;
            }
        }
        if (!stationsOk) {
            result = false;
            continue;
        }
        if (!cable->save()) {
            qxtLog->critical(Tag, "Could not save imported cable", id);
            result = false;
        }
    }
    return result;
}
