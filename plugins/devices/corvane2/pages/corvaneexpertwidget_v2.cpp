#include "pages/corvaneexpertwidget_v2.h"

CorvaneExpertWidget_v2::CorvaneExpertWidget_v2(QSharedPointer<ParameterHandler> userParameters,
                                               QSharedPointer<ParameterHandler> deviceParameters,
                                               QWidget* parent)
    : CorvaneBaseWidget_v2(std::move(userParameters), std::move(deviceParameters), parent)
{
    setObjectName(QStringLiteral("CorvaneExpertWidget_v2"));
}

void CorvaneExpertWidget_v2::onDeviceConnected() {}

void CorvaneExpertWidget_v2::onDeviceDisconnected(int) {}

void CorvaneExpertWidget_v2::onSetTriggerSources(const QList<QPair<int, QString>>& triggerSources)
{
    m_triggerSources = triggerSources;
}

void CorvaneExpertWidget_v2::onUserParameterStatusChanged(int, int) {}

void CorvaneExpertWidget_v2::onDeviceParameterStatusChanged(int, int) {}
