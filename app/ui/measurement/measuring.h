#pragma once

#include "ui/kit/baseform.h"

#include <QMessageBox>

class MeasuringViewModel;

// The live measurement screen: the operator starts, stops and saves measurements of the current
// task. Leaving it while a measurement waits unsaved needs the operator's consent.
class Measuring : public BaseForm
{
    Q_OBJECT
public:
    Measuring(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
              QWidget* parent = nullptr, bool pinpointing = false);
    ~Measuring() override;

    MeasuringViewModel* viewModel() const { return m_viewModel; }

    bool canClose() override;

signals:
    void measuringRunning(bool isMeasuring);

private:
    QMessageBox::StandardButton askUnsavedQuestion(bool exiting);

    MeasuringViewModel* m_viewModel = nullptr;
};
