#include "pages/corvaneexpertwidget_v2.h"

#include "common/parameterhandler.h"

CorvaneExpertWidget_v2::CorvaneExpertWidget_v2(QSharedPointer<ParameterHandler> dataStore,
                                               QSharedPointer<ParameterHandler> deviceStore,
                                               QWidget* parent)
    : CorvaneBaseWidget_v2(parent)
    , m_dataStore(std::move(dataStore))
    , m_deviceStore(std::move(deviceStore))
{
    setObjectName(QStringLiteral("CorvaneExpertWidget_v2"));
}

void CorvaneExpertWidget_v2::onSetTriggerSources(const QList<QPair<int, QString>>& triggerSources)
{
    m_triggerSources = triggerSources;
}
