#include "pages/corvanedebugwidget_v2.h"

#include "common/parameterhandler.h"

CorvaneDebugWidget_v2::CorvaneDebugWidget_v2(DeviceInterface* device,
                                             QSharedPointer<ParameterHandler> dataStore,
                                             QSharedPointer<ParameterHandler> deviceStore,
                                             QWidget* parent)
    : CorvaneBaseWidget_v2(parent)
    , m_device(device)
    , m_dataStore(std::move(dataStore))
    , m_deviceStore(std::move(deviceStore))
{
    setObjectName(QStringLiteral("CorvaneDebugWidget_v2"));
}

void CorvaneDebugWidget_v2::onInspectEvent(int, const QVariantHash&) {}
