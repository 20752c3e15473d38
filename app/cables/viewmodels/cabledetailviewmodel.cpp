/*
 * Keeps four child view models on one cable and passes station edits back to it. setCable records
 * the cable's id, whether it is temporary and a guarded pointer to it, then hands the cable to the
 * children. Station changes on the cable flow to the station view models, and a new station id in
 * one of those flows back to the cable. The id outlives the object, so a cable that comes back
 * under the same id can be bound again.
 */
#include "cables/viewmodels/cabledetailviewmodel.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "cables/viewmodels/segmentlistviewmodel.h"
#include "cables/viewmodels/stationviewmodel.h"
#include "core/corecontext.h"

namespace {

CableManager* cableManager()
{
    return CoreContext::instance()->cableManager();
}

} // namespace

CableDetailViewModel::CableDetailViewModel(QObject* parent)
    : QObject(parent)
    , m_tracked(std::make_unique<TrackedCable>())
    , m_cableViewModel(new CableViewModel(this))
    , m_segmentListViewModel(new SegmentListViewModel(this))
    , m_stationAViewModel(new StationViewModel(this))
    , m_stationBViewModel(new StationViewModel(this))
{
    connect(m_cableViewModel, &CableViewModel::isValidChanged, this,
            &CableDetailViewModel::onIsValidChanged);
    connect(m_stationAViewModel, &StationViewModel::isValidChanged, this,
            &CableDetailViewModel::onIsValidChanged);
    connect(m_stationBViewModel, &StationViewModel::isValidChanged, this,
            &CableDetailViewModel::onIsValidChanged);
    connect(m_stationAViewModel, &StationViewModel::stationIdChanged, this,
            &CableDetailViewModel::onStationAIdChanged);
    connect(m_stationBViewModel, &StationViewModel::stationIdChanged, this,
            &CableDetailViewModel::onStationBIdChanged);
    if (CableManager* cables = cableManager()) {
        connect(cables, &CableManager::cableRemoving, this, &CableDetailViewModel::onCableRemoving);
        connect(cables, &CableManager::cableAdded, this, &CableDetailViewModel::onCableAdded);
    }
}

CableDetailViewModel::~CableDetailViewModel() = default;

// Looks the cable up by id on each call instead of returning the bound pointer; temporary cables
// come from a separate lookup in the manager.
Cable* CableDetailViewModel::cable() const
{
    CableManager* cables = cableManager();
    if (m_tracked->id.isNull() || !cables)
        return nullptr;
    return m_tracked->temporary ? cables->temporaryCable(m_tracked->id)
                                : cables->cable(m_tracked->id);
}

bool CableDetailViewModel::isValid() const
{
    return m_cableViewModel->isValid();
}

void CableDetailViewModel::setCable(Cable* cable, bool temporary)
{
    // A null argument with an id still recorded must go on: the object was destroyed, which
    // cleared the pointer, but its id has yet to be forgotten.
    if (cable == m_tracked->bound.data() && (cable || m_tracked->id.isNull()))
        return;
    // Without this, station changes on the previous cable would still run the slots here.
    if (m_tracked->bound)
        m_tracked->bound->disconnect(this);
    m_tracked->id = cable ? cable->id() : QUuid();
    m_tracked->temporary = temporary;
    m_tracked->bound = cable;
    if (cable) {
        connect(cable, &Cable::stationAChanged, this, &CableDetailViewModel::onStationAChanged);
        connect(cable, &Cable::stationBChanged, this, &CableDetailViewModel::onStationBChanged);
    }
    m_cableViewModel->setCable(cable, temporary);
    // Both slots read cable(), so the tracked id and temporary flag must already be those of the
    // new cable.
    onStationAChanged();
    onStationBChanged();
    m_segmentListViewModel->setCable(cable);
    emit dataSourceChanged();
}

void CableDetailViewModel::onStationAChanged()
{
    const Cable* tracked = cable();
    m_stationAViewModel->setStation(tracked ? tracked->stationA() : nullptr);
}

void CableDetailViewModel::onStationBChanged()
{
    const Cable* tracked = cable();
    m_stationBViewModel->setStation(tracked ? tracked->stationB() : nullptr);
}

void CableDetailViewModel::onIsValidChanged()
{
    emit isValidChanged(m_cableViewModel->isValid());
}

void CableDetailViewModel::onStationAIdChanged(const QUuid&)
{
    Cable* tracked = cable();
    Station* station = m_stationAViewModel->station();
    // A station view model without a station leaves the cable's station in place, so emptying the
    // view does not unassign it.
    if (tracked && station)
        tracked->setStationA(station);
}

void CableDetailViewModel::onStationBIdChanged(const QUuid&)
{
    Cable* tracked = cable();
    Station* station = m_stationBViewModel->station();
    if (tracked && station)
        tracked->setStationB(station);
}

void CableDetailViewModel::onCableRemoving(const QUuid& cableId)
{
    // Forgets the id as well as the object, so a cable added later under this id is not picked up
    // by onCableAdded.
    if (!m_tracked->id.isNull() && cableId == m_tracked->id)
        setCable(nullptr, false);
}

void CableDetailViewModel::onCableAdded(const QUuid& cableId)
{
    // Goes on only when a non-temporary id is recorded but its object is gone. The manager needs
    // no null test below, as this slot is connected only when one exists.
    if (m_tracked->temporary || m_tracked->id.isNull() || cableId != m_tracked->id ||
        m_tracked->bound)
        return;
    if (Cable* added = cableManager()->cable(cableId))
        setCable(added, false);
}
