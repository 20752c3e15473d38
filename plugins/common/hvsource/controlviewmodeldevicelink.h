#pragma once

#include "common/hvsource/hveventdata.h"

#include <QObject>

class AbstractControlViewModel;

// Receives the status and safety-circuit events that a source's device class declares, for its
// control view model, whose own meta-object holds only the contract's signals and slot.
class ControlViewModelDeviceLink : public QObject
{
    Q_OBJECT
public:
    explicit ControlViewModelDeviceLink(AbstractControlViewModel* viewModel);

public slots:
    void onStatusChangeEvent(StatusChangeEventData eventData);
    void onSafetyCircuitEvent(SafetyCircuitEventData eventData);

private:
    AbstractControlViewModel* m_viewModel;
};
