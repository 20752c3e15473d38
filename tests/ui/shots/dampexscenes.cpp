// The damped-AC source (plugin branteldampex) against its controller peer behind the LON interface
// peer: its configuration page while the controller's log is read into a folder, its debug page
// with the LON packets, and the discharge dialog over the source's control panel after the
// operator switched HV off during a test. Each picture is checked for what the operator must see
// there.

#include "scenes.h"

#include "guitestenvironment.h"
#include "peerprocess.h"

#include "../../plugins/branteldampex/lonsocketprobe.h"

#include "common/lon/lonsocket.h"
#include "core/corecontext.h"
#include "core/programmodes.h"
#include "devices/devicemanager.h"
#include "devices/interface/abstractdevice.h"
#include "devices/manageddevice.h"
#include "ui/filedialog/filedialog.h"
#include "ui/filedialog/placelist.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace {

constexpr int Timeout = 20000;
// The LON start-up of the interface takes its time on a busy machine.
constexpr int ConnectTimeout = 60000;
// The controller peer sends a log record per pass of its loop: a quarter of the log took 14 s
// at a load of 30-55 on 16 cores.
constexpr int LogQuarterTimeout = 60000;
const QUuid DampexPlugin(QStringLiteral("4CBA0660-3C8A-11E3-AA6E-0800200C9A66"));
const QString SourceName = QStringLiteral("Damped AC North");
// The PC's event code that reports a discharge confirmed by the operator.
constexpr int DischargedCode = 19;

PeerProcess* controllerPeer = nullptr;

int pcPackets(int code)
{
    int count = 0;
    for (const QJsonObject& record : controllerPeer->records()) {
        count += record.value(QStringLiteral("kind")).toString() == QLatin1String("pc-packet") &&
                 record.value(QStringLiteral("code")).toInt() == code;
    }
    return count;
}

// A managed damped-AC source of the program at a new controller peer, not yet opened.
ManagedDevice* makeSource(SceneContext& context, QString* error, const QJsonObject& controller,
                          QVariantHash settings = {})
{
    controllerPeer = nullptr;
    if (GuiTest::programPluginFile(QStringLiteral("branteldampex")).isEmpty()) {
        *error = QStringLiteral("the branteldampex plugin is not built");
        return nullptr;
    }
    auto peer = std::make_shared<PeerProcess>(
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/branteldampex/branteldampex_peer.py"),
        QJsonObject{{QStringLiteral("framing"), QStringLiteral("rni")},
                    {QStringLiteral("controller"), controller}},
        300);
    if (!peer->start()) {
        *error = QStringLiteral("the controller peer did not start");
        return nullptr;
    }
    context.keep(peer);
    controllerPeer = peer.get();
    settings.insert(QStringLiteral("LonModule"), 3);
    settings.insert(QStringLiteral("LonNetworkAddress"), QStringLiteral("127.0.0.1"));
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    const ManagedDeviceUuid uuid(QUuid::createUuid());
    devices->saveDeviceSettings(uuid, settings);
    devices->createManagedDevice(DampexPlugin, uuid, SourceName);
    devices->refreshManagedDeviceSettings();
    ManagedDevice* source = devices->managedDevice(uuid);
    if (!source) {
        *error = QStringLiteral("the branteldampex plugin made no device");
        return nullptr;
    }
    // The source's LON socket, made in its controller's thread, goes to the peer's port.
    QObject* controllerObject = nullptr;
    QMetaObject::invokeMethod(source->deviceObject(), "controller", Qt::DirectConnection,
                              Q_RETURN_ARG(QObject*, controllerObject));
    if (!controllerObject || !SceneContext::waitFor(
                                 [&] {
                                     return LonSocketProbe::setPortInOwnerThread(
                                                *controllerObject, peer->port()) != nullptr;
                                 },
                                 Timeout)) {
        *error = QStringLiteral("the source has no LON socket");
        return nullptr;
    }
    return source;
}

bool openSource(ManagedDevice* source, QString* error)
{
    source->open();
    if (!SceneContext::waitFor([source] { return source->testState(ManagedDevice::Opened); },
                               ConnectTimeout)) {
        *error = QStringLiteral("the source did not open at the controller peer");
        return false;
    }
    return true;
}

// The source's page of that kind on a stage: at the top left at its own size, or filling it.
QWidget* pageOnStage(SceneContext& context, ManagedDevice* source, int kind, const char* name,
                     bool ownSize)
{
    QWidget* stage = context.newStage();
    auto* layout = new QHBoxLayout(stage);
    source->createWidget(kind, layout);
    QWidget* page = stage->findChild<QWidget*>(QLatin1String(name));
    if (page && ownSize)
        layout->setAlignment(page, Qt::AlignTop | Qt::AlignLeft);
    stage->show();
    return QTest::qWaitForWindowExposed(stage) ? page : nullptr;
}

template <typename T> T* named(QWidget* parent, const char* name)
{
    return parent ? parent->findChild<T*>(QLatin1String(name)) : nullptr;
}

// --- the configuration page while the log is read ------------------------------------------

QWidget* configurationPage = nullptr;

// What the folder dialog showed last, for the fault.
QString folderShown;

// Confirms the next folder dialog once it shows a folder inside that one; cancels it after the
// bound.
void confirmFolderDialog(const QString& folder)
{
    folderShown = QStringLiteral("no folder dialog");
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, folder] {
        auto* dialog = qobject_cast<FileDialog*>(QApplication::activeModalWidget());
        if (!dialog && clock->elapsed() < Timeout)
            return;
        if (dialog && clock->elapsed() >= Timeout) {
            dialog->reject();
        } else if (dialog) {
            folderShown = dialog->currentDirectory().absolutePath();
            auto* ok = dialog->findChild<QAbstractButton*>(QStringLiteral("okPushButton"));
            if (!folderShown.startsWith(folder) || !ok || !ok->isEnabled())
                return;
            ok->click();
        }
        timer->stop();
        timer->deleteLater();
    });
    timer->start(50);
}

bool prepareReadLog(SceneContext& context, QString* error)
{
    // The folder dialog offers the scene's folder as its one place; the logs go below it.
    const QString place = QDir::temp().filePath(QStringLiteral("dampex-") +
                                                QUuid::createUuid().toString(QUuid::Id128));
    const QString logs = place + QStringLiteral("/logs");
    QDir().mkpath(logs);
    FileDialogSeams seams = FileDialogSeams::system();
    seams.placeList = [place] { return QStringList{place}; };
    FileDialog::setSeams(seams);
    context.keep(std::shared_ptr<void>(nullptr, [place](void*) {
        FileDialog::setSeams(FileDialogSeams::system());
        QDir(place).removeRecursively();
    }));
    // Service mode shows the device's data; the program hands it to the devices with their
    // settings.
    ProgramModes::instance()->setServiceMode(true);
    context.keep(std::shared_ptr<void>(
        nullptr, [](void*) { ProgramModes::instance()->setServiceMode(false); }));
    // A log that the controller holds after about a quarter of its records: the picture shows
    // it being read however slow the machine.
    ManagedDevice* source =
        makeSource(context, error,
                   {{QStringLiteral("log_records"), 2731}, {QStringLiteral("log_hold_at"), 700}},
                   {{QStringLiteral("LogDir"), logs}});
    if (!source)
        return false;
    configurationPage = pageOnStage(context, source, 1, "DampexConfigurationWidget", true);
    if (!configurationPage) {
        *error = QStringLiteral("no configuration page");
        return false;
    }
    // The operator connects from the page.
    auto* connect = named<QAbstractButton>(configurationPage, "btnConnect");
    auto* readLog = named<QAbstractButton>(configurationPage, "btnReadLog");
    QTest::mouseClick(connect, Qt::LeftButton);
    if (!SceneContext::waitFor(
            [&] { return connect->text() == QLatin1String("Disconnect") && readLog->isEnabled(); },
            ConnectTimeout)) {
        *error = QStringLiteral("the page did not connect (\"%1\")").arg(connect->text());
        return false;
    }
    confirmFolderDialog(place);
    QTest::mouseClick(readLog, Qt::LeftButton);
    auto* progress = named<QProgressBar>(configurationPage, "progressLogfile");
    if (!SceneContext::waitFor(
            [&] {
                return readLog->text() == QLatin1String("Cancel reading log") &&
                       progress->value() >= 250;
            },
            LogQuarterTimeout)) {
        *error = QStringLiteral("no log is read: \"%1\", %2 of 1000 (the folder dialog: %3)")
                     .arg(readLog->text())
                     .arg(progress->value())
                     .arg(folderShown);
        return false;
    }
    return true;
}

QString checkReadLog(const QImage& picture, SceneContext&)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    auto* readLog = named<QAbstractButton>(configurationPage, "btnReadLog");
    auto* progress = named<QProgressBar>(configurationPage, "progressLogfile");
    if (readLog->text() != QLatin1String("Cancel reading log") || !readLog->isEnabled())
        return QStringLiteral("the read-log button reads \"%1\"").arg(readLog->text());
    // Part of the log read: the bar neither empty nor full, its chunk drawn.
    if (progress->value() <= 0 || progress->value() >= progress->maximum())
        return QStringLiteral("the bar stands at %1 of %2")
            .arg(progress->value())
            .arg(progress->maximum());
    const QPoint at = progress->mapTo(configurationPage->window(), QPoint(0, 0));
    const QColor chunk = progress->palette().color(QPalette::Highlight);
    int filled = 0;
    for (int y = at.y(); y < at.y() + progress->height(); ++y) {
        for (int x = at.x(); x < at.x() + progress->width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            filled += qAbs(pixel.red() - chunk.red()) + qAbs(pixel.green() - chunk.green()) +
                          qAbs(pixel.blue() - chunk.blue()) <
                      60;
        }
    }
    const int expected = progress->width() * progress->height() * progress->value() / 1000;
    if (filled < expected / 3)
        return QStringLiteral("the bar's chunk covers %1 pixels, %2 expected")
            .arg(filled)
            .arg(expected);
    auto* connect = named<QAbstractButton>(configurationPage, "btnConnect");
    if (connect->text() != QLatin1String("Disconnect"))
        return QStringLiteral("the connect button reads \"%1\"").arg(connect->text());
    if (named<QLabel>(configurationPage, "lblSerialNumber")->text().isEmpty())
        return QStringLiteral("the page shows no serial number");
    // The device's data in their units.
    for (const char* name : {"lblCapacitance", "lblInductance", "lblResistance"}) {
        auto* label = named<QLabel>(configurationPage, name);
        if (!label || !label->isVisible() ||
            !QRegularExpression(QStringLiteral("^(undefined|[-0-9.e]+ (nF|mH|Ohm))$"))
                 .match(label->text())
                 .hasMatch())
            return QStringLiteral("%1 reads \"%2\"")
                .arg(QLatin1String(name), label ? label->text() : QString());
    }
    return checkShownTextsWhole(configurationPage);
}

// --- the debug page with the LON packets ------------------------------------------------------

QWidget* debugPage = nullptr;

// The packet lines: direction, time stamp, the selector's two bytes (a blank before a single
// digit) and the payload in hex.
const QRegularExpression PacketLine(
    QStringLiteral("^(Ctrl -> PC: |PC -> Ctrl: )(.+) 0x([ 0-9a-f]{2})([ 0-9a-f]{2}) ([0-9a-f]*)$"));

QStringList packetLines()
{
    return named<QTextBrowser>(debugPage, "textNetwork")
        ->toPlainText()
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool preparePackets(SceneContext& context, QString* error)
{
    ManagedDevice* source = makeSource(context, error, {});
    if (!source)
        return false;
    debugPage = pageOnStage(context, source, 4, "DampexDebugWidget", false);
    if (!debugPage) {
        *error = QStringLiteral("no debug page");
        return false;
    }
    if (!openSource(source, error))
        return false;
    named<QTabWidget>(debugPage, "tabWidget")
        ->setCurrentWidget(named<QWidget>(debugPage, "tabNetwork"));
    SceneContext::settle();
    auto* show = named<QAbstractButton>(debugPage, "checkShowNetworkPackes");
    // On its box: the check box spans the page's width.
    QTest::mouseClick(show, Qt::LeftButton, Qt::NoModifier,
                      QPoint(show->height() / 2, show->height() / 2));
    if (!show->isChecked()) {
        *error = QStringLiteral("\"Show network packets\" did not take the click");
        return false;
    }
    // Alive packets and their replies, both ways.
    if (!SceneContext::waitFor(
            [] {
                const QString text = packetLines().join(QLatin1Char('\n'));
                return packetLines().size() >= 8 && text.contains(QLatin1String("Ctrl -> PC: ")) &&
                       text.contains(QLatin1String("PC -> Ctrl: "));
            },
            Timeout)) {
        *error = QStringLiteral("the page shows %1 packets").arg(packetLines().size());
        return false;
    }
    return true;
}

QString checkPackets(const QImage& picture, SceneContext&)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    // The controller's alive packets (0x11/0x01, 13 bytes) and the PC's replies (0x12/0x02,
    // 12 bytes) with their lengths; every line in the page's format.
    int alive = 0;
    int replies = 0;
    for (const QString& line : packetLines()) {
        const QRegularExpressionMatch match = PacketLine.match(line);
        if (!match.hasMatch())
            return QStringLiteral("the packet line \"%1\"").arg(line);
        const bool fromController = match.captured(1) == QLatin1String("Ctrl -> PC: ");
        const QString selector = match.captured(3) + match.captured(4);
        const int bytes = match.captured(5).size() / 2;
        if (fromController && selector == QLatin1String("11 1")) {
            if (bytes != 13)
                return QStringLiteral("an alive packet of %1 bytes: \"%2\"").arg(bytes).arg(line);
            ++alive;
        } else if (!fromController && selector == QLatin1String("12 2")) {
            if (bytes != 12)
                return QStringLiteral("an alive reply of %1 bytes: \"%2\"").arg(bytes).arg(line);
            ++replies;
        }
    }
    if (alive == 0 || replies == 0)
        return QStringLiteral("%1 alive packets and %2 replies shown").arg(alive).arg(replies);
    for (const char* name : {"lblState", "lblSmState"}) {
        if (named<QLabel>(debugPage, name)->text().isEmpty())
            return QStringLiteral("%1 is empty").arg(QLatin1String(name));
    }
    return checkShownTextsWhole(debugPage);
}

// --- the discharge dialog over the measuring screen ------------------------------------------

QWidget* shownDischargeDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("DischargeDialog") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The source's nominal test voltage (volts).
constexpr int NominalVoltageParameter = 1101;
// The PC's event code that reports the HV configuration ready: the charging begins.
constexpr int HvConfigurationReadyCode = 17;

bool prepareDischarge(SceneContext& context, QString* error)
{
    // The controller waits in its discharge until the PC reports it confirmed.
    ManagedDevice* source =
        makeSource(context, error, {{QStringLiteral("discharge_ms"), QJsonValue()}});
    if (!source)
        return false;
    // The source's control panel, the screen the dialog stands over.
    QWidget* panel = pageOnStage(context, source, 2, "ControlWidget", true);
    if (!panel) {
        *error = QStringLiteral("no control panel");
        return false;
    }
    if (!openSource(source, error))
        return false;
    source->deviceObject()->setParameterValue(NominalVoltageParameter, 10000.0f);
    if (!SceneContext::waitFor(
            [source] {
                return source->parameterValue(NominalVoltageParameter).toDouble() == 10000.0;
            },
            Timeout)) {
        *error = QStringLiteral("the source did not take the test voltage");
        return false;
    }
    // The test starts as a measurement starts it; the operator switches HV off once it charges.
    source->start();
    auto* hvOff = named<QAbstractButton>(panel, "hvOffButton");
    if (!hvOff || !SceneContext::waitFor(
                      [hvOff] {
                          return pcPackets(HvConfigurationReadyCode) > 0 && hvOff->isVisible() &&
                                 hvOff->isEnabled();
                      },
                      Timeout)) {
        *error = QStringLiteral("the source did not charge, or its panel offers no HV Off");
        return false;
    }
    QTest::mouseClick(hvOff, Qt::LeftButton);
    if (!SceneContext::waitFor([] { return shownDischargeDialog() != nullptr; }, Timeout)) {
        *error = QStringLiteral("no discharge dialog after HV Off");
        return false;
    }
    return true;
}

QImage grabDischarge(SceneContext& context)
{
    QRect where;
    return composeDialog(context.shown(), shownDischargeDialog(), &where);
}

QString checkDischarge(const QImage& picture, SceneContext&)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    QWidget* dialog = shownDischargeDialog();
    if (!dialog)
        return QStringLiteral("the discharge dialog is not shown");
    if (dialog->windowTitle() != QLatin1String("Discharge HV system"))
        return QStringLiteral("the dialog is titled \"%1\"").arg(dialog->windowTitle());
    const Qt::WindowFlags flags = dialog->windowFlags();
    if (!(flags & Qt::WindowStaysOnTopHint) || (flags & Qt::WindowCloseButtonHint) ||
        (flags & Qt::WindowContextHelpButtonHint))
        return QStringLiteral("the dialog can be closed or sunk: flags 0x%1")
            .arg(int(flags), 0, 16);
    // The five rules and the request, each whole.
    int rules = 0;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        rules += QRegularExpression(QStringLiteral("^[1-5]\\. ")).match(label->text()).hasMatch();
    if (rules != 5)
        return QStringLiteral("the dialog lists %1 safety rules").arg(rules);
    fault = checkShownTextsWhole(dialog);
    if (!fault.isEmpty())
        return fault;
    // Nothing reaches the controller before the operator confirms; then it is told.
    auto* confirm = named<QAbstractButton>(dialog, "btnDischarged");
    if (!confirm || confirm->text() != QLatin1String("Confirm"))
        return QStringLiteral("the dialog offers no \"Confirm\"");
    if (pcPackets(DischargedCode) != 0)
        return QStringLiteral("the controller was told of a discharge before it was confirmed");
    QTest::mouseClick(confirm, Qt::LeftButton);
    if (!SceneContext::waitFor([] { return pcPackets(DischargedCode) == 1; }, Timeout))
        return QStringLiteral("the confirmed discharge did not reach the controller");
    return QString();
}

const bool registered =
    SceneRegistry::add({QStringLiteral("dampex-config-readlog"),
                        QStringLiteral("The damped-AC source's configuration page while the "
                                       "controller's log is read into a folder"),
                        prepareReadLog,
                        checkReadLog,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("dampex-debug-packets"),
                        QStringLiteral("The damped-AC source's debug page with the LON packets "
                                       "between the PC and the controller"),
                        preparePackets,
                        checkPackets,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("dampex-discharge-dialog"),
                        QStringLiteral("The discharge dialog over the source's control panel "
                                       "after HV Off during a damped-AC test"),
                        prepareDischarge, checkDischarge, grabDischarge});

} // namespace
