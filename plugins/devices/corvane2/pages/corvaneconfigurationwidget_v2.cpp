#include "pages/corvaneconfigurationwidget_v2.h"

#include "common/parameterhandler.h"

CorvaneConfigurationWidget_v2::CorvaneConfigurationWidget_v2(
    bool serviceFlag, bool productionFlag, QSharedPointer<ParameterHandler> dataStore,
    QSharedPointer<ParameterHandler> deviceStore, QWidget* parent)
    : CorvaneBaseWidget_v2(parent)
    , m_serviceFlag(serviceFlag)
    , m_productionFlag(productionFlag)
    , m_dataStore(std::move(dataStore))
    , m_deviceStore(std::move(deviceStore))
{
    setObjectName(QStringLiteral("CorvaneConfigurationWidget_v2"));
}

void CorvaneConfigurationWidget_v2::firmwareUpdateStatus(qint32, double, const QString&) {}
