/*
 * Shows what the test van plugin reports about itself and sends the operator's manual requests to
 * it. Buttons go through a guarded device pointer, mostly as numbered inspect requests; reports
 * come back as numbered inspect events. The shared page controls are offered each event first, and
 * the switch here handles what they leave. JSON documents take a detour through a zero-interval
 * timer that limits how often each view is laid out.
 */
#include "debugwidget.h"

#include "ui_debugwidget.h"
#include "verrunjson.h"

#include "common/hvsource/hvdebugpage.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFont>
#include <QPlainTextEdit>

namespace VrJson {

DebugWidget::DebugWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::DebugWidget)
{
    ui->setupUi(this);
    // Has to follow setupUi, which creates the widgets whose fields are collected here.
    m_controls.reset(new HvDebugPage::Controls(HvDebugPage::fieldsOf(ui)));
    // Courier New is not on every system: a fixed-pitch face stands in for it.
    QFont logFont = ui->logTextEdit->font();
    logFont.setStyleHint(QFont::TypeWriter);
    logFont.setFixedPitch(true);
    ui->logTextEdit->setFont(logFont);
    emptyStateFields();
    m_json[FromServer].view = ui->textFromServer;
    m_json[CurrentState].view = ui->textJsonCurrent;
    m_json[ToServer].view = ui->textToServer;
    // With an interval of 0 the timer fires once the event loop has worked through the events
    // already pending, which marks the end of a pass.
    m_jsonPass.setSingleShot(true);
    m_jsonPass.setInterval(0);
    connect(&m_jsonPass, &QTimer::timeout, this, &DebugWidget::endJsonPass);
}

DebugWidget::~DebugWidget()
{
    delete ui;
}

// Empties the four fields so that no text from the form can be taken for a reported state.
void DebugWidget::emptyStateFields()
{
    ui->lblWrappedState->clear();
    ui->lblVerrunState->clear();
    ui->lblOstraState->clear();
    ui->lblDacState->clear();
}

// Changes the watched device. Setting the same device again returns early, which keeps the signals
// from being connected twice. Otherwise the old device is cut off first, the page is reset with
// state 0 and two empty events, and only then is the new device connected and its present state
// fetched. A null device leaves the page reset.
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
    // The signal reports changes only, so the state the device is already in has to be read once.
    onDeviceOpenStateChanged(device->openState());
    connect(device, &VerrunJson::inspectEvent, this, &DebugWidget::onInspectEvent);
    // What the device reported before the page was made.
    for (const QPair<int, QVariantHash>& event : device->lastInspectEvents())
        onInspectEvent(event.first, event.second);
}

// Without a device the request is dropped, so callers need no check of their own unless they do
// other work first.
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
    QVariantHash hash;
    // When the controls cannot supply a request they return false, and nothing is sent.
    if (m_controls->prepareRequest(&hash))
        request(0, hash);
}

void DebugWidget::on_dischargePushButton_clicked()
{
    request(1);
}

// The device is checked before the step is computed, so without one the controls are not asked to
// step.
void DebugWidget::stepTargetVoltage(double step)
{
    if (!m_device)
        return;
    request(2, {{QStringLiteral("targetVoltage"), m_controls->stepTargetVoltage(step)}});
}

void DebugWidget::on_targetVoltageIncPushButton_clicked()
{
    stepTargetVoltage(1.0);
}

void DebugWidget::on_targetVoltageDecPushButton_clicked()
{
    stepTargetVoltage(-1.0);
}

// Qt also reports a finished edit when the field is merely left, so an unchanged target may be
// sent again.
void DebugWidget::on_targetVoltageLineEdit_editingFinished()
{
    request(2, {{QStringLiteral("targetVoltage"), m_controls->targetVoltage()}});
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
    QApplication::clipboard()->setText(m_controls->logText(), QClipboard::Clipboard);
}

void DebugWidget::on_btnClearAllLogs_clicked()
{
    m_controls->clearLogs();
}

void DebugWidget::on_pushButton_clicked()
{
    m_controls->clearLog(ui->logTextEdit);
}

void DebugWidget::on_clearSignalsLogPushButton_clicked()
{
    m_controls->clearLog(ui->signalsLogPlainTextEdit);
}

void DebugWidget::on_clearStatesLogPushButton_clicked()
{
    m_controls->clearLog(ui->statesLogPlainTextEdit);
}

void DebugWidget::on_btnJsonFromServer_clicked()
{
    // Sends the text as it stands in the view, including edits made by hand, as UTF-8.
    if (m_device)
        request(1003, {{QStringLiteral("json"), ui->textFromServer->toPlainText().toUtf8()}});
}

// The button would send any text to the van past every check of the program; it stays disabled
// and does nothing.
void DebugWidget::on_btnJsonToServer_clicked() {}

// --- what the plugin reports -------------------------------------------------------------------

void DebugWidget::showJson(JsonViewId id, const QByteArray& json)
{
    JsonView& target = m_json[id];
    // The three views share one pass, opened by whichever document comes first. An active timer is
    // not restarted, so a steady stream cannot postpone the end.
    if (!m_jsonPass.isActive())
        m_jsonPass.start();
    if (!target.shownThisPass) {
        target.shownThisPass = true;
        target.hasWaiting = false;
        target.waiting.clear();
        target.view->setPlainText(QString::fromUtf8(json));
        return;
    }
    // A later document of the same pass replaces the one still waiting.
    target.waiting = json;
    target.hasWaiting = true;
}

// Clears the flag of every view, also of those with nothing waiting, so that the next document is
// again shown at once.
void DebugWidget::endJsonPass()
{
    for (JsonView& target : m_json) {
        target.shownThisPass = false;
        if (!target.hasWaiting)
            continue;
        target.hasWaiting = false;
        target.view->setPlainText(QString::fromUtf8(target.waiting));
        target.waiting.clear();
    }
}

void DebugWidget::stateLine(const QString& text)
{
    m_controls->stateLine(text);
}

void DebugWidget::onDeviceOpenStateChanged(int state)
{
    m_controls->showOpenState(state);
}

void DebugWidget::onInspectEvent(int event, QVariantHash hash)
{
    // A true result means the shared controls have dealt with the event; the ids below are reached
    // only when they have not.
    if (m_controls->showEvent(event, hash))
        return;
    // A missing "text" entry yields an empty string, which empties the field it is written to.
    const auto text = [&hash] { return hash.value(QStringLiteral("text")).toString(); };
    switch (event) {
    case 1000:
        ui->lblOstraState->setText(text());
        stateLine(QStringLiteral("Ostra state %1").arg(text()));
        break;
    case 1001:
        ui->modelLabel->setText(text());
        break;
    case 1002:
        // Major 2 and minor 5 show as "2.5"; a missing number counts as 0.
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
            showJson(ToServer, hash.value(QStringLiteral("json")).toByteArray());
        break;
    case 1004:
        ui->lblVerrunState->setText(text());
        stateLine(QStringLiteral("Vr state %1").arg(text()));
        break;
    case 1005:
        HvDebugPage::showVoltageRanges(ui->comboVerrunVoltageRanges,
                                       hash.value(QStringLiteral("list")).toList());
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
        // Documents arrive as UTF-8 bytes and are decoded only when displayed, so one replaced
        // while waiting costs no conversion.
        showJson(FromServer, hash.value(QStringLiteral("json")).toByteArray());
        break;
    case 1009:
        showJson(CurrentState, hash.value(QStringLiteral("json")).toByteArray());
        break;
    default:
        break;
    }
}

void DebugWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // The form's texts come back, the state fields with them; the values wait for their next
    // event.
    ui->retranslateUi(this);
    m_controls->resetValues();
    ui->modelLabel->clear();
    ui->versionLabel->clear();
    ui->languageVersionLabel->clear();
}

} // namespace VrJson
