/*
 * Fills a two-column table with one row per insulation, keyed by the insulation's id. The
 * constructor loads the insulations the manager already holds and then listens for additions and
 * removals. Loading, additions and changes all end in onSegmentIsolationChanged, which writes the
 * whole row, so there is one place that decides what a row contains. The slots receive ids and
 * look the object up in the manager again, so an id that is no longer registered leaves the table
 * as it is.
 */
#include "cables/viewmodels/segmentisolationlistviewmodel.h"

#include "cables/cablemanager.h"
#include "cables/segmentisolation.h"
#include "core/corecontext.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterhelper.h"

namespace {

CableManager* cableManager()
{
    return CoreContext::instance()->cableManager();
}

} // namespace

SegmentIsolationListViewModel::SegmentIsolationListViewModel(QObject* parent)
    : AbstractListViewModel(parent)
    , m_velocityInfo(Common::Base::Model::ParameterHelper::cableVelocityInfo())
{
    setColumnCount(2);
    setHeaderData(0, Qt::Horizontal, tr("Name"), Qt::DisplayRole);
    setHeaderData(1, Qt::Horizontal, tr("Velocity [m/µs]"), Qt::DisplayRole);
    CableManager* cables = cableManager();
    // Without a manager the model keeps its headers but stays empty, since nothing is connected.
    if (!cables)
        return;
    for (SegmentIsolation* isolation : cables->segmentIsolations()) {
        // Qt::UniqueConnection keeps one connection per insulation, even if
        // onSegmentIsolationAdded is called again for the same object.
        connect(isolation, &SegmentIsolation::changed, this,
                &SegmentIsolationListViewModel::onSegmentIsolationChanged, Qt::UniqueConnection);
        onSegmentIsolationChanged(isolation->id());
    }
    connect(cables, &CableManager::segmentIsolationAdded, this,
            &SegmentIsolationListViewModel::onSegmentIsolationAdded);
    connect(cables, &CableManager::segmentIsolationRemoving, this,
            &SegmentIsolationListViewModel::onSegmentIsolationRemoving);
}

SegmentIsolation* SegmentIsolationListViewModel::segmentIsolation(const QUuid& id) const
{
    CableManager* cables = cableManager();
    return cables ? cables->segmentIsolation(id) : nullptr;
}

void SegmentIsolationListViewModel::onSegmentIsolationAdded(const QUuid& segmentIsolationId)
{
    SegmentIsolation* isolation = segmentIsolation(segmentIsolationId);
    if (!isolation)
        return;
    connect(isolation, &SegmentIsolation::changed, this,
            &SegmentIsolationListViewModel::onSegmentIsolationChanged, Qt::UniqueConnection);
    onSegmentIsolationChanged(segmentIsolationId);
}

void SegmentIsolationListViewModel::onSegmentIsolationChanged(const QUuid& segmentIsolationId)
{
    const SegmentIsolation* isolation = segmentIsolation(segmentIsolationId);
    if (!isolation)
        return;
    // One m/µs is 1000000 m/s, so the scale fits the unit in the header: 200 m/µs stands for
    // 200000000 m/s. The id under Qt::UserRole lets a view get from a row back to
    // segmentIsolation().
    updateRow(segmentIsolationId, {{1,
                                    ParameterHelper::formatValueScaledWithDecimals(
                                        isolation->velocity(), m_velocityInfo, 1000000.0, 4),
                                    Qt::DisplayRole, QVariant()},
                                   {0, segmentIsolationId, Qt::UserRole, QVariant()},
                                   {0, isolation->color(), Qt::DecorationRole, QVariant()},
                                   {0, isolation->name(), Qt::DisplayRole, QVariant()}});
}

void SegmentIsolationListViewModel::onSegmentIsolationRemoving(const QUuid& segmentIsolationId)
{
    removeRowById(segmentIsolationId);
}
