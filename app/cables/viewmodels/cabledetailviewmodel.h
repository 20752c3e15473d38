#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>

class Cable;
class CableViewModel;
class SegmentListViewModel;
class StationViewModel;

// What a detail or editing screen shows of one cable: the cable's view model, its segment list
// and a view model for each end station, all kept on the same cable. A station that a station
// form creates becomes the cable's station at that end.
class CableDetailViewModel : public QObject
{
    Q_OBJECT
public:
    explicit CableDetailViewModel(QObject* parent = nullptr);
    ~CableDetailViewModel() override;

    // Follows another cable, or none (null); binding the object already followed changes
    // nothing.
    void setCable(Cable* cable, bool temporary);
    Cable* cable() const;
    bool isValid() const;

    CableViewModel* cableViewModel() const { return m_cableViewModel; }
    SegmentListViewModel* segmentListViewModel() const { return m_segmentListViewModel; }
    StationViewModel* stationAViewModel() const { return m_stationAViewModel; }
    StationViewModel* stationBViewModel() const { return m_stationBViewModel; }

signals:
    void isValidChanged(bool isValid);
    void dataSourceChanged();

public slots:
    void onStationAChanged();
    void onStationBChanged();
    void onIsValidChanged();
    void onStationAIdChanged(const QUuid& stationId);
    void onStationBIdChanged(const QUuid& stationId);
    void onCableRemoving(const QUuid& cableId);

private slots:
    // A database reload replaces the cable objects under their ids; the new one is followed.
    void onCableAdded(const QUuid& cableId);

private:
    struct TrackedCable
    {
        QUuid id;
        bool temporary = false;
        QPointer<Cable> bound;
    };

    std::unique_ptr<TrackedCable> m_tracked;
    CableViewModel* m_cableViewModel = nullptr;
    SegmentListViewModel* m_segmentListViewModel = nullptr;
    StationViewModel* m_stationAViewModel = nullptr;
    StationViewModel* m_stationBViewModel = nullptr;
};
