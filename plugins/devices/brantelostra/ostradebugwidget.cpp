/*
 * Mirrors the source's inspect events in labels and two logs, and turns button presses into
 * inspect requests. setDevice rewires the page: it drops the old device's connections, resets the
 * state shown and connects the new one. From then on onInspectEvent routes each event by id to its
 * widget, with log lines passing through m_lines. In the other direction the command slots send
 * their data through request(), except for open and close, which call the device directly.
 * Voltages are typed in kilovolts but travel in volts.
 */
#include "ostradebugwidget.h"

#include "brantelostra.h"
#include "brantelostrainspect.h"
#include "ui_ostradebugwidget.h"

#include "common/hvsource/hvdebugpage.h"

#include <QEvent>
#include <QFont>
#include <QTime>

namespace Ostra {

namespace {

QString text(const QVariantHash& hash)
{
    return hash.value(QStringLiteral("text")).toString();
}

double real(const QVariantHash& hash, const char* key)
{
    return hash.value(QLatin1String(key)).toDouble();
}

// No leading zeros: 1 hour, 5 minutes and 9 seconds read "1:5:9". An invalid time gives an empty
// text.
QString timeText(const QVariant& value)
{
    return value.toTime().toString(QStringLiteral("h:m:s"));
}

} // namespace

DebugWidget::DebugWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::DebugWidget)
{
    // The generated form code also connects slots named on_object_signal by that name, so renaming
    // such a slot or its widget cuts the link without a build error.
    ui->setupUi(this);
    setUpViews();
    // A flood of lines waits no further than what the logs keep.
    m_traceView = m_lines.addView(BatchedLogLines::plainTextSink(ui->logTextEdit), logLineLimit);
    m_signalView =
        m_lines.addView(BatchedLogLines::plainTextSink(ui->signalsLogPlainTextEdit), logLineLimit);
    // Each tab's "Clear" also forgets that log's lines still on their way.
    connect(ui->pushButton, &QPushButton::clicked, this, [this] { clearLog(m_traceView); });
    connect(ui->clearSignalsLogPushButton, &QPushButton::clicked, this,
            [this] { clearLog(m_signalView); });
}

DebugWidget::~DebugWidget()
{
    delete ui;
}

void DebugWidget::setUpViews()
{
    // Courier New is missing on many systems: the style hint makes the stand-in fixed-pitch too.
    // The program's style sheet sets one face for every widget; the trace's own rule keeps it
    // fixed-pitch there as well.
    QFont font = ui->logTextEdit->font();
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    ui->logTextEdit->setFont(font);
    ui->logTextEdit->setStyleSheet(
        QStringLiteral("QPlainTextEdit { font-family: \"Courier New\", \"DejaVu Sans Mono\", "
                       "\"Liberation Mono\", monospace; font-size: 6pt; }"));
    // The handler's lines are longer than the page is wide: they wrap, so that each reads whole
    // without scrolling sideways.
    ui->logTextEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A word longer than the line, such as an unbroken run of hex digits, is split rather than cut
    // off.
    ui->logTextEdit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Both logs are fed by the source for as long as the page is open: the oldest lines go.
    ui->logTextEdit->setMaximumBlockCount(logLineLimit);
    ui->signalsLogPlainTextEdit->setMaximumBlockCount(logLineLimit);
    // Device texts are shown as they come, never as markup.
    for (QLabel* label : findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

// Order matters: the old device is disconnected before m_device changes, the connection and socket
// labels are reset even for a null device, and the new device's state is read after connecting, so
// no change falls between.
void DebugWidget::setDevice(BrantelOstra* device)
{
    if (device == m_device)
        return;
    // Also removes the destroyed connection made below, since its lambda has this page as context.
    if (m_device)
        m_device->disconnect(this);
    m_device = device;
    onDeviceOpenStateChanged(0);
    onInspectEvent(InspectEventOstraSocketState, QVariantHash());
    onInspectEvent(InspectEventOstraSocketError, QVariantHash());
    if (!device)
        return;
    connect(device, &AbstractDevice::openStateChanged, this,
            &DebugWidget::onDeviceOpenStateChanged);
    onDeviceOpenStateChanged(device->openState());
    connect(device, &BrantelOstra::inspectEvent, this, &DebugWidget::onInspectEvent);
    // A device that goes away leaves the page disconnected, and inert (m_device reads null).
    connect(device, &QObject::destroyed, this, [this] { onDeviceOpenStateChanged(0); });
}

// Without a device the request is dropped, so slots that only call this need no check of their
// own.
void DebugWidget::request(int id, const QVariantHash& hash)
{
    if (m_device)
        m_device->inspectRequest(BrantelOstraInspectRequest(id), hash);
}

void DebugWidget::on_openPushButton_clicked()
{
    if (!m_device)
        return;
    // Empties both logs first, so that they hold only lines from this opening onward.
    clearLog(m_traceView);
    clearLog(m_signalView);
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
    // An empty combo box gives an invalid variant, and nothing is sent then.
    if (data.userType() != qMetaTypeId<OperationModeInfo>())
        return;
    const OperationModeInfo mode = data.value<OperationModeInfo>();
    // Kilovolts to volts: an entry of 12.5 goes out as 12500.
    QVariantHash hash{{QStringLiteral("mode"), int(mode.operationMode())},
                      {QStringLiteral("targetVoltage"),
                       HvDebugPage::number(ui->targetVoltageLineEdit->text()) * 1000.0}};
    // Duration and shot count are added only if the mode supports them and their radio button is
    // chosen; otherwise the key is absent, not zero.
    if (mode.testModeFlags(OperationModeInfo::ModeFlagTestTime) && ui->timeRadioButton->isChecked())
        hash.insert(QStringLiteral("time"), HvDebugPage::integer(ui->timeLineEdit->text()));
    if (mode.testModeFlags(OperationModeInfo::ModeFlagShotCount) &&
        ui->shotcountRadioButton->isChecked())
        hash.insert(QStringLiteral("shotcount"),
                    HvDebugPage::integer(ui->shotcountLineEdit->text()));
    request(InspectRequestOstraPrepare, hash);
}

void DebugWidget::on_dischargePushButton_clicked()
{
    request(InspectRequestOstraDischarge);
}

// Adds the step to whatever the field holds and sends the sum. setText does not raise
// editingFinished, so one click makes one request. The field shows six significant digits while
// the request keeps the full value: 12.34567 plus 1 shows 13.3457 and sends about 13345.67 V.
void DebugWidget::stepTargetVoltage(double stepKv)
{
    if (!m_device)
        return;
    const double kv = HvDebugPage::number(ui->targetVoltageLineEdit->text()) + stepKv;
    ui->targetVoltageLineEdit->setText(QString::number(kv, 'g', 6));
    request(InspectRequestOstraSetTargetVoltage, {{QStringLiteral("targetVoltage"), kv * 1000.0}});
}

void DebugWidget::on_targetVoltageIncToolButton_clicked()
{
    stepTargetVoltage(1.0);
}

void DebugWidget::on_targetVoltageDecToolButton_clicked()
{
    stepTargetVoltage(-1.0);
}

// Runs on Enter and when the field loses focus, so leaving the field can send the setpoint too.
void DebugWidget::on_targetVoltageLineEdit_editingFinished()
{
    request(InspectRequestOstraSetTargetVoltage,
            {{QStringLiteral("targetVoltage"),
              HvDebugPage::number(ui->targetVoltageLineEdit->text()) * 1000.0}});
}

void DebugWidget::on_pushButton_2_clicked()
{
    request(InspectRequestOstraPoll);
}

void DebugWidget::on_clearPushButton_clicked()
{
    request(InspectRequestOstraClear);
}

void DebugWidget::on_errorPushButton_clicked()
{
    request(InspectRequestOstraError);
}

// Also called directly with 0, by setDevice and by the destroyed handler, to show the disconnected
// state.
void DebugWidget::onDeviceOpenStateChanged(int state)
{
    ui->connectionLabel->setText(HvDebugPage::Controls::openStateName(state));
}

void DebugWidget::appendLog(const QString& text)
{
    // The filters come before the time stamp: a dropped line costs a few substring searches.
    if (ui->filterWatchCheckBox->isChecked() &&
        (text.contains(QLatin1String("NVD_WATCH")) || text.contains(QLatin1String("NVD_ALIVE_X"))))
        return;
    // Both filters act on arriving lines only; what the log already shows stays when a box is
    // ticked.
    if (ui->filterMdataCheckBox->isChecked() && text.contains(QLatin1String("MDATA")))
        return;
    m_lines.add(m_traceView, HvDebugPage::logLine(text));
}

// Pending lines are dropped before the box is emptied. A view id other than the trace's counts as
// the signal log.
void DebugWidget::clearLog(int view)
{
    m_lines.drop(view);
    (view == m_traceView ? ui->logTextEdit : ui->signalsLogPlainTextEdit)->clear();
}

// Each event reads its own keys. A missing key turns into empty text or zero, not an error;
// setDevice relies on this to blank the socket labels with empty hashes.
void DebugWidget::onInspectEvent(int event, QVariantHash hash)
{
    using HvDebugPage::general;
    switch (event) {
    case InspectEventOstraSocketState:
        ui->socketStateLabel->setText(text(hash));
        break;
    case InspectEventOstraSocketError:
        ui->socketErrorLabel->setText(text(hash));
        break;
    case InspectEventOstraLonTrace:
        appendLog(text(hash));
        break;
    case InspectEventOstraSignal:
        m_lines.add(m_signalView, HvDebugPage::logLine(text(hash)));
        break;
    case InspectEventOstraState:
        ui->ostraStateLabel->setText(text(hash));
        break;
    case InspectEventOstraModel:
        ui->modelLabel->setText(text(hash));
        break;
    case InspectEventOstraVersion:
        ui->versionLabel->setText(QStringLiteral("%1.%2")
                                      .arg(hash.value(QStringLiteral("major")).toInt())
                                      .arg(hash.value(QStringLiteral("minor")).toInt()));
        break;
    case InspectEventOstraLanguageVersion:
        // This number also comes under the key "major"; there is no minor part.
        ui->languageVersionLabel->setText(
            QStringLiteral("%1").arg(hash.value(QStringLiteral("major")).toInt()));
        break;
    case InspectEventOstraVoltageRange:
        ui->voltageRangeLabel->setText(
            QStringLiteral("%1 .. %2[V]")
                .arg(general(real(hash, "min")), general(real(hash, "max"))));
        // A new range also overwrites the target field with its lower end in kilovolts: a min of
        // 10000 shows as 10. Setting the text sends no request.
        ui->targetVoltageLineEdit->setText(QString::number(real(hash, "min") * 0.001, 'g', 6));
        break;
    case InspectEventOstraCurrentRange:
        ui->currentRangeLabel->setText(
            QStringLiteral("%1 .. %2[A]")
                .arg(general(real(hash, "min")), general(real(hash, "max"))));
        break;
    case InspectEventOstraTimeRange:
        ui->timeLabel->setText(QStringLiteral("%1 .. %2")
                                   .arg(timeText(hash.value(QStringLiteral("min"))),
                                        timeText(hash.value(QStringLiteral("max")))));
        break;
    case InspectEventOstraModeList:
        // on_preparePushButton_clicked reads its mode from the box filled here.
        HvDebugPage::showModes(ui->operationModeComboBox,
                               hash.value(QStringLiteral("list")).toList());
        break;
    case InspectEventOstraVoltage:
        ui->voltageLabel->setText(QStringLiteral("%1[V]").arg(general(real(hash, "voltage"))));
        break;
    case InspectEventOstraCurrent:
        ui->currentLabel->setText(QStringLiteral("%1[A]").arg(general(real(hash, "current"))));
        break;
    case InspectEventOstraRemaining:
        ui->remainingTestDurationLabel->setText(
            HvDebugPage::remainingText(hash.value(QStringLiteral("remaining"))));
        break;
    case InspectEventOstraStatus:
        ui->statusLabel->setText(text(hash));
        break;
    default:
        // The mean values (14, 15) and unknown ids change nothing.
        break;
    }
}

// Has to name every label that shows a device value: one left out would show the form's design
// text after a language change.
void DebugWidget::clearValues()
{
    for (QLabel* label :
         {ui->connectionLabel, ui->statusLabel, ui->socketStateLabel, ui->socketErrorLabel,
          ui->modelLabel, ui->versionLabel, ui->languageVersionLabel, ui->voltageRangeLabel,
          ui->currentRangeLabel, ui->timeLabel, ui->ostraStateLabel, ui->voltageLabel,
          ui->currentLabel, ui->remainingTestDurationLabel})
        label->clear();
}

void DebugWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // Every text of the form again: the captions and buttons translated, the value labels empty
    // until their next event, both duration fields "1"; the logs, the modes and the target stay.
    ui->retranslateUi(this);
    clearValues();
    ui->timeLineEdit->setText(QStringLiteral("1"));
    ui->shotcountLineEdit->setText(QStringLiteral("1"));
}

} // namespace Ostra
