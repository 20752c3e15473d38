// The test van's pages (plugin verrunjson) against the van peer, on stages: the configuration page
// of a connected van and the debug page after a test, its controls and its JSON traffic. Each
// picture is checked for what the operator must see there.

#include "scenes.h"

#include "guitestenvironment.h"
#include "peerprocess.h"

#include "core/corecontext.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurementmanager.h"
#include "devices/operationmodeinfo.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

namespace {

constexpr int Timeout = 20000;
const QUuid VerrunPlugin(QStringLiteral("1B80B739-D69C-4BF3-ADB3-6F381470552F"));
const QString VanName = QStringLiteral("Test van");

QJsonObject vanScenario()
{
    return {{QStringLiteral("transport"), QStringLiteral("raw")},
            {QStringLiteral("serial"), QStringLiteral("VR-3-0042")},
            {QStringLiteral("step_ms"), 50},
            {QStringLiteral("measuring_ms"), 100},
            {QStringLiteral("state"),
             QJsonObject{{"HvDevice", "Wavora"}, {"Mode", "Sinus"}, {"State", "ReadyForStart"}}}};
}

ManagedDevice* makeVan(SceneContext& context, QString* error, PeerProcess** peerOut = nullptr)
{
    if (GuiTest::programPluginFile(QStringLiteral("verrunjson")).isEmpty()) {
        *error = QStringLiteral("the verrunjson plugin is not built");
        return nullptr;
    }
    auto peer = std::make_shared<PeerProcess>(
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/vanpeer.py"), vanScenario(), 300);
    if (!peer->start()) {
        *error = QStringLiteral("the van peer did not start");
        return nullptr;
    }
    context.keep(peer);
    if (peerOut)
        *peerOut = peer.get();
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    const ManagedDeviceUuid uuid(QUuid::createUuid());
    devices->saveDeviceSettings(uuid,
                                {{QStringLiteral("ConnectionString"), "raw:" + peer->address()}});
    devices->createManagedDevice(VerrunPlugin, uuid, VanName);
    devices->refreshManagedDeviceSettings();
    ManagedDevice* van = devices->managedDevice(uuid);
    if (!van)
        *error = QStringLiteral("the verrunjson plugin made no device");
    return van;
}

// --- the pages on stages ---------------------------------------------------------------------

QWidget* pageOnStage(SceneContext& context, ManagedDevice* van, int type, bool top)
{
    QWidget* stage = context.newStage();
    auto* layout = new QHBoxLayout(stage);
    layout->setContentsMargins(0, 0, 0, 0);
    van->createWidget(type, layout);
    if (top && layout->count() > 0)
        layout->setAlignment(layout->itemAt(0)->widget(), Qt::AlignTop | Qt::AlignLeft);
    stage->show();
    if (!QTest::qWaitForWindowExposed(stage) || layout->count() == 0)
        return nullptr;
    return layout->itemAt(0)->widget();
}

QWidget* configurationPage = nullptr;
QWidget* debugPage = nullptr;

bool prepareConfiguration(SceneContext& context, QString* error)
{
    ManagedDevice* van = makeVan(context, error);
    if (!van)
        return false;
    van->open();
    if (!SceneContext::waitFor([van] { return van->serialNumber() == QLatin1String("VR-3-0042"); },
                               Timeout)) {
        *error = QStringLiteral("the van did not report its serial number");
        return false;
    }
    configurationPage = pageOnStage(context, van, 1, true);
    if (!configurationPage)
        *error = QStringLiteral("no configuration page");
    return configurationPage;
}

QString checkConfiguration(const QImage& picture, SceneContext&)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    auto* state = configurationPage->findChild<QLabel*>(QStringLiteral("connectionStateLabel"));
    auto* serial = configurationPage->findChild<QLabel*>(QStringLiteral("serialNumber"));
    if (!state || state->text() != QLatin1String("connected"))
        return QStringLiteral("the page shows \"%1\"").arg(state ? state->text() : QString());
    if (!serial || serial->text() != QLatin1String("VR-3-0042"))
        return QStringLiteral("the serial number reads \"%1\"")
            .arg(serial ? serial->text() : QString());
    return checkShownTextsWhole(configurationPage);
}

bool prepareDebug(SceneContext& context, QString* error, bool jsonTab)
{
    PeerProcess* peer = nullptr;
    ManagedDevice* van = makeVan(context, error, &peer);
    if (!van)
        return false;
    debugPage = pageOnStage(context, van, 8, false);
    if (!debugPage) {
        *error = QStringLiteral("no debug page");
        return false;
    }
    van->open();
    if (!SceneContext::waitFor([van] { return van->testState(ManagedDevice::Opened); }, Timeout)) {
        *error = QStringLiteral("the van did not open");
        return false;
    }
    // A short sine test: the page fills with states, measured values and traffic.
    CoreContext::instance()->measurementManager()->setOperationMode(OperationModeSinus);
    peer->control(QStringLiteral(
        R"(send {"ModeInfo":{"HvDevice":"Wavora","Mode":"Sinus","TimeControlled":false,"Voltage":{"Min":1000,"Max":36000,"Stepsize":1}}})"));
    SceneContext::waitFor([] { return false; }, 500);
    auto* voltage = debugPage->findChild<QLabel*>(QStringLiteral("voltageLabel"));
    auto* prepare = debugPage->findChild<QAbstractButton*>(QStringLiteral("preparePushButton"));
    auto* target = debugPage->findChild<QLineEdit*>(QStringLiteral("targetVoltageLineEdit"));
    if (!voltage || !prepare || !target) {
        *error = QStringLiteral("the debug page lacks its controls");
        return false;
    }
    auto* modes = debugPage->findChild<QComboBox*>(QStringLiteral("operationModeComboBox"));
    if (!modes || !SceneContext::waitFor([modes] { return modes->count() > 0; }, Timeout)) {
        *error = QStringLiteral("the debug page lists no mode");
        return false;
    }
    for (int i = 0; i < modes->count(); ++i) {
        const OperationModeInfo mode = modes->itemData(i).value<OperationModeInfo>();
        if (mode.operationMode() == OperationModeSinus && mode.deviceModeName() == "Wavora")
            modes->setCurrentIndex(i);
    }
    target->setText(QStringLiteral("12"));
    QTest::mouseClick(prepare, Qt::LeftButton);
    if (!SceneContext::waitFor([voltage] { return voltage->text().endsWith(QLatin1String("[V]")); },
                               Timeout)) {
        QStringList docs;
        for (const QJsonObject& line : peer->records()) {
            if (line.contains(QStringLiteral("doc")))
                docs << QString::fromUtf8(
                    QJsonDocument(line.value("doc").toObject()).toJson(QJsonDocument::Compact));
        }
        *error = QStringLiteral("no measured voltage on the page (mode %1; the van received %2)")
                     .arg(modes->currentText(), docs.join(QLatin1Char(' ')).right(600));
        return false;
    }
    QTest::mouseClick(debugPage->findChild<QAbstractButton*>(QStringLiteral("dischargePushButton")),
                      Qt::LeftButton);
    SceneContext::waitFor([] { return false; }, 800);
    if (jsonTab)
        debugPage->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    SceneContext::waitFor([] { return false; }, 200);
    return true;
}

QString checkDebug(const QImage& picture, SceneContext&)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    for (const char* name : {"voltageRangeLabel", "voltageLabel", "versionLabel", "lblVerrunState",
                             "lblWrappedState"}) {
        auto* label = debugPage->findChild<QLabel*>(QLatin1String(name));
        if (!label || label->text().isEmpty())
            return QStringLiteral("%1 is empty").arg(QLatin1String(name));
    }
    auto* states = debugPage->findChild<QPlainTextEdit*>(QStringLiteral("statesLogPlainTextEdit"));
    if (!states ||
        !states->toPlainText().contains(QLatin1String("Vr state HvDeviceHvSourceActive")))
        return QStringLiteral("the States log does not show the van at high voltage");
    return checkShownTextsWhole(debugPage);
}

QString checkDebugJson(const QImage& picture, SceneContext&)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    for (const char* name : {"textFromServer", "textToServer", "textJsonCurrent"}) {
        auto* text = debugPage->findChild<QPlainTextEdit*>(QLatin1String(name));
        if (!text || text->toPlainText().isEmpty())
            return QStringLiteral("%1 is empty").arg(QLatin1String(name));
    }
    return checkShownTextsWhole(debugPage);
}

const bool registered =
    SceneRegistry::add({QStringLiteral("van-configuration-page"),
                        QStringLiteral("The configuration page of a connected test van with its "
                                       "serial number"),
                        prepareConfiguration,
                        checkConfiguration,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("van-debug-page"),
                        QStringLiteral("The test van's debug page after a test: modes, ranges, "
                                       "states and logs"),
                        [](SceneContext& c, QString* e) { return prepareDebug(c, e, false); },
                        checkDebug,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("van-debug-json"),
                        QStringLiteral("The test van's debug page after a test: the JSON "
                                       "traffic with the van"),
                        [](SceneContext& c, QString* e) { return prepareDebug(c, e, true); },
                        checkDebugJson,
                        {}});

} // namespace
