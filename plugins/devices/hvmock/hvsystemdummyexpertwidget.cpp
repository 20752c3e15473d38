/*
 * Turns the operator's entries for voltage, shot mode and source type into signals, and writes to
 * the device directly only once, while the page is built. From then on the voltage leaves as a
 * signal in volts. Reports from the device refresh the source type field and grey out the page in
 * noise mode.
 */
#include "hvsystemdummyexpertwidget.h"

#include "hvsystemdummy.h"
#include "ui_hvsystemdummyexpertwidget.h"

#include <QMessageBox>

HvSystemDummyExpertWidget::HvSystemDummyExpertWidget(HvSystemDummy* device, QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::HvSystemDummyExpertWidget)
    , m_device(device)
{
    m_ui->setupUi(this);
    m_ui->voltageControlWidget->setRange(1, 100);
    // The device gets the minimum, 1 kV as 1000 V, before the spin box is connected, so no voltage
    // signal accompanies it.
    m_ui->voltageControlWidget->setValue(m_ui->voltageControlWidget->minimum());
    // The panel works in kV, the device in V.
    m_device->setParameterValue(HvSystemDummy::TestVoltageParameter,
                                m_ui->voltageControlWidget->value() * 1000.0);
    connect(m_ui->voltageControlWidget, qOverload<int>(&DoubleSpinBox::valueChanged), this,
            [this](int value) { onVoltageChanged(value); });
    // setChecked does not emit clicked, so the stop button has to be shown here by hand.
    m_ui->continousRadioButton->setChecked(true);
    m_ui->stopContinousModeButton->show();
    onParameterChanged({HvSystemDummy::HvSourceTypeParameter});
}

HvSystemDummyExpertWidget::~HvSystemDummyExpertWidget()
{
    delete m_ui;
}

void HvSystemDummyExpertWidget::onParameterChanged(QList<int> parameters)
{
    for (int id : qAsConst(parameters)) {
        if (id == HvSystemDummy::OperationModeParameter) {
            setEnabled(HvSystemDummy::toOperationMode(m_device->parameterValue(id)) !=
                       OperationModeNoise);
        } else if (id == HvSystemDummy::HvSourceTypeParameter) {
            m_ui->hvSourceTypeLineEdit->setText(m_device->parameterValue(id).toString());
        }
    }
}

// Converts the panel's kV to the device's V: 12 becomes 12000.
void HvSystemDummyExpertWidget::onVoltageChanged(double voltage)
{
    emit testVoltageChanged(voltage * 1000.0);
}

void HvSystemDummyExpertWidget::on_stopContinousModeButton_clicked()
{
    emit cancelContinousMode();
}

void HvSystemDummyExpertWidget::on_singleShotRadioButton_clicked()
{
    m_ui->stopContinousModeButton->hide();
    emit singleShotModeChanged(true);
}

void HvSystemDummyExpertWidget::on_continousRadioButton_clicked()
{
    m_ui->stopContinousModeButton->show();
    emit singleShotModeChanged(false);
}

void HvSystemDummyExpertWidget::onValueFixed()
{
    QMessageBox::warning(this, QStringLiteral("Nominal Voltage limit exceeded"),
                         QStringLiteral("For your safety the nominal voltage was set to minimum"),
                         QMessageBox::Ok);
}

void HvSystemDummyExpertWidget::on_hvSourceTypeLineEdit_editingFinished()
{
    // Text that is not a decimal integer is dropped without a signal and stays in the field.
    bool ok = false;
    const int type = m_ui->hvSourceTypeLineEdit->text().toInt(&ok, 10);
    if (ok)
        emit hvSourceTypeChanged(type);
}
