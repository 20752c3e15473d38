#pragma once

#include "cables/viewmodels/abstractlistviewmodel.h"
#include "data/parameterinfo.h"

#include <QIcon>
#include <QUuid>

class ReferenceObserver;
class SegmentDescription;

// The catalogue of cable and joint types with name, insulation, half propagation velocity and
// favourite star. Rows follow the cable manager, each type's changes and, through a reference
// observer, the changes of their insulations. Offers the operations the type editors use.
class SegmentDescriptionListViewModel : public AbstractListViewModel
{
    Q_OBJECT
public:
    static constexpr int DefaultRole = Qt::UserRole + 3;

    explicit SegmentDescriptionListViewModel(QObject* parent = nullptr);
    ~SegmentDescriptionListViewModel() override;

    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Each returns the type's id, or a null id when nothing was changed. The type is not stored.
    QUuid addSegmentDescription(const QUuid& segmentTypeId, const QUuid& segmentIsolationId,
                                const QString& name, const double* velocity);
    QUuid updateSegmentDescription(const QUuid& segmentDescriptionId, const QUuid& segmentTypeId,
                                   const QUuid& segmentIsolationId, const QString& name,
                                   const double* velocity);
    QUuid removeSegmentDescription(const QUuid& segmentDescriptionId);
    SegmentDescription* segmentDescription(const QUuid& id) const;

public slots:
    void onSegmentDescriptionAdded(const QUuid& segmentDescriptionId);
    void onSegmentDescriptionChanged(const QUuid& segmentDescriptionId);
    void onSegmentDescriptionRemoving(const QUuid& segmentDescriptionId);
    void onSegmentIsolationAdded(const QUuid& segmentIsolationId);
    void onSegmentIsolationRemoving(const QUuid& segmentIsolationId);

private:
    ParameterInfo m_velocityInfo;
    ReferenceObserver* m_observer = nullptr;
    // One icon object each, so a refresh of an unchanged star writes nothing.
    QIcon m_star;
    QIcon m_starOutlined;
};
