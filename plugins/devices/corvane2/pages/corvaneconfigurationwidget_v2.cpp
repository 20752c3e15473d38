/*
 * Shows the device's identity, network, calibration and gating settings and lets the operator
 * change them. Edits are checked here and written through the base class into a parameter store;
 * the status slots then fill the controls again from the store once a write is confirmed or
 * refused. Connection requests, firmware bytes and messages to the operator leave as signals
 * instead. The calibration keeps two rows of boxes in step, box j of one row belonging to box j of
 * the other, and m_calibrationFactor carries the factor between the store and the next adjustment.
 */
#include "pages/corvaneconfigurationwidget_v2.h"

#include "common/parameterhandler.h"
#include "ui/kit/doublespinbox.h"
#include "ui_corvaneconfigurationwidget_v2.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QtEndian>
#include <qxtlogger.h>

#include <cmath>
#include <cstring>

namespace {

const char Tag[] = "[KEL.GUI]";

// The ids up to 1124 are shown by the device store's status slot, 1171 and 1172 by the user
// store's. 1174 and 1175 have no case in either slot: setupSystemGating() reads them once.
constexpr int Descriptor = 1003;
constexpr int SoftwareVersion = 1006;
constexpr int HardwareVersion = 1007;
constexpr int FirmwareVersion = 1008;
constexpr int SerialNumber = 1116;
constexpr int MacAddress = 1117;
constexpr int IpAddress = 1118;
constexpr int IpPort = 1119;
constexpr int IpNetmask = 1120;
constexpr int IpGateway = 1121;
constexpr int TestVoltageCalibration = 1123;
constexpr int DeviceType = 1124;
constexpr int ConnectionConfig = 1171;
constexpr int AliveTimeout = 1172;
constexpr int SystemGatingLevel = 1174;
constexpr int SystemGatingHoldTime = 1175;

constexpr double StandardCalibrationFactor = 2640.0;
// The device's own default, a single-precision constant: 0.1585 shows as 0.16.
constexpr float DefaultSystemGatingLevel = 0.1585f;
constexpr double DefaultSystemGatingHoldTime = 20000.0; // ns
constexpr quint16 FactoryPort = 52922;

// Fixes the byte order whatever the host uses. The status slot accepts the factor only as exactly
// these 8 bytes.
QByteArray littleEndianDouble(double value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Port 52922 is 0xCEBA and becomes the bytes BA CE.
QByteArray littleEndianPort(quint16 port)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(port, bytes.data());
    return bytes;
}

// The text of an entry field without the blanks and separators of its input mask: empty when
// the operator entered nothing.
QString enteredText(const QString& text)
{
    QString entered = text;
    // A masked field that holds no digits still returns its separators, "..." for an IP address,
    // so testing the raw text for emptiness would not find a blank field.
    entered.remove(QLatin1Char('.')).remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    return entered;
}

} // namespace

// The order of the steps matters: setupUi() creates the controls, the combo boxes need their
// entries before the stored values are shown, and the calibration boxes and the gating values come
// last because they work on finished controls.
CorvaneConfigurationWidget_v2::CorvaneConfigurationWidget_v2(
    bool serviceMode, bool productionMode, QSharedPointer<ParameterHandler> userParameters,
    QSharedPointer<ParameterHandler> deviceParameters, QWidget* parent)
    : CorvaneBaseWidget_v2(std::move(userParameters), std::move(deviceParameters), parent)
    , m_ui(new Ui::CorvaneConfigurationWidget_v2)
    , m_serviceMode(serviceMode)
    , m_productionMode(productionMode)
    , m_openFileDialog([](QWidget* parent, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, title, QString(), filter);
    })
{
    // This also connects the on_<control>_<signal>() slots by name. Renaming such a slot or its
    // button breaks the link without a compile error.
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("CorvaneConfigurationWidget_v2"));
    // The two buttons are tied straight to the base class's signals: the page only asks, and its
    // state changes when onDeviceConnected() or onDeviceDisconnected() is called.
    connect(m_ui->btnConnect, &QPushButton::clicked, this,
            &CorvaneConfigurationWidget_v2::connectDevice);
    connect(m_ui->btnDisconnect, &QPushButton::clicked, this,
            &CorvaneConfigurationWidget_v2::disconnectDevice);
    connect(m_ui->aliveTimeoutSpinBox, QOverload<>::of(&QAbstractSpinBox::editingFinished), this,
            &CorvaneConfigurationWidget_v2::onAliveTimeoutChanged);
    connect(m_ui->btnAdjustTestVoltageFactor, &QPushButton::clicked, this,
            &CorvaneConfigurationWidget_v2::adjustTestVoltageCalibration);
    connect(m_ui->btnResetTestVoltageFactor, &QPushButton::clicked, this,
            &CorvaneConfigurationWidget_v2::resetTestVoltageCalibration);
    connect(m_ui->chkMultipleCalibrationValues, &QCheckBox::toggled, this,
            &CorvaneConfigurationWidget_v2::onMultipleCalibrationValuesChanged);
    connect(m_ui->btnDefaultParameters, &QPushButton::clicked, this,
            &CorvaneConfigurationWidget_v2::setDeviceDefaultParameters);

    // A 0 in the mask takes an optional digit and checks no range, so 999 can be typed here and is
    // refused later by addressBytes().
    m_ui->edtIpAddress->setInputMask(QStringLiteral("000.000.000.000; "));
    m_ui->edtNetmask->setInputMask(QStringLiteral("000.000.000.000; "));
    m_ui->edtGateway->setInputMask(QStringLiteral("000.000.000.000; "));
    // An H demands a digit, unlike the 0 above. That is why hasAcceptableInput() can tell a
    // half-filled MAC address from a complete one.
    m_ui->edtMacAddress->setInputMask(QStringLiteral("HH:HH:HH:HH:HH:HH; "));

    // The chosen file's path takes the width the buttons leave.
    m_ui->gridLayoutFirmware->setColumnStretch(1, 1);
    m_ui->lblFirmwareFilename->setText(m_firmwareFile);
    m_ui->lblFirmwareUpdateState->clear();
    m_ui->lblFirmwareUpdateState->hide();
    m_ui->pbFirmwareUpdate->setRange(0, 100);
    m_ui->pbFirmwareUpdate->setValue(0);
    m_ui->pbFirmwareUpdate->hide();

    // Two names for each mode byte: the partitions as the device documents them.
    m_ui->comboUpdateMode->addItem(tr("Default"), 0);
    m_ui->comboUpdateMode->addItem(tr("Partition 1 application"), 0);
    m_ui->comboUpdateMode->addItem(tr("All"), 2);
    m_ui->comboUpdateMode->addItem(tr("Partition 0 application"), 2);
    // Either mode opens the service and settings frames; the button for the factory network values
    // needs production mode.
    const bool serviceOrProduction = m_serviceMode || m_productionMode;
    m_ui->comboUpdateMode->setVisible(serviceOrProduction);
    m_ui->frameService->setVisible(serviceOrProduction);
    m_ui->frameSettings->setVisible(serviceOrProduction);
    m_ui->btnDefaultParameters->setVisible(m_productionMode);
    m_ui->widgetCalibrationHint->hide();

    // The number beside each name is what is written to the store and looked up from it, so the
    // order of the entries is free but their numbers are not.
    m_ui->deviceTypeCombo->addItem(tr("Unknown"), 0);
    m_ui->deviceTypeCombo->addItem(QStringLiteral("Veltro 60"), 1);
    m_ui->deviceTypeCombo->addItem(QStringLiteral("Veltro 62 SIN"), 2);
    m_ui->deviceTypeCombo->addItem(QStringLiteral("Tarnel 30"), 3);
    m_ui->deviceTypeCombo->addItem(QStringLiteral("Dampex"), 4);
    // Set before the stored values are shown, so that it stays only while the device store holds
    // no calibration parameter.
    m_ui->lblFactor->setText(QStringLiteral("---"));

    // The device type is found by its number among the entries above; run earlier, this would find
    // nothing and leave the box without a selection.
    refreshParameterViews();
    addCalibrationPair();
    setupSystemGating();
}

CorvaneConfigurationWidget_v2::~CorvaneConfigurationWidget_v2() = default;

void CorvaneConfigurationWidget_v2::setOpenFileDialog(OpenFileDialog dialog)
{
    m_openFileDialog = std::move(dialog);
}

void CorvaneConfigurationWidget_v2::tell(StatusType type, const QString& text)
{
    emit notification(type, text, -1);
}

// --- connection ---

void CorvaneConfigurationWidget_v2::onDeviceConnected()
{
    m_ui->lblConnectState->setText(connectedText());
    m_ui->frameFirmware->setEnabled(true);
    m_ui->frameService->setEnabled(true);
    m_ui->frameSettings->setEnabled(true);
    // The text and progress of an earlier update disappear with each new connection.
    m_ui->lblFirmwareUpdateState->clear();
    m_ui->lblFirmwareUpdateState->hide();
    m_ui->pbFirmwareUpdate->setValue(0);
    m_ui->pbFirmwareUpdate->hide();
}

void CorvaneConfigurationWidget_v2::onDeviceDisconnected(int)
{
    // The update's text and bar are left alone here, so the last reported state stays readable
    // while the device is away.
    m_ui->lblConnectState->setText(notConnectedText());
    m_ui->frameFirmware->setEnabled(false);
    m_ui->frameService->setEnabled(false);
    m_ui->frameSettings->setEnabled(false);
}

void CorvaneConfigurationWidget_v2::on_btnApplyConnectionParameters_clicked()
{
    // The device object takes this text apart into host and port: a text it cannot use would
    // leave the program looking for the device where it is not.
    const QString addressText = m_ui->edtConnectionIpAddress->text();
    const QByteArray address = addressBytes(addressText, QLatin1Char('.'), 10);
    bool portOk = false;
    const uint port = m_ui->edtConnectionPort->text().trimmed().toUInt(&portOk);
    // Both fields are checked before anything is written, so the operator reads of both faults at
    // once and one bad field keeps the old connection whole.
    QStringList faults;
    // Both counts are needed: addressBytes() skips empty parts, so "10.0..1.2" yields four bytes,
    // while the plain split finds five parts and refuses it.
    if (address.size() != 4 || addressText.split(QLatin1Char('.')).size() != 4) {
        faults << tr("The IP address \"%1\" is not valid: it needs four numbers from 0 to 255, "
                     "separated by dots.")
                      .arg(addressText);
    }
    if (!portOk || port < 1 || port > 65535) {
        faults << tr("The port \"%1\" is not valid: it needs a number from 1 to 65535.")
                      .arg(m_ui->edtConnectionPort->text());
    }
    if (!faults.isEmpty()) {
        faults << tr("The connection parameters were not changed.");
        tell(StatusWarning, faults.join(QLatin1Char(' ')));
        return;
    }
    QStringList parts;
    // char may be signed; without the cast the byte 192 would print as -64.
    for (char byte : address)
        parts << QString::number(quint8(byte));
    setParameterValue(ConnectionConfig,
                      parts.join(QLatin1Char('.')) + QLatin1Char(':') + QString::number(port));
}

void CorvaneConfigurationWidget_v2::onAliveTimeoutChanged()
{
    // editingFinished also comes when the box merely loses the focus. The store then answers an
    // unchanged value with -1, and the slot shows the same number again.
    setParameterValue(AliveTimeout, int(m_ui->aliveTimeoutSpinBox->value()));
}

// --- firmware ---

void CorvaneConfigurationWidget_v2::on_btnFileDialogue_clicked()
{
    const QString path = m_openFileDialog ? m_openFileDialog(this, tr("Select firmware file"),
                                                             tr("Firmware (*.kelfw)"))
                                          : QString();
    // An empty path stands for "no file chosen"; on_btnUpdateFirmware_clicked() tests for it.
    m_firmwareFile = path;
    m_ui->lblFirmwareFilename->setText(path);
}

// Reads the file completely before anything leaves the page. Each failure reports and returns
// ahead of the signal, so the receiver gets either the full, non-empty content or nothing.
void CorvaneConfigurationWidget_v2::on_btnUpdateFirmware_clicked()
{
    if (m_firmwareFile.isEmpty()) {
        tell(StatusWarning, tr("No firmware file is chosen. Choose the firmware file with "
                               "\"...\" first."));
        return;
    }
    QFile file(m_firmwareFile);
    if (!file.open(QIODevice::ReadOnly)) {
        tell(StatusError, tr("The firmware file \"%1\" cannot be read: %2. Nothing was sent to "
                             "the device.")
                              .arg(m_firmwareFile, file.errorString()));
        return;
    }
    const QByteArray bitstream = file.readAll();
    // readAll() returns whatever it got before a read error, so a shortened image can be
    // recognised only by asking the file for its error.
    if (file.error() != QFileDevice::NoError) {
        tell(StatusError, tr("The firmware file \"%1\" cannot be read: %2. Nothing was sent to "
                             "the device.")
                              .arg(m_firmwareFile, file.errorString()));
        return;
    }
    if (bitstream.isEmpty()) {
        tell(StatusError, tr("The firmware file \"%1\" is empty. Nothing was sent to the device.")
                              .arg(m_firmwareFile));
        return;
    }
    // Outside service and production mode the combo box is hidden and stays on its first entry,
    // which makes the mode 0.
    const quint8 mode = quint8(m_ui->comboUpdateMode->currentData().toUInt() & 0xFF);
    emit firmwareUpdate(bitstream, mode);
}

void CorvaneConfigurationWidget_v2::firmwareUpdateStatus(qint32 state, double progress,
                                                         const QString& description)
{
    m_ui->lblFirmwareUpdateState->setText(description);
    // The progress arrives as a fraction: 0.42 moves the bar to 42.
    const double percent = progress * 100.0;
    // A value that is not finite or lies outside 0 to 100 leaves the bar where it was; converting
    // NaN to int would be undefined.
    if (std::isfinite(percent) && percent >= 0.0 && percent <= 100.0)
        m_ui->pbFirmwareUpdate->setValue(int(percent));
    // "Writing successful": the bar ends full.
    if (state == 6)
        m_ui->pbFirmwareUpdate->setValue(100);
    m_ui->lblFirmwareUpdateState->show();
    m_ui->pbFirmwareUpdate->show();
}

// --- service ---

QByteArray CorvaneConfigurationWidget_v2::addressBytes(const QString& text, QChar separator,
                                                       int base)
{
    // Empty parts are dropped and the number of parts is not checked, so callers must compare the
    // size: "192.168.1" gives three bytes.
    const QStringList parts = text.split(separator, Qt::SkipEmptyParts);
    QByteArray bytes;
    for (const QString& part : parts) {
        bool ok = false;
        const uint value = part.trimmed().toUInt(&ok, base);
        // One bad part voids the whole address. The empty result then fails the callers' size
        // checks, so they need no separate error flag.
        if (!ok || value > 255) {
            qxtLog->debug(Tag, "address conversion failed", parts, part);
            return QByteArray();
        }
        bytes.append(char(value));
    }
    qxtLog->debug(Tag, "address conversion", parts, "success");
    return bytes;
}

bool CorvaneConfigurationWidget_v2::writeAddress(int parameterId, const QString& text)
{
    // False means that nothing was written. True means only that the value went to the store; the
    // device's answer comes later through the status slot.
    const QByteArray bytes = addressBytes(text, QLatin1Char('.'), 10);
    if (bytes.size() != 4)
        return false;
    setParameterValue(parameterId, bytes);
    return true;
}

void CorvaneConfigurationWidget_v2::on_btnApplyDeviceParameters_clicked()
{
    // Each field is checked before it is written; a field that does not hold a valid value is
    // left out and named to the operator, the others are written. A field the operator left
    // empty (or at its "undefined" placeholder) is left out without a word.
    QStringList faults;
    // Must stay the same translated text as the one the status slot puts into the port and serial
    // number fields, otherwise a field never filled by the device would be reported as a fault.
    const QString undefined = tr("undefined");
    const auto given = [&undefined](const QString& text) {
        return !enteredText(text).isEmpty() && text.trimmed() != undefined;
    };
    const struct
    {
        int id;
        QLineEdit* edit;
        QString name;
    } addresses[] = {{IpAddress, m_ui->edtIpAddress, tr("IP address")},
                     {IpNetmask, m_ui->edtNetmask, tr("IP netmask")},
                     {IpGateway, m_ui->edtGateway, tr("IP gateway")}};
    for (const auto& address : addresses) {
        const QString text = address.edit->text();
        // The order of the two tests keeps a blank field from being written and from being
        // reported.
        if (given(text) && !writeAddress(address.id, text)) {
            faults << tr("The %1 \"%2\" was not written: it needs four numbers from 0 to 255, "
                         "separated by dots.")
                          .arg(address.name, text);
        }
    }

    const QString portText = m_ui->edtPortAddress->text().trimmed();
    if (given(portText)) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (ok && port >= 1 && port <= 65535) {
            // This parameter takes the port as two bytes, whereas the connection setting carries
            // it as text behind the address.
            setParameterValue(IpPort, littleEndianPort(quint16(port)));
        } else {
            faults << tr("The IP port \"%1\" was not written: it needs a number from 1 to 65535.")
                          .arg(portText);
        }
    }

    const QString serialText = m_ui->edtSerialNumber->text().trimmed();
    if (given(serialText)) {
        bool ok = false;
        // The conversion also fails for a negative number and for one that does not fit into 64
        // bits.
        const quint64 serial = serialText.toULongLong(&ok);
        if (ok) {
            QByteArray bytes(8, '\0');
            qToLittleEndian(serial, bytes.data());
            setParameterValue(SerialNumber, bytes);
        } else {
            faults << tr("The serial number \"%1\" was not written: it needs a whole number.")
                          .arg(serialText);
        }
    }

    const QString macText = m_ui->edtMacAddress->text();
    if (given(macText)) {
        // The input mask drops what is not hexadecimal: a part left with one digit is no part.
        const QByteArray mac = addressBytes(macText, QLatin1Char(':'), 16);
        if (mac.size() == 6 && m_ui->edtMacAddress->hasAcceptableInput()) {
            setParameterValue(MacAddress, mac);
        } else {
            faults << tr("The MAC address \"%1\" was not written: it needs six hexadecimal "
                         "numbers from 00 to FF, separated by colons.")
                          .arg(macText);
        }
    }

    // No entry is selected when the device reported a type that is not in the list; skipping the
    // write then keeps this button from replacing that type.
    if (m_ui->deviceTypeCombo->currentIndex() >= 0)
        setParameterValue(DeviceType, m_ui->deviceTypeCombo->currentData().toInt());

    // Reported after all the writes, in one message with a line for each field left out.
    if (!faults.isEmpty())
        tell(StatusWarning, faults.join(QLatin1Char('\n')));
}

// Only writes to the store; the fields follow when the status slot runs. The results of
// writeAddress() can be ignored because these fixed texts always parse.
void CorvaneConfigurationWidget_v2::setDeviceDefaultParameters()
{
    // The device type stays: the factory network settings say nothing about it.
    writeAddress(IpAddress, QStringLiteral("192.168.220.100"));
    writeAddress(IpNetmask, QStringLiteral("255.255.0.0"));
    writeAddress(IpGateway, QStringLiteral("192.168.220.254"));
    setParameterValue(IpPort, littleEndianPort(FactoryPort));
}

void CorvaneConfigurationWidget_v2::showAddress(int parameterId, const QVariant& value)
{
    const QByteArray bytes = value.toByteArray();
    // Shown while there is no usable address. The field's mask drops the letters, so the field
    // counts as left empty when the device parameters are applied.
    QString text = QStringLiteral("x.x.x.x");
    if (value.isValid() && bytes.size() == 4) {
        QStringList parts;
        for (char byte : bytes)
            parts << QString::number(quint8(byte));
        text = parts.join(QLatin1Char('.'));
    }
    // Any id other than the address and the netmask lands in the gateway field, so only the three
    // address ids may be passed in.
    QLineEdit* edit = parameterId == IpAddress   ? m_ui->edtIpAddress
                      : parameterId == IpNetmask ? m_ui->edtNetmask
                                                 : m_ui->edtGateway;
    edit->setText(text);
    if (parameterId == IpAddress && m_serviceMode && value.isValid() && bytes.size() == 4)
        tell(StatusInformation, tr("Device IP address is %1.").arg(text));
}

// --- parameters shown ---

void CorvaneConfigurationWidget_v2::onUserParameterStatusChanged(int parameterId, int status)
{
    // Status 1 is passed over: the value still waits for the device, and what the operator entered
    // stays visible. On -1 the stored value is shown again, which takes a refused entry back.
    if (status != 0 && status != -1)
        return;
    if (parameterId == ConnectionConfig) {
        const QStringList parts = parameterValue(parameterId).toString().split(QLatin1Char(':'));
        m_ui->edtConnectionIpAddress->setText(parts.value(0));
        // A stored text without a colon fills the address only and leaves the port field as it is.
        if (parts.size() > 1)
            m_ui->edtConnectionPort->setText(parts.at(1));
    } else if (parameterId == AliveTimeout) {
        m_ui->aliveTimeoutSpinBox->setValue(parameterValue(parameterId).toInt());
    }
}

void CorvaneConfigurationWidget_v2::onDeviceParameterStatusChanged(int parameterId, int status)
{
    if (status != 0 && status != -1)
        return;
    const QVariant value = parameterValue(parameterId);
    switch (parameterId) {
    case Descriptor:
        m_ui->lblFirmwareDate->setText(QString::fromUtf8(value.toByteArray()));
        break;
    // The three versions share one label, so the arrival of any of them rebuilds the whole text. A
    // version that is not there yet reads as 0.
    case SoftwareVersion:
    case HardwareVersion:
    case FirmwareVersion:
        m_ui->lblFirmwareVersion->setText(QStringLiteral("hw %1; fw %2; sw %3")
                                              .arg(parameterValue(HardwareVersion).toInt())
                                              .arg(parameterValue(FirmwareVersion).toInt())
                                              .arg(parameterValue(SoftwareVersion).toInt()));
        break;
    case SerialNumber: {
        const QByteArray bytes = value.toByteArray();
        // The size is tested first because qFromLittleEndian() reads eight bytes from the pointer
        // without knowing the length.
        m_ui->edtSerialNumber->setText(
            bytes.size() == 8 ? QString::number(qFromLittleEndian<quint64>(bytes.constData()))
                              : tr("undefined"));
        break;
    }
    case MacAddress: {
        const QByteArray bytes = value.toByteArray();
        // The bytes 00 1A 2B 3C 4D 5E read "00:1A:2B:3C:4D:5E", the form that addressBytes() takes
        // apart again with base 16.
        m_ui->edtMacAddress->setText(bytes.size() == 6
                                         ? QString::fromLatin1(bytes.toHex(':').toUpper())
                                         : QStringLiteral("xx:xx:xx:xx:xx:xx"));
        break;
    }
    case IpAddress:
    case IpNetmask:
    case IpGateway:
        showAddress(parameterId, value);
        break;
    case IpPort: {
        const QByteArray bytes = value.toByteArray();
        const QString text = bytes.size() == 2
                                 ? QString::number(qFromLittleEndian<quint16>(bytes.constData()))
                                 : tr("undefined");
        m_ui->edtPortAddress->setText(text);
        if (m_serviceMode)
            tell(StatusInformation, tr("Device IP port is %1.").arg(text));
        break;
    }
    case TestVoltageCalibration: {
        const QByteArray bytes = value.toByteArray();
        // A value of another size leaves the factor unchanged, and the label below then shows the
        // factor kept so far. After an adjustment this brings the member back in line with the
        // store.
        if (bytes.size() == 8)
            m_calibrationFactor = qFromLittleEndian<double>(bytes.constData());
        m_ui->lblFactor->setText(QString::number(m_calibrationFactor, 'f', 0));
        break;
    }
    case DeviceType:
        // A type that is not in the list gives index -1, which clears the selection.
        m_ui->deviceTypeCombo->setCurrentIndex(
            m_ui->deviceTypeCombo->findData(value.toInt(), Qt::UserRole, Qt::MatchExactly));
        break;
    default:
        break;
    }
}

// --- test-voltage calibration ---

QList<DoubleSpinBox*> CorvaneConfigurationWidget_v2::calibrationBoxes(QHBoxLayout* row) const
{
    QList<DoubleSpinBox*> boxes;
    // An item that is no such box is kept as a null entry, so that an index in the list is also
    // the position in the layout. Callers have to test for null.
    for (int i = 0; i < row->count(); ++i)
        boxes.append(qobject_cast<DoubleSpinBox*>(row->itemAt(i)->widget()));
    return boxes;
}

void CorvaneConfigurationWidget_v2::addCalibrationPair()
{
    for (QHBoxLayout* row :
         {m_ui->horizontalLayoutActualVoltages, m_ui->horizontalLayoutNominalVoltages}) {
        // Each pass adds one box to one row, so the two new boxes share an index and form a pair.
        // Both start at 0.0, the value that marks a pair as empty.
        auto* box = new DoubleSpinBox(m_ui->frameSettings);
        box->setDecimals(1);
        box->setRange(0.0, 300.0);
        box->setSingleStep(0.1);
        box->setValue(0.0);
        box->setMinimumWidth(125);
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Connected after the set-up, so that setting range and value cannot start a calculation
        // on a half-built pair.
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &CorvaneConfigurationWidget_v2::updateTestVoltageCalibration);
        row->addWidget(box);
        // Shown now, not when the layout gets round to it: the ratio step counts visible boxes.
        box->show();
    }
}

void CorvaneConfigurationWidget_v2::removeCalibrationPair(int index, bool deleteNow)
{
    for (QHBoxLayout* row :
         {m_ui->horizontalLayoutActualVoltages, m_ui->horizontalLayoutNominalVoltages}) {
        // Gives null for an index beyond the row's end, so rows of different length can be emptied
        // with the same calls.
        QLayoutItem* item = row->takeAt(index);
        if (!item)
            continue;
        if (QWidget* box = item->widget()) {
            box->hide();
            // The step may run inside a signal of this very box.
            if (deleteNow)
                delete box;
            else
                box->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting the item does not delete its
        // box; both have to be released here.
        delete item;
    }
}

// Returns the mean of actual / nominal over the filled pairs and tidies the rows on the way. 102
// against 100 and 99 against 100 give (1.02 + 0.99) / 2 = 1.005. It runs on every change of a box
// as well as from the adjustment, so calling it may add or remove boxes.
double CorvaneConfigurationWidget_v2::updateTestVoltageCalibration()
{
    const QList<DoubleSpinBox*> actual = calibrationBoxes(m_ui->horizontalLayoutActualVoltages);
    const QList<DoubleSpinBox*> nominal = calibrationBoxes(m_ui->horizontalLayoutNominalVoltages);
    const int pairs = actual.size();
    double sum = 0.0;
    int valid = 0;
    QList<int> removed;
    for (int j = 0; j < pairs; ++j) {
        DoubleSpinBox* a = actual.value(j);
        DoubleSpinBox* n = nominal.value(j);
        // isVisibleTo() asks whether the box would be seen if the page were, so pairs also count
        // while the page itself is hidden.
        if (!a || !n || !a->isVisibleTo(this) || !n->isVisibleTo(this))
            continue;
        // Both boxes at zero make an empty pair, which is removed unless it is the last one, the
        // place for the next entry. A pair with just one value is neither used nor removed, and it
        // prevents a new pair below.
        if (a->value() == 0.0 && n->value() == 0.0) {
            if (j != pairs - 1)
                removed.prepend(j);
        } else if (a->value() != 0.0 && n->value() != 0.0) {
            sum += a->value() / n->value();
            ++valid;
        }
    }
    // Without a filled pair the ratio is 1, so the adjustment divides by 1 and changes nothing.
    // Filled boxes hold positive values, hence the ratio is never zero.
    const double ratio = valid > 0 ? sum / valid : 1.0;
    // The indices were prepended and run from high to low: with pairs 0 and 2 empty, 2 goes first
    // and 0 still points to the right pair. Deletion is deferred because a box being removed may
    // be the one whose signal is running.
    for (int j : qAsConst(removed))
        removeCalibrationPair(j, false);
    // An empty or half-filled pair keeps valid below pairs, so a new pair appears only when there
    // is no open one left.
    if (valid == pairs && pairs > 0 && m_ui->chkMultipleCalibrationValues->isChecked())
        addCalibrationPair();
    return ratio;
}

void CorvaneConfigurationWidget_v2::writeCalibrationFactor(double factor)
{
    setParameterValue(TestVoltageCalibration, littleEndianDouble(factor));
}

void CorvaneConfigurationWidget_v2::adjustTestVoltageCalibration()
{
    const double ratio = updateTestVoltageCalibration();
    // With a factor of 2640 and a reading of 110 where 100 is nominal, the ratio is 1.1 and the
    // new factor 2400. The member changes at once; the status slot reloads it from the store when
    // the answer arrives.
    m_calibrationFactor /= ratio;
    m_ui->lblFactor->setText(QString::number(m_calibrationFactor, 'f', 0));
    writeCalibrationFactor(m_calibrationFactor);
    // Scales the readings to the new factor: 110 becomes 100, so pressing the button again finds a
    // ratio of 1 instead of correcting twice. Each setValue() runs updateTestVoltageCalibration()
    // again; the pointers in this list survive that because it defers its deletions.
    for (DoubleSpinBox* box : calibrationBoxes(m_ui->horizontalLayoutActualVoltages)) {
        if (box)
            box->setValue(box->value() / ratio);
    }
    m_ui->widgetCalibrationHint->show();
}

void CorvaneConfigurationWidget_v2::resetTestVoltageCalibration()
{
    // m_calibrationFactor is not touched here; it takes the standard value over when the status
    // slot runs for this write.
    writeCalibrationFactor(StandardCalibrationFactor);
    m_ui->lblFactor->setText(QString::number(StandardCalibrationFactor, 'f', 0));
    m_ui->widgetCalibrationHint->show();
    // Deleting at once is possible because this runs from the button's click and not inside a
    // signal of one of the boxes. The rows are emptied completely and then get one fresh pair.
    while (m_ui->horizontalLayoutActualVoltages->count() > 0 ||
           m_ui->horizontalLayoutNominalVoltages->count() > 0)
        removeCalibrationPair(0, true);
    addCalibrationPair();
}

void CorvaneConfigurationWidget_v2::onMultipleCalibrationValuesChanged(bool checked)
{
    // Only the side effect is wanted: if the pairs present are filled, an empty one is added for
    // the next entry.
    if (checked) {
        updateTestVoltageCalibration();
        return;
    }
    // Removes from the end, so the first pair keeps its values. One index serves both rows because
    // pairs are added and removed in both together.
    while (m_ui->horizontalLayoutActualVoltages->count() > 1 ||
           m_ui->horizontalLayoutNominalVoltages->count() > 1)
        removeCalibrationPair(m_ui->horizontalLayoutActualVoltages->count() - 1, true);
}

// --- system gating ---

void CorvaneConfigurationWidget_v2::setupSystemGating()
{
    DoubleSpinBox* threshold = m_ui->systemGatingThresholdSpinBox;
    threshold->setDecimals(2);
    threshold->setRange(0.01, 0.99);
    threshold->setSingleStep(0.01);
    // A parameter that is absent or not a number sets ok to false, and the default is shown in its
    // place.
    bool ok = false;
    const double level = parameterValue(SystemGatingLevel).toDouble(&ok);
    threshold->setValue(ok ? level : double(DefaultSystemGatingLevel));

    DoubleSpinBox* holdTime = m_ui->systemGatingHoldTimeSpinBox;
    holdTime->setDecimals(0);
    holdTime->setRange(0.0, 999.0);
    holdTime->setSingleStep(1.0);
    // The store holds nanoseconds and the box shows microseconds: 20000 becomes 20.
    const double nanoseconds = parameterValue(SystemGatingHoldTime).toDouble(&ok);
    holdTime->setValue((ok ? nanoseconds : DefaultSystemGatingHoldTime) * 0.001);

    connect(m_ui->applyGatingParametersButton, &QPushButton::clicked, this,
            &CorvaneConfigurationWidget_v2::setSystemGatingParameters);
    connect(m_ui->setGatingDefaultsButton, &QPushButton::clicked, this,
            &CorvaneConfigurationWidget_v2::setSystemGatingDefaultValues);
    // Writes once while the page is being built, so the store carries what the boxes show even if
    // it had no gating values before.
    setSystemGatingParameters();
}

void CorvaneConfigurationWidget_v2::setSystemGatingParameters()
{
    // With two decimals the scale is 100, and the default 0.1585 rounds to 0.16. A box showing
    // 0.16 therefore writes 0.1585, while one showing 0.17 writes 0.17.
    const double scale = std::pow(10.0, m_ui->systemGatingThresholdSpinBox->decimals());
    const double shown = std::round(m_ui->systemGatingThresholdSpinBox->value() * scale) / scale;
    const double standard = std::round(double(DefaultSystemGatingLevel) * scale) / scale;
    // The box cannot show the default exactly; while it shows the default's rounding, the
    // default itself is meant.
    const bool isDefault =
        std::abs(shown - standard) <= 1e-12 * std::max(std::abs(shown), std::abs(standard));
    setParameterValue(SystemGatingLevel, isDefault ? double(DefaultSystemGatingLevel)
                                                   : m_ui->systemGatingThresholdSpinBox->value());
    setParameterValue(SystemGatingHoldTime, m_ui->systemGatingHoldTimeSpinBox->value() * 1000.0);
}

void CorvaneConfigurationWidget_v2::setSystemGatingDefaultValues()
{
    // Setting the boxes writes nothing by itself, hence the call at the end. It recognises the
    // rounded threshold as the default and stores the exact level, along with 20 µs as 20000 ns.
    m_ui->systemGatingHoldTimeSpinBox->setValue(20.0);
    m_ui->systemGatingThresholdSpinBox->setValue(double(DefaultSystemGatingLevel));
    setSystemGatingParameters();
}
