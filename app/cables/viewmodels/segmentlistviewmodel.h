#pragma once

#include "cables/viewmodels/abstractlistviewmodel.h"

#include <QPointer>
#include <QUuid>

class Cable;
class ReferenceObserver;
class Segment;

// One row per live segment (cable section or joint) of one cable: phase, joint, cable type,
// insulation, position, length and installation date. Rows follow the cable's segment list and
// the changes of the cable types and insulations they refer to.
class SegmentListViewModel : public AbstractListViewModel
{
    Q_OBJECT
public:
    explicit SegmentListViewModel(QObject* parent = nullptr);
    ~SegmentListViewModel() override;

    // Shows the segments of the cable (registered cables only); null shows nothing. Binding the
    // object already shown does not rebuild.
    void setCable(Cable* cable);
    // Null when no cable is shown or it has no such segment.
    Segment* segment(const QUuid& segmentId) const;

public slots:
    void onCableRemoving(const QUuid& cableId);
    void onSegmentListChanged();
    void onSegmentChanged(const QUuid& segmentId);
    void onSegmentDescriptionAdded(const QUuid& segmentDescriptionId);
    void onSegmentDescriptionRemoving(const QUuid& segmentDescriptionId);
    void onSegmentIsolationAdded(const QUuid& segmentInsulationId);
    void onSegmentIsolationRemoving(const QUuid& segmentInsulationId);

private slots:
    // A database reload replaces the cable objects under their ids; the new one is shown.
    void onCableAdded(const QUuid& cableId);

private:
    Cable* shownCable() const;
    void rebuild();

    QUuid m_cableId;
    QPointer<Cable> m_bound;
    ReferenceObserver* m_descriptionObserver = nullptr;
    ReferenceObserver* m_isolationObserver = nullptr;
};
