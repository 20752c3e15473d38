#include "ui/measurement/measuring.h"

#include "viewmodels/measuringviewmodel.h"

#include <QPushButton>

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
    QMessageBox box(
        QMessageBox::Question,
        exiting ? QObject::tr("Exit Measurement Mode?") : QObject::tr("Start New Measurement?"),
        exiting ? QObject::tr("Measurement not saved! Do you really want to exit?")
                : QObject::tr("Measurement not saved! Do you really want to start "
                              "another measurement?"),
        QMessageBox::Yes | QMessageBox::No, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setModal(true);
    box.button(QMessageBox::Yes)->setText(QObject::tr("Yes"));
    box.button(QMessageBox::No)->setText(QObject::tr("No"));
    box.setDefaultButton(QMessageBox::No);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
