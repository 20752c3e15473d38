#include "debugwidget.h"

#include "ui_debugwidget.h"
#include "verrunjson.h"

#include "common/hvsource/testduration.h"
#include "devices/operationmodeinfo.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QLocale>
#include <QTime>

namespace VrJson {

namespace {

enum View
{
    LogView,
    SignalsView,
    StatesView,
};

// Field texts are numbers in the C locale; anything else reads as 0.
double number(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? value : 0.0;
}

int integer(const QString& text)
{
    bool ok = false;
    const int value = QLocale::c().toInt(text.trimmed(), &ok);
    return ok ? value : 0;
}

QString g(double value)
{
    return QStringLiteral("%1").arg(value);
}

} // namespace

DebugWidget::DebugWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::DebugWidget)
{
    ui->setupUi(this);
    // Courier New is not on every system: a fixed-pitch face stands in for it.
    QFont logFont = ui->logTextEdit->font();
    logFont.setStyleHint(QFont::TypeWriter);
    logFont.setFixedPitch(true);
    ui->logTextEdit->setFont(logFont);
    emptyStateFields();
    m_openStateNames = {{0, QStringLiteral("Disconnected")},
                        {1, QStringLiteral("Connecting")},
                        {2, QStringLiteral("Connected")},
                        {3, QStringLiteral("Disconnecting")}};
}

DebugWidget::~DebugWidget()
{
    delete ui;
}

void DebugWidget::emptyStateFields()
{
    ui->lblWrappedState->clear();
    ui->lblVerrunState->clear();
    ui->lblOstraState->clear();
    ui->lblDacState->clear();
}

void DebugWidget::setDevice(VerrunJson* device)
{
    if (device == m_device)
        return;
    if (m_device)
        m_device->disconnect(this);
    m_device = device;
    onDeviceOpenStateChanged(0);
    onInspectEvent(0, QVariantHash());
    onInspectEvent(1, QVariantHash());
    if (!device)
        return;
    connect(device, &AbstractDevice::openStateChanged, this,
            &DebugWidget::onDeviceOpenStateChanged);
    onDeviceOpenStateChanged(device->openState());
    connect(device, &VerrunJson::inspectEvent, this, &DebugWidget::onInspectEvent);
}

void DebugWidget::request(int id, const QVariantHash& hash)
{
    if (m_device)
        m_device->inspectRequest(InspectRequest(id), hash);
}

// --- buttons --------------------------------------------------------------------------------

void DebugWidget::on_openPushButton_clicked()
{
    if (m_device)
        m_device->open();
}

void DebugWidget::on_closePushButton_clicked()
{
    if (m_device)
        m_device->close();
}

void DebugWidget::on_preparePushButton_clicked()
{
    if (!m_device)
        return;
    const QVariant data = ui->operationModeComboBox->currentData(Qt::UserRole);
    if (!data.canConvert<OperationModeInfo>())
        return;
    const OperationModeInfo mode = data.value<OperationModeInfo>();
    // The framework reads "mode" as the record itself, not as the mode's number.
    QVariantHash hash{
        {QStringLiteral("mode"), QVariant::fromValue(mode)},
        {QStringLiteral("targetVoltage"), number(ui->targetVoltageLineEdit->text()) * 1000.0},
        {QStringLiteral("voltageRange"), ui->comboVerrunVoltageRanges->currentData(Qt::UserRole)}};
    if (mode.testModeFlags(OperationModeInfo::ModeFlagTestTime) && ui->timeRadioButton->isChecked())
        hash.insert(QStringLiteral("time"), integer(ui->timeLineEdit->text()));
    if (mode.testModeFlags(OperationModeInfo::ModeFlagShotCount) &&
        ui->shotcountRadioButton->isChecked())
        hash.insert(QStringLiteral("shotcount"), integer(ui->shotcountLineEdit->text()));
    request(0, hash);
}

void DebugWidget::on_dischargePushButton_clicked()
{
    request(1);
}

void DebugWidget::stepTargetVoltage(double step)
{
    if (!m_device)
        return;
    const double v = number(ui->targetVoltageLineEdit->text()) + step;
    ui->targetVoltageLineEdit->setText(QString::number(v, 'g', 6));
    request(2, {{QStringLiteral("targetVoltage"), v * 1000.0}});
}

void DebugWidget::on_targetVoltageIncPushButton_clicked()
{
    stepTargetVoltage(1.0);
}

void DebugWidget::on_targetVoltageDecPushButton_clicked()
{
    stepTargetVoltage(-1.0);
}

void DebugWidget::on_targetVoltageLineEdit_editingFinished()
{
    request(
        2, {{QStringLiteral("targetVoltage"), number(ui->targetVoltageLineEdit->text()) * 1000.0}});
}

void DebugWidget::on_pushButton_2_clicked()
{
    request(1000);
}

void DebugWidget::on_clearPushButton_clicked()
{
    request(1002);
}

void DebugWidget::on_errorPushButton_clicked()
{
    request(1001);
}

void DebugWidget::on_pushButton_3_clicked()
{
    QApplication::clipboard()->setText(m_logBuffer, QClipboard::Clipboard);
}

void DebugWidget::on_btnClearAllLogs_clicked()
{
    ui->logTextEdit->clear();
    ui->signalsLogPlainTextEdit->clear();
    ui->statesLogPlainTextEdit->clear();
    m_logBuffer.clear();
}

void DebugWidget::on_pushButton_clicked()
{
    ui->logTextEdit->clear();
}

void DebugWidget::on_clearSignalsLogPushButton_clicked()
{
    ui->signalsLogPlainTextEdit->clear();
}

void DebugWidget::on_clearStatesLogPushButton_clicked()
{
    ui->statesLogPlainTextEdit->clear();
}

void DebugWidget::on_btnJsonFromServer_clicked()
{
    if (m_device)
        request(1003, {{QStringLiteral("json"), ui->textFromServer->toPlainText().toUtf8()}});
}

// The button would send any text to the van past every check of the program; it stays disabled
// and does nothing.
void DebugWidget::on_btnJsonToServer_clicked() {}

// --- what the plugin reports -------------------------------------------------------------------

void DebugWidget::writeLine(int view, const QString& text)
{
    const QString line =
        QStringLiteral("[%1]: %2")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz")), text);
    QPlainTextEdit* target = view == LogView       ? ui->logTextEdit
                             : view == SignalsView ? ui->signalsLogPlainTextEdit
                                                   : ui->statesLogPlainTextEdit;
    target->appendPlainText(line);
    m_logBuffer += line + QLatin1Char('\n');
}

void DebugWidget::stateLine(const QString& text)
{
    writeLine(StatesView, text);
}

void DebugWidget::onDeviceOpenStateChanged(int state)
{
    const QString name = m_openStateNames.value(state);
    ui->lblDeviceConnection->setText(name);
    stateLine(QStringLiteral("Ext connect state %1").arg(name));
}

void DebugWidget::onInspectEvent(int event, QVariantHash hash)
{
    const auto text = [&hash] { return hash.value(QStringLiteral("text")).toString(); };
    const auto min = [&hash] { return hash.value(QStringLiteral("min")).toDouble(); };
    const auto max = [&hash] { return hash.value(QStringLiteral("max")).toDouble(); };
    switch (event) {
    case 0:
        ui->socketStateLabel->setText(text());
        stateLine(QStringLiteral("socket state %1").arg(text()));
        break;
    case 1:
        ui->socketErrorLabel->setText(text());
        break;
    case 2:
        writeLine(LogView, text());
        break;
    case 3:
        writeLine(SignalsView, text());
        break;
    case 4:
        ui->voltageLabel->setText(QStringLiteral("%1[V]").arg(g(hash.value("voltage").toDouble())));
        break;
    case 5:
        ui->currentLabel->setText(QStringLiteral("%1[A]").arg(g(hash.value("current").toDouble())));
        break;
    case 6:
        ui->voltageRangeLabel->setText(QStringLiteral("%1 .. %2[V]").arg(g(min()), g(max())));
        ui->targetVoltageLineEdit->setText(QString::number(min() * 0.001, 'g', 6));
        break;
    case 7:
        ui->currentRangeLabel->setText(QStringLiteral("%1 .. %2[A]").arg(g(min()), g(max())));
        break;
    case 8:
        ui->timeLabel->setText(
            QStringLiteral("%1 .. %2")
                .arg(hash.value("min").toTime().toString(QStringLiteral("h:m:s")),
                     hash.value("max").toTime().toString(QStringLiteral("h:m:s"))));
        break;
    case 9:
        showModes(hash.value(QStringLiteral("list")).toList());
        break;
    case 10:
        showRemaining(hash.value(QStringLiteral("remaining")));
        break;
    case 11:
        ui->lblDeviceState->setText(text());
        break;
    case 12:
        stateLine(QStringLiteral("Int connect state %1")
                      .arg(m_openStateNames.value(hash.value(QStringLiteral("int")).toInt())));
        break;
    case 1000:
        ui->lblOstraState->setText(text());
        stateLine(QStringLiteral("Ostra state %1").arg(text()));
        break;
    case 1001:
        ui->modelLabel->setText(text());
        break;
    case 1002:
        ui->versionLabel->setText(QStringLiteral("%1.%2")
                                      .arg(hash.value(QStringLiteral("major")).toInt())
                                      .arg(hash.value(QStringLiteral("minor")).toInt()));
        break;
    case 1003:
        // The adapter sends both the language version and every document it sent under this id.
        if (hash.contains(QStringLiteral("major")))
            ui->languageVersionLabel->setText(
                QStringLiteral("%1").arg(hash.value(QStringLiteral("major")).toInt()));
        if (hash.contains(QStringLiteral("json")))
            ui->textToServer->setPlainText(
                QString::fromUtf8(hash.value(QStringLiteral("json")).toByteArray()));
        break;
    case 1004:
        ui->lblVerrunState->setText(text());
        stateLine(QStringLiteral("Vr state %1").arg(text()));
        break;
    case 1005:
        showVoltageRanges(hash.value(QStringLiteral("list")).toList());
        break;
    case 1006:
        ui->lblDacState->setText(text());
        stateLine(QStringLiteral("DAC state %1").arg(text()));
        break;
    case 1007:
        ui->lblWrappedState->setText(text());
        stateLine(QStringLiteral("Wrapper state %1").arg(text()));
        break;
    case 1008:
        ui->textFromServer->setPlainText(
            QString::fromUtf8(hash.value(QStringLiteral("json")).toByteArray()));
        break;
    case 1009:
        ui->textJsonCurrent->setPlainText(
            QString::fromUtf8(hash.value(QStringLiteral("json")).toByteArray()));
        break;
    default:
        break;
    }
}

void DebugWidget::showModes(const QVariantList& list)
{
    ui->operationModeComboBox->clear();
    for (const QVariant& element : list) {
        const OperationModeInfo mode = element.value<OperationModeInfo>();
        QStringList kinds;
        if (mode.testModeFlags(OperationModeInfo::ModeFlagTestTime))
            kinds << QStringLiteral("time");
        if (mode.testModeFlags(OperationModeInfo::ModeFlagShotCount))
            kinds << QStringLiteral("shotcount");
        QString text = mode.name();
        if (!kinds.isEmpty())
            text += QStringLiteral("(%1)").arg(kinds.join(QStringLiteral(", ")));
        ui->operationModeComboBox->addItem(QIcon(), text, QVariant::fromValue(mode));
    }
}

void DebugWidget::showVoltageRanges(const QVariantList& list)
{
    ui->comboVerrunVoltageRanges->clear();
    for (const QVariant& element : list) {
        bool ok = false;
        double v = element.toDouble(&ok);
        if (!ok)
            v = 0.0;
        ui->comboVerrunVoltageRanges->addItem(QIcon(), QString::number(qRound(v / 1000.0), 'f', 0),
                                              element);
    }
}

void DebugWidget::showRemaining(const QVariant& value)
{
    TestDuration duration;
    if (value.userType() == qMetaTypeId<TestDuration>() || value.canConvert<TestDuration>())
        duration = value.value<TestDuration>();
    if (duration.type().testFlag(TestDuration::TestDurationTime))
        ui->remainingTestDurationLabel->setText(
            duration.time().toString(QStringLiteral("hh:mm:ss")));
    else if (duration.type().testFlag(TestDuration::TestDurationShotCount))
        ui->remainingTestDurationLabel->setText(QString::number(duration.shotCount()));
    else
        ui->remainingTestDurationLabel->setText(QStringLiteral("-"));
}

void DebugWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

} // namespace VrJson
