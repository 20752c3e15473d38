/*
 * Turns the buttons and edits of a service form into numbered inspect requests and the device's
 * inspect events into label texts and log lines. setDevice() binds both directions to one device:
 * it empties the page, connects the signals and then replays what the device reported earlier.
 * Requests carry an id and a hash, while opening and closing call the device directly. An incoming
 * event goes to the shared controls first, and what they decline is matched against the ids from
 * 1000 to 1005. The on_... slots are connected by setupUi() through matching object names, so a
 * form object and its slot must be renamed together.
 */
#include "wavordebugwidget.h"

#include "ui_wavordebugwidget.h"
#include "wavora.h"

#include "common/hvsource/hvinspect.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFont>

namespace Wavor {

namespace {

void useFixedPitch(QPlainTextEdit* edit)
{
    // Courier New is not on every system: a fixed-pitch face stands in for it.
    QFont font = edit->font();
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    edit->setFont(font);
}

} // namespace

DebugWidget::DebugWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::WavorDebugWidget)
{
    // Has to come first: it creates the widgets whose pointers the controls and the connections
    // below take.
    ui->setupUi(this);
    m_controls.reset(new HvDebugPage::Controls(HvDebugPage::fieldsOf(ui)));
    useFixedPitch(ui->logTextEdit);
    ui->lblWrappedState->clear();
    ui->lblWavoraState->clear();
    // Each tab's own "Clear" empties its view only; "Copy" still has the lines.
    const auto clearOnClick = [this](QPushButton* button, QPlainTextEdit* view) {
        connect(button, &QPushButton::clicked, this, [this, view] { m_controls->clearLog(view); });
    };
    // The numbered buttons keep generated names: pushButton clears the main log, pushButton_2
    // sends request 1000 and pushButton_3 copies the log.
    clearOnClick(ui->pushButton, ui->logTextEdit);
    clearOnClick(ui->clearSignalsLogPushButton, ui->signalsLogPlainTextEdit);
    clearOnClick(ui->clearStatesLogPushButton, ui->statesLogPlainTextEdit);
}

DebugWidget::~DebugWidget()
{
    // Frees only the struct of pointers; the widgets are children of the page and go with it.
    delete ui;
}

void DebugWidget::setDevice(Wavora* device)
{
    // Connecting the same device twice would deliver each event twice and double the log lines.
    if (device == m_device)
        return;
    // Drops every connection from the former device to this page, the lambda on destroyed
    // included, since that has the page as its context.
    if (m_device)
        m_device->disconnect(this);
    m_device = device;
    onDeviceOpenStateChanged(0);
    // Empty events take the same path as real ones. They must precede the replay below, or they
    // would wipe what it shows.
    onInspectEvent(0, QVariantHash());
    onInspectEvent(1, QVariantHash());
    if (!device)
        return;
    connect(device, &AbstractDevice::openStateChanged, this,
            &DebugWidget::onDeviceOpenStateChanged);
    // The signal tells only of later changes, so the present state is fetched once by hand.
    onDeviceOpenStateChanged(device->openState());
    connect(device, &Wavora::inspectEvent, this, &DebugWidget::onInspectEvent);
    // What the device reported before the page was made.
    for (const QPair<int, QVariantHash>& event : device->lastInspectEvents())
        onInspectEvent(event.first, event.second);
    // A device that goes away leaves the page disconnected.
    connect(device, &QObject::destroyed, this, [this] { onDeviceOpenStateChanged(0); });
}

void DebugWidget::appendStateLog(const QString& text)
{
    m_controls->stateLine(text);
}

void DebugWidget::request(int id, const QVariantHash& hash)
{
    if (m_device)
        m_device->inspectRequest(id, hash);
}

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
    // A false return means there is nothing to send, and the hash is dropped.
    if (m_controls->prepareRequest(&hash))
        request(0, hash);
}

void DebugWidget::on_dischargePushButton_clicked()
{
    request(1);
}

void DebugWidget::onDeviceOpenStateChanged(int state)
{
    m_controls->showOpenState(state);
}

void DebugWidget::onInspectEvent(int event, QVariantHash hash)
{
    // True means the controls have dealt with the event, so an id they know never reaches the
    // switch.
    if (m_controls->showEvent(event, hash))
        return;
    const QString text = hash.value(QStringLiteral("text")).toString();
    switch (event) {
    case 1000:
        // The two states, 1000 and 1005, are logged as well as shown, so their sequence can be
        // read back; the other events only replace what is displayed.
        ui->lblWavoraState->setText(text);
        appendStateLog(QStringLiteral("Vlf state %1").arg(text));
        break;
    case 1001:
        ui->lblModel->setText(text);
        break;
    case 1002:
        ui->versionLabel->setText(text);
        break;
    case 1003:
        // This event carries a number under "major" instead of a text; without that key the label
        // shows 0.
        ui->languageVersionLabel->setText(
            QStringLiteral("%1").arg(hash.value(QStringLiteral("major")).toInt()));
        break;
    case 1004:
        HvDebugPage::showVoltageRanges(ui->comboVerrunVoltageRanges,
                                       hash.value(QStringLiteral("list")).toList());
        break;
    case 1005:
        ui->lblWrappedState->setText(text);
        appendStateLog(QStringLiteral("Wrapped state %1").arg(text));
        break;
    default:
        break;
    }
}

void DebugWidget::stepTargetVoltage(double stepKv)
{
    // The edit follows the buttons also without a device; only the request needs one.
    const double volts = m_controls->stepTargetVoltage(stepKv);
    request(2, {{QStringLiteral("targetVoltage"), volts}});
}

void DebugWidget::on_targetVoltageIncToolButton_clicked()
{
    stepTargetVoltage(1.0);
}

void DebugWidget::on_targetVoltageDecToolButton_clicked()
{
    stepTargetVoltage(-1.0);
}

void DebugWidget::on_targetVoltageLineEdit_editingFinished()
{
    // editingFinished comes on Return and when the edit loses focus, so leaving the field can send
    // the voltage too.
    request(2, {{QStringLiteral("targetVoltage"), m_controls->targetVoltage()}});
}

void DebugWidget::on_pushButton_2_clicked()
{
    // Request ids and event ids are separate ranges: event 1000 reports the Vlf state, which says
    // nothing about request 1000.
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

void DebugWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // The form's texts come back: the value labels empty, both durations "1"; the Vlf state,
    // the lists, the target voltage and the logs stay.
    const QString vlfState = ui->lblWavoraState->text();
    // Rewrites the labels filled at run time as well, so the Vlf state has to be read before this
    // call and put back after it.
    ui->retranslateUi(this);
    ui->lblWavoraState->setText(vlfState);
    m_controls->resetValues();
    // These three stay empty until the next events 1001 to 1003.
    ui->lblModel->clear();
    ui->versionLabel->clear();
    ui->languageVersionLabel->clear();
}

} // namespace Wavor
