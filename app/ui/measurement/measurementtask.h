#pragma once

#include "ui/kit/baseform.h"

#include <QString>
#include <QUuid>

// The screen on which the operator sets up a measurement task: cable, measurement point, tester
// and the devices to use. The main window presets what it already knows through the slots.
class MeasurementTask : public BaseForm
{
    Q_OBJECT
public:
    MeasurementTask(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
                    QWidget* parent = nullptr);

    QUuid cableId() const { return m_cableId; }
    QUuid stationId() const { return m_stationId; }
    QString tester() const { return m_tester; }
    QUuid corvaneId() const { return m_corvaneId; }
    QUuid hvSourceId() const { return m_hvSourceId; }

public slots:
    void setCableId(const QUuid& cableId);
    void setStationId(const QUuid& stationId);
    void setTester(const QString& tester);
    void setCorvane(const QUuid& deviceId);
    void setHvSource(const QUuid& deviceId);

private:
    QUuid m_cableId;
    QUuid m_stationId;
    QString m_tester;
    QUuid m_corvaneId;
    QUuid m_hvSourceId;
};
