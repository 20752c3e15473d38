/*
 * Declares a panel that is pointed at a cable by id through setCableId and is then kept current by
 * slots that each take one changed value, so a single label or station can be refreshed without
 * setting the cable again. It holds the view models next to the widgets that show them.
 */
#pragma once

#include <QDate>
#include <QDateTime>
#include <QUuid>
#include <QWidget>

class CableDetailViewModel;
class CablePlan;
class CableStationViewWidget;
class CableViewModel;
class Label;
class StationViewModel;

// The technical data of one cable, read-only, with both end stations and the cable plan. It
// follows its cable live.
class CableDetails : public QWidget
{
    Q_OBJECT
public:
    explicit CableDetails(QWidget* parent = nullptr);
    ~CableDetails() override;

    // CableDetailsDialog asks this right after setCableId, to decide whether its Apply button may
    // be used.
    bool isCableValid() const;

public slots:
    // CableDetailsDialog passes false for its main cable and true for the cable it is compared
    // with.
    void setCableId(const QUuid& cableId, bool useTempCable);
    void setCableId(const QUuid& cableId);
    void onCableLastModifiedChanged(const QDateTime& lastModified);
    void onCableTypeIdChanged();
    void onInstallationDateChanged(const QDate& date);
    void onOperationVoltageChanged(double operationVoltage);
    void onSwitchgearAChanged(const QUuid& id);
    void onSwitchgearBChanged(const QUuid& id);
    void onTerminationAChanged(const QUuid& id);
    void onTerminationBChanged(const QUuid& id);

private:
    CableViewModel* m_cableModel = nullptr;
    CableDetailViewModel* m_detailModel = nullptr;
    StationViewModel* m_stationAModel = nullptr;
    StationViewModel* m_stationBModel = nullptr;

    Label* m_cableNumberLabel = nullptr;
    Label* m_operationVoltageLabel = nullptr;
    Label* m_cabletypeLabel = nullptr;
    Label* m_lengthCaption = nullptr;
    Label* m_lengthLabel = nullptr;
    Label* m_installationDateLabel = nullptr;
    Label* m_commentLabel = nullptr;
    Label* m_lastUpdatedLabel = nullptr;
    CableStationViewWidget* m_stationAWidget = nullptr;
    CableStationViewWidget* m_stationBWidget = nullptr;
    CablePlan* m_cablePlan = nullptr;
};
