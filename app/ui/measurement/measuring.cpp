#include "ui/measurement/measuring.h"

#include "ui/kit/messageboxes.h"
#include "viewmodels/measuringviewmodel.h"

Measuring::Measuring(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                     QVBoxLayout* sidebarBottom, QWidget* parent, bool pinpointing)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
    , m_viewModel(new MeasuringViewModel(this))
{
    setTitle(tr("Measurement"));
    m_viewModel->setPinpointing(pinpointing);
    connect(m_viewModel, &MeasuringViewModel::isMeasuringChanged, this,
            &Measuring::measuringRunning);
}

Measuring::~Measuring() = default;

bool Measuring::canClose()
{
    if (!m_viewModel->hasUnsavedMeasurement())
        return BaseForm::canClose();
    const QMessageBox::StandardButton answer = askUnsavedQuestion(true);
    return answer == QMessageBox::Yes || answer == QMessageBox::YesToAll;
}

QMessageBox::StandardButton Measuring::askUnsavedQuestion(bool exiting)
{
    // Nobody sees a hidden screen, so nobody could answer.
    if (!isVisible())
        return QMessageBox::Yes;
    const QSharedPointer<QMessageBox> box =
        exiting ? makeExitMeasurementBox(this) : makeStartNewMeasurementBox(this);
    return static_cast<QMessageBox::StandardButton>(box->exec());
}
