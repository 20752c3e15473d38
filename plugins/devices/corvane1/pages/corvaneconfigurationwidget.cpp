/*
 * Shows the device's stored values in a form and turns what the operator enters back into the byte
 * layouts the store holds. Data runs in a circle: an apply button or the calibration writes to the
 * store, and the status change that follows brings the value back through
 * onParameterStatusChanged, which formats it for its field. The calibration works on two rows of
 * spin boxes paired by index, whose mean ratio scales the factor last read. A firmware file goes a
 * separate way: its path is kept, its content leaves as a signal, and progress returns through
 * firmwareUpdateStatus. Masks, connections and labels must be set up before the first refresh
 * fills the fields.
 */
#include "pages/corvaneconfigurationwidget.h"

#include "common/parameterhandler.h"
#include "ui/kit/doublespinbox.h"
#include "ui_corvaneconfigurationwidget.h"

#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// Ids in the store. Connection holds one text, "address:port"; the others hold raw bytes of a
// fixed length: 8 for serial number and calibration, 6 for the MAC address, 4 for each address and
// 2 for the port. A value of another length counts as not read.
constexpr int SerialNumber = 1092;
constexpr int MacAddress = 1093;
constexpr int IpAddress = 1094;
constexpr int IpPort = 1095;
constexpr int Netmask = 1096;
constexpr int Gateway = 1097;
constexpr int Calibration = 1099;
constexpr int Connection = 1151;
constexpr double StandardCalibration = 2640.0;

// The 8 bytes of a double, least significant first, whatever the host.
QByteArray doubleBytes(double value)
{
    // The copy into an integer lets the byte order be changed on a number; reading the double
    // through an integer pointer would break the aliasing rules.
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian(bits, bytes.data());
    return bytes;
}

// Reverses doubleBytes. It reads 8 bytes without looking at the size, so the caller must have
// checked that there are 8.
double bytesDouble(const QByteArray& bytes)
{
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData());
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Each byte goes through quint8 because char may be signed: 0xC0 must appear as 192, not as -64.
QString addressText(const QByteArray& bytes)
{
    QStringList parts;
    for (char byte : bytes)
        parts.append(QString::number(quint8(byte)));
    return parts.join(QLatin1Char('.'));
}

// A 0 in the mask allows a digit without demanding one, so groups of one or two digits fit as
// well. The space after the semicolon stands for the places left blank.
const QString AddressMask = QStringLiteral("000.000.000.000; ");
const QString MacMask = QStringLiteral("HH:HH:HH:HH:HH:HH; ");

// An address field keeps its input mask for an address; its placeholder ("x.x.x.x"), which
// the mask would strip, is shown without it until the operator starts to edit the field.
void showMasked(QLineEdit* edit, const QString& mask, bool valid, const QString& text)
{
    // Kept on the field itself, so that MaskOnEdit can restore the right mask after it has been
    // taken off.
    edit->setProperty("addressMask", mask);
    // The mask has to change before the text: under the old mask the x characters of the
    // placeholder would be dropped.
    edit->setInputMask(valid ? mask : QString());
    edit->setText(text);
}

// Puts the mask back at the first focus or key press in a field that shows a placeholder. An empty
// input mask is the sign of that state, so once the mask is restored later events pass untouched,
// and one object can serve all four fields.
class MaskOnEdit : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && edit->inputMask().isEmpty() &&
            (event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress)) {
            edit->setInputMask(edit->property("addressMask").toString());
            // The placeholder is no address to correct, so the operator starts with an empty field
            // and the cursor at its first place.
            edit->clear();
            edit->setCursorPosition(0);
        }
        // The event is passed on, so the key press that restored the mask still reaches the field
        // as input.
        return false;
    }
};

// Refuses zero, negative numbers, infinity and NaN. Both the button state and the write to the
// store depend on this one test.
bool usableFactor(double factor)
{
    return std::isfinite(factor) && factor > 0.0;
}

// Gives null for an index beyond the row and for an item that is not a spin box, so callers can
// walk both rows with one index and skip what does not pair up.
QDoubleSpinBox* spinAt(QLayout* row, int index)
{
    QLayoutItem* item = row->itemAt(index);
    return item ? qobject_cast<QDoubleSpinBox*>(item->widget()) : nullptr;
}

} // namespace

CorvaneConfigurationWidget::CorvaneConfigurationWidget(bool serviceMode, bool productionMode,
                                                       ParameterHandler* parameterHandler,
                                                       QWidget* parent)
    : CorvaneBaseWidget(parameterHandler, parent)
    , form(new Ui::CorvaneConfigurationWidget)
    , serviceMode(serviceMode)
    , productionMode(productionMode)
    , fileDialog([](QWidget* owner, const QString& title, const QString& filter) {
        return QFileDialog::getOpenFileName(owner, title, QString(), filter);
    })
{
    // setupUi also connects the slots named on_<object>_<signal> by their names, so renaming such
    // a button in the form cuts its slot off without a compile error. The connections below serve
    // the slots whose names do not follow that pattern.
    form->setupUi(this);
    auto* masking = new MaskOnEdit(this);
    for (QLineEdit* edit : {form->edtIpAddress, form->edtNetmask, form->edtGateway}) {
        showMasked(edit, AddressMask, true, QString());
        edit->installEventFilter(masking);
    }
    showMasked(form->edtMacAddress, MacMask, true, QString());
    form->edtMacAddress->installEventFilter(masking);

    connect(form->btnConnect, &QPushButton::clicked, this,
            &CorvaneConfigurationWidget::connectDevice);
    connect(form->btnDisconnect, &QPushButton::clicked, this,
            &CorvaneConfigurationWidget::disconnectDevice);
    connect(form->btnAdjustTestVoltageFactor, &QPushButton::clicked, this,
            &CorvaneConfigurationWidget::adjustTestVoltageCalibration);
    connect(form->btnResetTestVoltageFactor, &QPushButton::clicked, this,
            &CorvaneConfigurationWidget::resetTestVoltageCalibration);
    connect(form->chkMultipleCalibrationValues, &QCheckBox::toggled, this,
            &CorvaneConfigurationWidget::onMultipleCalibrationValuesChanged);
    connect(form->btnDefaultParameters, &QPushButton::clicked, this,
            &CorvaneConfigurationWidget::setDeviceDefaultParameters);

    form->lblFirmwareFilename->setText(firmwareFile);
    form->lblFirmwareUpdateState->clear();
    form->lblFirmwareUpdateState->hide();
    form->pbFirmwareUpdate->setRange(0, 100);
    form->pbFirmwareUpdate->setValue(0);
    form->pbFirmwareUpdate->hide();
    form->widgetCalibrationHint->hide();

    // The frames are only hidden, so their fields are still filled by readings when neither mode
    // is set.
    form->settingsFrame->setVisible(serviceMode || productionMode);
    form->serviceFrame->setVisible(serviceMode || productionMode);
    form->btnDefaultParameters->setVisible(productionMode);

    // Calls this class's onParameterStatusChanged for each id, so it can only run here, after the
    // form exists; in the base constructor the override would not be reachable yet.
    refreshParameters();
    // Comes after the refresh, which has just put a number into this label. The dashes stay until
    // 1099 reports again or the factor is adjusted or reset.
    form->lblFactor->setText(QStringLiteral("---"));
    addCalibrationPair();
}

// Defined here because the unique_ptr needs the complete form type to delete it, and the header
// only declares that type.
CorvaneConfigurationWidget::~CorvaneConfigurationWidget() = default;

// An empty function is accepted: the file button then behaves as if the operator had cancelled.
void CorvaneConfigurationWidget::setFileDialog(FileDialog dialog)
{
    fileDialog = std::move(dialog);
}

// Also wipes what an earlier update left behind, including the "Update failed." text, which stays
// visible from the lost link until this point.
void CorvaneConfigurationWidget::onDeviceConnected()
{
    form->lblConnectState->setText(connectedText);
    form->firmwareFrame->setEnabled(true);
    form->serviceFrame->setEnabled(true);
    form->settingsFrame->setEnabled(true);
    form->lblFirmwareUpdateState->clear();
    form->lblFirmwareUpdateState->hide();
    form->pbFirmwareUpdate->setValue(0);
    form->pbFirmwareUpdate->hide();
    lastUpdateState = -1;
}

void CorvaneConfigurationWidget::onDeviceDisconnected(int)
{
    form->lblConnectState->setText(notConnectedText);
    form->firmwareFrame->setEnabled(false);
    form->serviceFrame->setEnabled(false);
    form->settingsFrame->setEnabled(false);
    // After "Writing successful" the device restarts and drops the link: only a link lost while
    // the update was under way is a failure.
    const bool underWay = lastUpdateState == 0 || lastUpdateState == 1 || lastUpdateState == 2 ||
                          lastUpdateState == 4 || lastUpdateState == 5;
    if (underWay) {
        form->lblFirmwareUpdateState->setText(
            tr("Update failed.", "Update could not finish due to lost device connection."));
        form->lblFirmwareUpdateState->show();
    }
    // Cleared after it has been evaluated, so that a second disconnect does not report the same
    // update again.
    lastUpdateState = -1;
}

// Progress is a fraction: 0.425 moves the bar to 42. Values outside 0 to 1, and NaN, leave the bar
// where it is. In states 0 and 4 only the bar is hidden; the label takes the new text but keeps
// the visibility it had.
void CorvaneConfigurationWidget::firmwareUpdateStatus(int state, double progress,
                                                      const QString& description)
{
    lastUpdateState = state;
    form->lblFirmwareUpdateState->setText(description);
    const double percent = progress * 100.0;
    if (percent >= 0.0 && percent <= 100.0)
        form->pbFirmwareUpdate->setValue(int(percent));
    if (state != 0 && state != 4) {
        form->lblFirmwareUpdateState->show();
        form->pbFirmwareUpdate->show();
    } else {
        form->pbFirmwareUpdate->hide();
    }
}

// Reads all three numbers whichever of them changed, since they share one label. It uses the store
// unchecked, so the caller must have made sure that it exists.
void CorvaneConfigurationWidget::showVersion()
{
    form->lblFirmwareVersion->setText(QStringLiteral("hw %1; fw %2; sw %3")
                                          .arg(parameterHandler->value(1007).toInt())
                                          .arg(parameterHandler->value(1008).toInt())
                                          .arg(parameterHandler->value(1006).toInt()));
}

void CorvaneConfigurationWidget::onParameterStatusChanged(int parameterId, int status)
{
    // Status 1 is passed over, so a field keeps what was typed while the device has yet to answer.
    // Both 0 and -1 redraw the field from the store.
    if ((status != 0 && status != -1) || !parameterHandler)
        return;
    const QVariant value = parameterHandler->value(parameterId);
    const QByteArray bytes = value.toByteArray();
    switch (parameterId) {
    case 1003: {
        // A device text, shown as plain text up to its first zero byte.
        const int end = bytes.indexOf('\0');
        form->lblFirmwareDate->setTextFormat(Qt::PlainText);
        form->lblFirmwareDate->setText(QString::fromUtf8(end < 0 ? bytes : bytes.left(end)));
        break;
    }
    case 1006:
    case 1007:
    case 1008:
        showVersion();
        break;
    case SerialNumber:
        // An id without a value gives an empty array, so the size test covers both a missing and a
        // malformed number.
        form->edtSerialNumber->setText(
            bytes.size() == 8 ? QString::number(qFromLittleEndian<quint64>(bytes.constData()))
                              : tr("undefined"));
        break;
    // The precision in the format keeps leading zeros, 0x0A becoming "0A", so that each byte fills
    // its two places in the mask.
    case MacAddress: {
        QStringList groups;
        for (char byte : bytes)
            groups.append(QString::asprintf("%.2X", unsigned(quint8(byte))));
        showMasked(form->edtMacAddress, MacMask, bytes.size() == 6,
                   bytes.size() == 6 ? groups.join(QLatin1Char(':'))
                                     : QStringLiteral("xx:xx:xx:xx:xx:xx"));
        break;
    }
    case IpAddress:
        showMasked(form->edtIpAddress, AddressMask, bytes.size() == 4,
                   bytes.size() == 4 ? addressText(bytes) : QStringLiteral("x.x.x.x"));
        if (bytes.size() == 4) {
            // The refresh in the constructor runs before anyone can be connected to this signal,
            // so only later readings are announced.
            if (serviceMode) {
                emit notification(
                    StatusType(0),
                    QStringLiteral("Device IP address is %1.").arg(addressText(bytes)), -1);
            }
        }
        break;
    case IpPort: {
        const QString text = bytes.size() == 2
                                 ? QString::number(qFromLittleEndian<quint16>(bytes.constData()))
                                 : tr("undefined");
        form->edtPortAddress->setText(text);
        if (serviceMode)
            emit notification(StatusType(0), QStringLiteral("Device IP port is %1.").arg(text), -1);
        break;
    }
    case Netmask:
        showMasked(form->edtNetmask, AddressMask, bytes.size() == 4,
                   bytes.size() == 4 ? addressText(bytes) : QStringLiteral("x.x.x.x"));
        break;
    case Gateway:
        showMasked(form->edtGateway, AddressMask, bytes.size() == 4,
                   bytes.size() == 4 ? addressText(bytes) : QStringLiteral("x.x.x.x"));
        break;
    case Calibration:
        // Any other length gives 0, which usableFactor refuses, so the adjust button stays off
        // until a real factor has arrived.
        calibrationFactor = bytes.size() == 8 ? bytesDouble(bytes) : 0.0;
        // Only the label is rounded to a whole number; the calculation goes on with the full
        // value.
        form->lblFactor->setText(QString::number(calibrationFactor, 'f', 0));
        updateAdjustButton();
        break;
    case Connection: {
        // An empty text still splits into one empty part: it clears the address and leaves the
        // port as it was.
        const QStringList parts = value.toString().split(QLatin1Char(':'));
        if (parts.size() > 0)
            form->edtConnectionIpAddress->setText(parts.at(0));
        if (parts.size() > 1)
            form->edtConnectionPort->setText(parts.at(1));
        break;
    }
    default:
        break;
    }
}

// Parts that are no number or exceed 255 are left out instead of reported, so the caller must
// judge by the size. A text of four parts with 300 among them gives 3 bytes and is then not
// written as an address.
QByteArray CorvaneConfigurationWidget::parseAddressBytes(const QString& text,
                                                         const QString& separator, int base)
{
    QByteArray bytes;
    for (const QString& part : text.split(separator, Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint value = part.trimmed().toUInt(&ok, base);
        if (ok && value < 256)
            bytes.append(char(value));
    }
    return bytes;
}

void CorvaneConfigurationWidget::on_btnApplyConnectionParameters_clicked()
{
    parameterHandler->setValue(Connection, form->edtConnectionIpAddress->text() + QLatin1Char(':') +
                                               form->edtConnectionPort->text());
}

// Each field is checked and written on its own: one that does not parse is left out while the
// others still go to the store. That also keeps the placeholders out of the store, since "x.x.x.x"
// gives no bytes at all.
void CorvaneConfigurationWidget::on_btnApplyDeviceParameters_clicked()
{
    const QString dot = QStringLiteral(".");
    const QByteArray ip = parseAddressBytes(form->edtIpAddress->text(), dot, 10);
    if (ip.size() == 4)
        parameterHandler->setValue(IpAddress, ip);
    const QByteArray netmask = parseAddressBytes(form->edtNetmask->text(), dot, 10);
    if (netmask.size() == 4)
        parameterHandler->setValue(Netmask, netmask);
    const QByteArray gateway = parseAddressBytes(form->edtGateway->text(), dot, 10);
    if (gateway.size() == 4)
        parameterHandler->setValue(Gateway, gateway);
    bool ok = false;
    // A port must fit the two bytes of 1095: a larger number is not written.
    const uint port = form->edtPortAddress->text().toUInt(&ok);
    if (ok && port <= 0xFFFF) {
        QByteArray bytes(2, Qt::Uninitialized);
        qToLittleEndian(quint16(port), bytes.data());
        parameterHandler->setValue(IpPort, bytes);
    }
    const qulonglong serial = form->edtSerialNumber->text().toULongLong(&ok);
    if (ok) {
        QByteArray bytes(8, Qt::Uninitialized);
        qToLittleEndian(quint64(serial), bytes.data());
        parameterHandler->setValue(SerialNumber, bytes);
    }
    const QByteArray mac = parseAddressBytes(form->edtMacAddress->text(), QStringLiteral(":"), 16);
    if (mac.size() == 6)
        parameterHandler->setValue(MacAddress, mac);
}

// Writes the network settings only; serial number, MAC address and calibration stay as they are.
// The fields are not touched here but follow from the status changes.
void CorvaneConfigurationWidget::setDeviceDefaultParameters()
{
    const QString dot = QStringLiteral(".");
    parameterHandler->setValue(IpAddress,
                               parseAddressBytes(QStringLiteral("192.168.220.100"), dot, 10));
    parameterHandler->setValue(Netmask, parseAddressBytes(QStringLiteral("255.255.0.0"), dot, 10));
    parameterHandler->setValue(Gateway,
                               parseAddressBytes(QStringLiteral("192.168.220.254"), dot, 10));
    // Least significant byte first, as the port is read: BA CE is 0xCEBA, port 52922.
    parameterHandler->setValue(IpPort, QByteArray("\xBA\xCE", 2));
}

// Adds one box to each row, so that both have the same index; that index is all that ties a pair
// together. The value 0.0 means not filled in.
void CorvaneConfigurationWidget::addCalibrationPair()
{
    for (QHBoxLayout* row :
         {form->horizontalLayoutActualVoltages, form->horizontalLayoutNominalVoltages}) {
        auto* box = new DoubleSpinBox(this);
        box->setDecimals(1);
        box->setRange(0.0, 300.0);
        box->setSingleStep(1.0);
        box->setValue(0.0);
        box->setMinimumWidth(125);
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Connected only after range and value are set, so that building a box does not start an
        // evaluation of half-built rows.
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &CorvaneConfigurationWidget::updateTestVoltageCalibration);
        row->addWidget(box);
    }
    updateAdjustButton();
}

// Readings of 102 against 100 and 208 against 200 give 1.02 and 1.04, so the result is 1.03. A
// pair with only one side filled does not count, but it stays and holds back the next empty pair.
double CorvaneConfigurationWidget::evaluateCalibrationPairs()
{
    QLayout* actual = form->horizontalLayoutActualVoltages;
    QLayout* nominal = form->horizontalLayoutNominalVoltages;
    const int n = actual->count();
    int complete = 0;
    double sum = 0.0;
    QList<int> empty;
    for (int i = 0; i < n; ++i) {
        QDoubleSpinBox* a = spinAt(actual, i);
        QDoubleSpinBox* b = spinAt(nominal, i);
        if (!a || !b)
            continue;
        if (a->value() == 0.0 && b->value() == 0.0) {
            // The last pair may be empty: it is the one the operator fills next.
            if (i != n - 1)
                empty.append(i);
        } else if (a->value() != 0.0 && b->value() != 0.0) {
            ++complete;
            sum += a->value() / b->value();
        }
    }
    // Runs from the highest index down, because each removal shifts the indexes behind it.
    for (int k = empty.size() - 1; k >= 0; --k) {
        for (QLayout* row : {actual, nominal}) {
            QLayoutItem* item = row->takeAt(empty.at(k));
            // The box may be the very one whose valueChanged signal led here, so it must outlive
            // this call. The layout item has no such tie and is deleted at once.
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
    }
    // If all n pairs are complete, none was removed above, so n still is the current number of
    // pairs.
    if (complete == n && form->chkMultipleCalibrationValues->isChecked())
        addCalibrationPair();
    return complete > 0 ? sum / complete : std::nan("");
}

// Needs only the tidying and the possible new pair; the mean itself is dropped here.
void CorvaneConfigurationWidget::updateTestVoltageCalibration()
{
    evaluateCalibrationPairs();
    updateAdjustButton();
}

// Only looks at the pairs and never changes them, so addCalibrationPair and the reading of 1099
// can call it without starting another evaluation.
void CorvaneConfigurationWidget::updateAdjustButton()
{
    // "Adjust to Target" needs a factor read from the device and one complete pair: without
    // either the new factor would be 0 or NaN, and the device's test voltage useless.
    bool anyComplete = false;
    QLayout* actual = form->horizontalLayoutActualVoltages;
    for (int i = 0; i < actual->count(); ++i) {
        QDoubleSpinBox* a = spinAt(actual, i);
        QDoubleSpinBox* b = spinAt(form->horizontalLayoutNominalVoltages, i);
        if (a && b && a->value() != 0.0 && b->value() != 0.0)
            anyComplete = true;
    }
    form->btnAdjustTestVoltageFactor->setEnabled(usableFactor(calibrationFactor) && anyComplete);
}

// Removes from the end until the given number of pairs is left; 0 empties both rows. The boxes are
// deleted immediately, so this must not run from a signal of one of them.
void CorvaneConfigurationWidget::removeCalibrationPairsFrom(int first)
{
    for (QLayout* row : {static_cast<QLayout*>(form->horizontalLayoutActualVoltages),
                         static_cast<QLayout*>(form->horizontalLayoutNominalVoltages)}) {
        while (row->count() > first) {
            QLayoutItem* item = row->takeAt(row->count() - 1);
            delete item->widget();
            delete item;
        }
    }
}

// Switching on offers an empty second pair if the first is complete. Switching off keeps the first
// pair and loses the readings of the others.
void CorvaneConfigurationWidget::onMultipleCalibrationValuesChanged(bool checked)
{
    if (checked)
        evaluateCalibrationPairs();
    else
        removeCalibrationPairsFrom(1);
    updateAdjustButton();
}

void CorvaneConfigurationWidget::writeCalibrationFactor(double factor)
{
    if (usableFactor(factor))
        parameterHandler->setValue(Calibration, doubleBytes(factor));
}

void CorvaneConfigurationWidget::adjustTestVoltageCalibration()
{
    const double ratio = evaluateCalibrationPairs();
    // With a stored factor of 2640 and a mean ratio of 1.03 the new factor is 2719.2, shown as
    // 2719. Without a complete pair the NaN carries through the product and is refused below.
    const double factor = calibrationFactor * ratio;
    if (!usableFactor(factor)) {
        updateAdjustButton();
        return;
    }
    // Taken over before the device has answered; the next reading of 1099 replaces it with what
    // the store holds.
    calibrationFactor = factor;
    form->lblFactor->setText(QString::number(calibrationFactor, 'f', 0));
    writeCalibrationFactor(calibrationFactor);
    QLayout* actual = form->horizontalLayoutActualVoltages;
    for (int i = 0; i < actual->count(); ++i) {
        QDoubleSpinBox* a = spinAt(actual, i);
        QDoubleSpinBox* b = spinAt(form->horizontalLayoutNominalVoltages, i);
        // A pair set this way has the ratio 1, so it no longer shifts the factor if the operator
        // adjusts again. Each change runs updateTestVoltageCalibration within this loop, which is
        // why boxes and count are looked up on every turn.
        if (a && b)
            a->setValue(b->value());
    }
    form->widgetCalibrationHint->show();
}

// Sets the label at once, while calibrationFactor follows when 1099 reports back. The old pairs go
// because their ratios belong to the factor being replaced, and a fresh empty pair takes their
// place.
void CorvaneConfigurationWidget::resetTestVoltageCalibration()
{
    writeCalibrationFactor(StandardCalibration);
    form->lblFactor->setText(QString::number(StandardCalibration, 'f', 0));
    form->widgetCalibrationHint->show();
    removeCalibrationPairsFrom(0);
    addCalibrationPair();
}

// Cancelling empties the path, so a file chosen earlier is forgotten and the update button does
// nothing.
void CorvaneConfigurationWidget::on_btnFileDialogue_clicked()
{
    firmwareFile = fileDialog
                       ? fileDialog(this, tr("Select firmware file"), tr("Firmware (*.kelfw)"))
                       : QString();
    form->lblFirmwareFilename->setText(firmwareFile);
}

// Without a path, or if the file cannot be opened, nothing is sent and nothing is shown. Otherwise
// the whole file is read into memory and handed over in one piece.
void CorvaneConfigurationWidget::on_btnUpdateFirmware_clicked()
{
    if (firmwareFile.isEmpty())
        return;
    QFile file(firmwareFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    emit firmwareUpdate(file.readAll());
}
