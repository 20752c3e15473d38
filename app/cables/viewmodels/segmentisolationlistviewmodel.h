/*
 * Declares an insulation table whose added and changed slots both refresh a whole row, while the
 * removing slot drops it by id.
 */
#pragma once

#include "cables/viewmodels/abstractlistviewmodel.h"
#include "data/parameterinfo.h"

class SegmentIsolation;

// The insulations with their propagation velocities.
class SegmentIsolationListViewModel : public AbstractListViewModel
{
    Q_OBJECT
public:
    explicit SegmentIsolationListViewModel(QObject* parent = nullptr);

    SegmentIsolation* segmentIsolation(const QUuid& id) const;

public slots:
    void onSegmentIsolationAdded(const QUuid& segmentIsolationId);
    void onSegmentIsolationChanged(const QUuid& segmentIsolationId);
    void onSegmentIsolationRemoving(const QUuid& segmentIsolationId);

private:
    // Fetched once in the constructor and reused to format each velocity.
    ParameterInfo m_velocityInfo;
};
