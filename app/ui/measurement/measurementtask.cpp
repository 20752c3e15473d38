#include "ui/measurement/measurementtask.h"

MeasurementTask::MeasurementTask(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                                 QVBoxLayout* sidebarBottom, QWidget* parent)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
{
    setTitle(tr("Measurement Task"));
}

void MeasurementTask::setCableId(const QUuid& cableId)
{
    if (!cableId.isNull())
        m_cableId = cableId;
}

void MeasurementTask::setStationId(const QUuid& stationId)
{
    m_stationId = stationId;
}

void MeasurementTask::setTester(const QString& tester)
{
    m_tester = tester;
}

void MeasurementTask::setCorvane(const QUuid& deviceId)
{
    m_corvaneId = deviceId;
}

void MeasurementTask::setHvSource(const QUuid& deviceId)
{
    m_hvSourceId = deviceId;
}
