#include "pages/corvanecontrolwidget_v2.h"

#include "common/parameterhandler.h"

CorvaneControlWidget_v2::CorvaneControlWidget_v2(QSharedPointer<ParameterHandler> dataStore,
                                                 QSharedPointer<ParameterHandler> deviceStore,
                                                 QWidget* parent)
    : CorvaneBaseWidget_v2(parent)
    , m_dataStore(std::move(dataStore))
    , m_deviceStore(std::move(deviceStore))
{
    setObjectName(QStringLiteral("CorvaneControlWidget_v2"));
}

void CorvaneControlWidget_v2::onReady(bool) {}

void CorvaneControlWidget_v2::onStarted() {}

void CorvaneControlWidget_v2::onStopped(int) {}

void CorvaneControlWidget_v2::onSetMeasurementStates(const QHash<int, QString>& states)
{
    m_measurementStates = states;
}
