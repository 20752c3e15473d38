#include "common/hvsource/controlviewmodeldevicelink.h"

#include "common/hvsource/abstractcontrolviewmodel.h"

ControlViewModelDeviceLink::ControlViewModelDeviceLink(AbstractControlViewModel* viewModel)
    : QObject(viewModel)
    , m_viewModel(viewModel)
{}

void ControlViewModelDeviceLink::onStatusChangeEvent(StatusChangeEventData eventData)
{
    m_viewModel->applyStatus(int(eventData.flags()));
}

void ControlViewModelDeviceLink::onSafetyCircuitEvent(SafetyCircuitEventData eventData)
{
    m_viewModel->applySafetyCircuit(eventData.state());
}
