/*
 * Shows the device's connection settings and data, and passes the user's connect and read-log
 * requests on as signals. Values flow from the parameter container through
 * onParameterStatusChanged into the labels and fields, and edits to the address or module flow
 * back through setValue. Open state and read-log status arrive through slots and are remembered,
 * since they decide what the two buttons say and do. The container is held by a QPointer, so once
 * it is gone reads give an invalid QVariant and edits are dropped.
 */
#include "dampexconfigurationwidget.h"

#include "dampexparameters.h"
#include "ui_dampexconfigurationwidget.h"

#include "common/abstractparametercontainer.h"
#include "ui/filedialog/filedialog.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

namespace {

constexpr int ReadLogImpossible = 0;
constexpr int ReadLogReady = 1;
constexpr int ReadLogReading = 2;
constexpr int ReadLogFinished = 3;
constexpr int ReadLogFailed = 4;
constexpr int OpenStateClosed = 0;
constexpr int OpenStateOpen = 2;

QString withUnit(double value, const QString& unit)
{
    return QStringLiteral("%1 ").arg(value, 0, 'g', 6) + unit;
}

} // namespace

DampexConfigurationWidget::DampexConfigurationWidget(bool showDeviceParameters,
                                                     AbstractParameterContainer* parameters,
                                                     QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::DampexConfigurationWidget)
    , m_parameters(parameters)
{
    // setupUi also connects the on_..._... slots by name, so from here on a change to a field can
    // already write to the container.
    ui->setupUi(this);
    if (parameters)
        connect(parameters,
                qOverload<int, int>(&AbstractParameterContainer::parameterStatusChanged), this,
                &DampexConfigurationWidget::onParameterStatusChanged);
    fillModuleNames();
    ui->editIpAddress->setInputMask(QStringLiteral("000.000.000.000; "));
    ui->progressLogfile->setRange(0, 1000);
    ui->serviceFrame->setVisible(showDeviceParameters);
    // The signal brings only later changes, so the whole id range is run through once to fill the
    // page; ids without a field end in the default branch.
    for (int id = 1000; id <= 1126; ++id)
        onParameterStatusChanged(id, 0);
    onReadLogStatus(m_readLogStatus, 0.0);
}

DampexConfigurationWidget::~DampexConfigurationWidget()
{
    // Hiding the page on its way out takes the focus from the address field, whose
    // editingFinished would otherwise reach this half-destroyed page.
    ui->editIpAddress->disconnect(this);
    ui->comboLonModule->disconnect(this);
    delete ui;
}

void DampexConfigurationWidget::fillModuleNames()
{
    m_moduleNames = {{0, tr("Undefined")},
                     {1, tr("Local")},
                     {2, tr("Remote SLTA")},
                     {3, tr("Remote RNI")},
                     {4, tr("LDV")}};
}

// Only adds: modules already listed and numbers without a name are skipped, and none is removed.
void DampexConfigurationWidget::setLonModules(const QList<int>& modules)
{
    for (int module : modules) {
        if (ui->comboLonModule->findData(module) < 0 && m_moduleNames.contains(module))
            ui->comboLonModule->addItem(m_moduleNames.value(module), module);
    }
}

QVariant DampexConfigurationWidget::value(int parameterId) const
{
    return m_parameters ? m_parameters->value(parameterId) : QVariant();
}

// Reading the log needs an open device, so any state but open also disables that button and
// empties the bar.
void DampexConfigurationWidget::onOpenStateChanged(int state)
{
    m_openState = state;
    onReadLogStatus(state == OpenStateOpen ? ReadLogReady : ReadLogImpossible, 0.0);
    showConnectButton();
}

void DampexConfigurationWidget::showConnectButton()
{
    if (m_openState == OpenStateClosed) {
        ui->btnConnect->setText(tr("Connect"));
        ui->btnConnect->setEnabled(true);
    } else if (m_openState == OpenStateOpen) {
        ui->btnConnect->setText(tr("Disconnect"));
        ui->btnConnect->setEnabled(true);
    } else {
        ui->btnConnect->setEnabled(false);
    }
}

// A status of -1 refreshes the field just as 0 does, so the page shows what the container holds
// and not what was typed. Other statuses are ignored.
void DampexConfigurationWidget::onParameterStatusChanged(int parameterId, int status)
{
    if (status != 0 && status != -1)
        return;
    const QVariant v = value(parameterId);
    switch (parameterId) {
    case ParamSerialNumber:
        ui->lblSerialNumber->setText(v.toString());
        break;
    case ParamCapacity:
        // Stored in farads: 1.5e-7 shows as 150 nF.
        ui->lblCapacitance->setText(withUnit(v.toDouble() * 1e9, tr("nF")));
        break;
    case ParamInductance:
        ui->lblInductance->setText(withUnit(v.toDouble() * 1000.0, tr("mH")));
        break;
    case ParamResistance:
        ui->lblResistance->setText(withUnit(v.toDouble(), tr("Ohm")));
        break;
    case ParamLonModule:
        selectLonModule(v.toInt());
        break;
    case ParamIpAddress:
        ui->editIpAddress->setText(v.toString());
        break;
    case ParamFirmwareVersion:
        ui->lblFirmwareVersion->setText(v.toString());
        break;
    default:
        break;
    }
}

void DampexConfigurationWidget::selectLonModule(int module)
{
    int index = ui->comboLonModule->findData(module);
    if (index < 0) {
        // A known module that setLonModules did not list is added on demand; an unknown number is
        // logged and leaves the selection alone.
        if (!m_moduleNames.contains(module)) {
            qDebug().noquote() << "[HV config]:"
                               << "unable to set LON module" << module;
            return;
        }
        ui->comboLonModule->addItem(m_moduleNames.value(module), module);
        index = ui->comboLonModule->findData(module);
    }
    // A new index runs on_comboLonModule_currentIndexChanged, which writes the module back to the
    // container. If that brings another notification, the index already matches and the round
    // ends.
    if (ui->comboLonModule->currentIndex() != index)
        ui->comboLonModule->setCurrentIndex(index);
}

// Progress is a fraction that counts only while reading: 0.25 puts the bar at 250 of 1000. The
// button stays enabled then, because it also cancels.
void DampexConfigurationWidget::onReadLogStatus(int status, double progress)
{
    m_readLogStatus = status;
    if (status == ReadLogReading) {
        ui->btnReadLog->setText(tr("Cancel reading log"));
        ui->progressLogfile->setValue(static_cast<int>(ui->progressLogfile->maximum() * progress));
    } else {
        ui->btnReadLog->setText(tr("Read log"));
        ui->progressLogfile->setValue(0);
    }
    ui->btnReadLog->setEnabled(status == ReadLogReady || status == ReadLogReading ||
                               status == ReadLogFinished || status == ReadLogFailed);
}

void DampexConfigurationWidget::onReadLogStatus(int status)
{
    onReadLogStatus(status, 0.0);
}

void DampexConfigurationWidget::on_btnConnect_clicked()
{
    // Enabled again only by the next open-state change, so it cannot be pressed twice.
    ui->btnConnect->setEnabled(false);
    if (m_openState == OpenStateClosed)
        emit connectDevice();
    else if (m_openState == OpenStateOpen)
        emit disconnectDevice();
}

void DampexConfigurationWidget::on_btnReadLog_clicked()
{
    if (m_readLogStatus == ReadLogReading) {
        emit cancelReadLog();
        return;
    }
    const QVariant stored = value(ParamLogPath);
    QString start;
    if (stored.isValid() && stored.canConvert<QString>())
        start = stored.toString();
    FileDialog dialog(FileDialog::SelectFolder, this);
    // The dialog goes to its start folder once its places are known.
    const QString folder = start.isEmpty() ? QDir::homePath() : start;
    qApp->setProperty(dialog.settingsKey(QStringLiteral("InitPath")).toUtf8().constData(), folder);
    dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString path = dialog.selectedDirectory().absoluteFilePath();
    // A folder that went away while the dialog was open ends it rejected, with no path.
    if (path.isEmpty())
        return;
    // Off until the next onReadLogStatus call, so a second request cannot start before the first
    // is answered.
    ui->btnReadLog->setEnabled(false);
    emit readLogData(path);
}

void DampexConfigurationWidget::on_editIpAddress_editingFinished()
{
    if (m_parameters)
        m_parameters->setValue(ParamIpAddress, ui->editIpAddress->text());
}

void DampexConfigurationWidget::on_comboLonModule_currentIndexChanged(int index)
{
    // The index is -1 when nothing is selected, and then the stored module is kept.
    if (m_parameters && index >= 0)
        m_parameters->setValue(ParamLonModule, ui->comboLonModule->itemData(index).toInt());
}

void DampexConfigurationWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // Saved first because the calls below change the buttons and the bar; 250 on the bar is kept
    // as 0.25.
    const int readLogStatus = m_readLogStatus;
    const double progress = ui->progressLogfile->value() / 1000.0;
    const bool connectEnabled = ui->btnConnect->isEnabled();
    ui->retranslateUi(this);
    ui->editIpAddress->setInputMask(QStringLiteral("000.000.000.000"));
    fillModuleNames();
    // Texts are replaced in place by module number, so the selected index does not move and no
    // module is written to the container.
    for (int i = 0; i < ui->comboLonModule->count(); ++i)
        ui->comboLonModule->setItemText(
            i, m_moduleNames.value(ui->comboLonModule->itemData(i).toInt()));
    // The form's texts are the idle ones: the states and values shown are put back.
    showConnectButton();
    // showConnectButton enables the button when closed or open, which would undo the lock set by a
    // click still waiting for its answer.
    ui->btnConnect->setEnabled(connectEnabled);
    onReadLogStatus(readLogStatus, progress);
    for (int id = 1000; id <= 1126; ++id)
        onParameterStatusChanged(id, 0);
}
