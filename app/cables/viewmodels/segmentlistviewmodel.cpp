/*
 * Builds one row per segment of the shown cable and keeps it current from three sides: the cable's
 * segment list, the cable types and the insulations. A changed segment list rebuilds all rows. A
 * changed type or insulation goes to a reference observer instead, which turns its id into the ids
 * of the segments that refer to it and so leads back to onSegmentChanged. That slot writes the row
 * and also tells both observers what the segment now refers to, so the references stay in step
 * with the rows. The cable is tracked by id and by a guarded pointer, which together tell a
 * destroyed cable from none.
 */
#include "cables/viewmodels/segmentlistviewmodel.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/referenceobserver.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/segmentneighbours.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"

#include <QColor>
#include <QStringList>

namespace {

CableManager* cableManager()
{
    return CoreContext::instance()->cableManager();
}

// Has to agree with the header list in the constructor and with the column numbers 0 to 6 that
// onSegmentChanged writes.
constexpr int ColumnCount = 7;

} // namespace

SegmentListViewModel::SegmentListViewModel(QObject* parent)
    : AbstractListViewModel(parent)
    , m_descriptionObserver(new ReferenceObserver)
    , m_isolationObserver(new ReferenceObserver)
{
    const QString unit = GlobalConfiguration::instance()->lengthUnitText();
    setColumnCount(ColumnCount);
    const QStringList headers{tr("Phase"),
                              tr("Joint"),
                              tr("Cable Type"),
                              tr("Insulation"),
                              tr("Position") + QStringLiteral(" [") + unit + QStringLiteral("]"),
                              tr("Length") + QStringLiteral(" [") + unit + QStringLiteral("]"),
                              tr("Installation Date")};
    for (int column = 0; column < headers.size(); ++column)
        setHeaderData(column, Qt::Horizontal, headers.at(column), Qt::DisplayRole);
    // SegmentListFilterViewModel asks for column(0) and column(4) to sort by phase and position,
    // so these two entries must stay in step with it.
    setColumn(0, 0);
    setColumn(4, 4);
    setColumn(2, 2);

    CableManager* cables = cableManager();
    if (cables) {
        connect(cables, &CableManager::cableRemoving, this, &SegmentListViewModel::onCableRemoving,
                Qt::UniqueConnection);
        // A type's change goes to the observer and not to a slot of this model, because the signal
        // names the type while rows are keyed by segment.
        for (SegmentDescription* description : cables->segmentDescriptions())
            connect(description, &SegmentDescription::changed, m_descriptionObserver,
                    &ReferenceObserver::destinationChanged, Qt::UniqueConnection);
        connect(cables, &CableManager::segmentDescriptionAdded, this,
                &SegmentListViewModel::onSegmentDescriptionAdded, Qt::UniqueConnection);
        connect(cables, &CableManager::segmentDescriptionRemoving, this,
                &SegmentListViewModel::onSegmentDescriptionRemoving, Qt::UniqueConnection);
        for (SegmentIsolation* isolation : cables->segmentIsolations())
            connect(isolation, &SegmentIsolation::changed, m_isolationObserver,
                    &ReferenceObserver::destinationChanged, Qt::UniqueConnection);
        connect(cables, &CableManager::segmentIsolationAdded, this,
                &SegmentListViewModel::onSegmentIsolationAdded, Qt::UniqueConnection);
        connect(cables, &CableManager::segmentIsolationRemoving, this,
                &SegmentListViewModel::onSegmentIsolationRemoving, Qt::UniqueConnection);
        connect(cables, &CableManager::cableAdded, this, &SegmentListViewModel::onCableAdded,
                Qt::UniqueConnection);
    }
    // Both observers report segment ids, so one slot serves type and insulation changes alike.
    connect(m_descriptionObserver, &ReferenceObserver::sourceChanged, this,
            &SegmentListViewModel::onSegmentChanged, Qt::UniqueConnection);
    connect(m_isolationObserver, &ReferenceObserver::sourceChanged, this,
            &SegmentListViewModel::onSegmentChanged, Qt::UniqueConnection);
}

SegmentListViewModel::~SegmentListViewModel()
{
    // The observers are created without a parent, so they are freed here.
    delete m_descriptionObserver;
    delete m_isolationObserver;
}

Cable* SegmentListViewModel::shownCable() const
{
    // Looks the cable up by id on each call instead of using m_bound, so a cable the manager does
    // not find counts as not shown.
    CableManager* cables = cableManager();
    if (m_cableId.isNull() || !cables)
        return nullptr;
    return cables->cable(m_cableId);
}

void SegmentListViewModel::setCable(Cable* cable)
{
    // m_bound is null both when nothing is shown and when the shown cable has been destroyed. Null
    // therefore counts as no change only if the id is null too; otherwise the call goes on and
    // clears the leftover id and rows.
    if (cable == m_bound.data() && (cable || m_cableId.isNull()))
        return;
    // Stops the previous cable's segmentListChanged from rebuilding rows that now belong to
    // another cable.
    if (m_bound)
        m_bound->disconnect(this);
    // The id has to be set before rebuild(), which finds the cable through it.
    m_cableId = cable ? cable->id() : QUuid();
    m_bound = cable;
    if (cable)
        connect(cable, &Cable::segmentListChanged, this,
                &SegmentListViewModel::onSegmentListChanged, Qt::UniqueConnection);
    rebuild();
}

Segment* SegmentListViewModel::segment(const QUuid& segmentId) const
{
    const Cable* cable = shownCable();
    return cable ? cable->segment(segmentId) : nullptr;
}

void SegmentListViewModel::rebuild()
{
    // Rows and observer entries are dropped together, even when no cable follows. Otherwise a type
    // change could still report segments of the previous cable.
    clearRows();
    m_descriptionObserver->clearSources();
    m_isolationObserver->clearSources();
    const Cable* cable = shownCable();
    if (!cable)
        return;
    for (const Segment* segment : cable->allSegments()) {
        // onSegmentChanged does not repeat this test, so segments in other states are kept out
        // here.
        if (segment->isNew() || segment->isStored())
            onSegmentChanged(segment->id());
    }
}

void SegmentListViewModel::onCableRemoving(const QUuid& cableId)
{
    // This also forgets the id, so a cable added later under the same id is not picked up by
    // onCableAdded.
    if (!m_cableId.isNull() && cableId == m_cableId)
        setCable(nullptr);
}

void SegmentListViewModel::onCableAdded(const QUuid& cableId)
{
    // Goes on only when an id is still tracked but its object is gone, which happens when the
    // cable was destroyed without cableRemoving reaching this model.
    if (m_cableId.isNull() || cableId != m_cableId || m_bound)
        return;
    if (Cable* added = cableManager()->cable(cableId))
        setCable(added);
}

void SegmentListViewModel::onSegmentListChanged()
{
    rebuild();
}

void SegmentListViewModel::onSegmentChanged(const QUuid& segmentId)
{
    const Cable* cable = shownCable();
    const Segment* segment = cable ? cable->segment(segmentId) : nullptr;
    if (!segment)
        return;
    const SegmentDescription* description = segment->segmentDescription();
    // The insulation is reached through the type. When a type switches to another insulation, its
    // own change signal brings the segment here again and the new insulation is registered below.
    const SegmentIsolation* isolation = description ? description->segmentIsolation() : nullptr;
    m_descriptionObserver->setDestination(segmentId, description ? description->id() : QUuid());
    m_isolationObserver->setDestination(segmentId, isolation ? isolation->id() : QUuid());

    const int phase = segment->phaseIndex();
    QStringList joint;
    // The joint text describes the segment before this one, not the segment itself. A preceding
    // joint with index 2 among the joints of the phase and a type named "A" gives "#3 A". A
    // predecessor that is not a joint adds no number, but its type name still appears; without a
    // predecessor the text is empty.
    if (const Segment* before = segmentBefore(cable, segmentId)) {
        const int ordinal = before->isJoint()
                                ? cable->segmentIndex(before->id(), unsigned(phase),
                                                      [](const Segment* s) { return s->isJoint(); })
                                : -1;
        if (ordinal >= 0)
            joint << QStringLiteral("#") + QString::number(ordinal + 1);
        if (const SegmentDescription* jointType = before->segmentDescription())
            joint << jointType->name();
    }

    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const QString notAvailable = tr("N/A");
    // A segment without a valid date of its own shows the cable's installation date.
    const QDate date = segment->installationDate().isValid() ? segment->installationDate()
                                                             : cable->installationDate();
    // The Qt::UserRole values of columns 0, 1 and 4 feed the sorting and joint filter of
    // SegmentListFilterViewModel. Column 1 therefore holds this segment's own joint flag beside
    // the text about its predecessor. In column 3 a missing type shows "N/A" on gray, while a type
    // without insulation shows an empty text with the type's colour.
    updateRow(
        segmentId,
        {{0, configuration->phaseName(phase), Qt::DisplayRole, QVariant()},
         {0, configuration->phasePixmap(phase, QSize(16, 16)), Qt::DecorationRole, QVariant()},
         {0, configuration->phaseColor(phase), Qt::ForegroundRole, QVariant()},
         {0, phase, Qt::UserRole, QVariant()},
         {1, joint.join(QLatin1Char(' ')), Qt::DisplayRole, QVariant()},
         {1, segment->isJoint(), Qt::UserRole, QVariant()},
         {2, description ? description->name() : notAvailable, Qt::DisplayRole, QVariant()},
         {2, segmentId, Qt::UserRole, QVariant()},
         {3, description ? (isolation ? isolation->name() : QString()) : notAvailable,
          Qt::DisplayRole, QVariant()},
         {3, description ? description->color() : QColor(Qt::gray), Qt::DecorationRole, QVariant()},
         {4, segment->distanceTextWithDecimals(false, 6), Qt::DisplayRole, QVariant()},
         {4, segment->position(), Qt::UserRole, QVariant()},
         {5, segment->lengthText(6, 1.0), Qt::DisplayRole, QVariant()},
         {6, date, Qt::DisplayRole, QVariant()}});
}

void SegmentListViewModel::onSegmentDescriptionAdded(const QUuid& segmentDescriptionId)
{
    CableManager* cables = cableManager();
    // Starts listening only; rows are written when a segment or something it refers to changes.
    if (SegmentDescription* description =
            cables ? cables->segmentDescription(segmentDescriptionId) : nullptr)
        connect(description, &SegmentDescription::changed, m_descriptionObserver,
                &ReferenceObserver::destinationChanged, Qt::UniqueConnection);
}

void SegmentListViewModel::onSegmentDescriptionRemoving(const QUuid& segmentDescriptionId)
{
    CableManager* cables = cableManager();
    // Disconnected first, so a late change of the departing type no longer reaches the observer.
    // The observer drops the id even when the lookup finds nothing.
    if (SegmentDescription* description =
            cables ? cables->segmentDescription(segmentDescriptionId) : nullptr)
        description->disconnect(m_descriptionObserver);
    m_descriptionObserver->removeDestination(segmentDescriptionId);
}

void SegmentListViewModel::onSegmentIsolationAdded(const QUuid& segmentInsulationId)
{
    CableManager* cables = cableManager();
    // Same wiring as for a new type, but through the insulation observer.
    if (SegmentIsolation* isolation =
            cables ? cables->segmentIsolation(segmentInsulationId) : nullptr)
        connect(isolation, &SegmentIsolation::changed, m_isolationObserver,
                &ReferenceObserver::destinationChanged, Qt::UniqueConnection);
}

void SegmentListViewModel::onSegmentIsolationRemoving(const QUuid& segmentInsulationId)
{
    CableManager* cables = cableManager();
    // Mirrors the removal of a type: first cut the signal, then let the observer forget the id.
    if (SegmentIsolation* isolation =
            cables ? cables->segmentIsolation(segmentInsulationId) : nullptr)
        isolation->disconnect(m_isolationObserver);
    m_isolationObserver->removeDestination(segmentInsulationId);
}
