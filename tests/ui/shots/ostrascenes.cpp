// The Ostra and Mivex source (plugin brantelostra) against the source peer behind the LON
// interface peer: its configuration page, which no screen hosts yet, on a stage: the page of a
// device made by the program's device manager, connected to the peers, checked for what the
// operator must see there.

#include "scenes.h"

#include "guitestenvironment.h"
#include "peerprocess.h"

#include "common/lon/lonsocket.h"
#include "core/corecontext.h"
#include "devices/devicemanager.h"
#include "devices/interface/abstractdevice.h"
#include "devices/manageddevice.h"
#include "devices/measurementmanager.h"
#include "devices/operationmode.h"
#include "ui/kit/basesidebarwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/measurement/measuring.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

// The LON stack's port seam: the interface peer listens on a port of its own choosing.
class LonSocketProbe
{
public:
    static void setPort(LonSocket& socket, quint16 port) { socket.m_portOverride = port; }
};

namespace {

constexpr int Timeout = 20000;
// The LON start-up of the interface takes its time on a busy machine.
constexpr int ConnectTimeout = 90000;
const QUuid OstraPlugin(QStringLiteral("C24B2735-97CA-4F5D-99AA-B74CF6C4879C"));
const QString SourceName = QStringLiteral("Ostra West");
const QString HvOffKeys = QStringLiteral("Ctrl+H");

PeerProcess* sourcePeer = nullptr;

template <typename T> T* named(QWidget* parent, const char* name)
{
    return parent ? parent->findChild<T*>(QLatin1String(name)) : nullptr;
}

// A managed Ostra source of the program at a new source peer, with the HV-off shortcut in its
// settings; not yet opened.
ManagedDevice* makeSource(SceneContext& context, QString* error)
{
    sourcePeer = nullptr;
    if (GuiTest::programPluginFile(QStringLiteral("brantelostra")).isEmpty()) {
        *error = QStringLiteral("the brantelostra plugin is not built");
        return nullptr;
    }
    auto peer = std::make_shared<PeerProcess>(
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/brantelostra/brantelostra_peer.py"),
        QJsonObject{{QStringLiteral("framing"), QStringLiteral("rni")},
                    {QStringLiteral("keepalive_ms"), 500},
                    {QStringLiteral("source"), QJsonObject{{QStringLiteral("step_ms"), 50}}}},
        300);
    if (!peer->start()) {
        *error = QStringLiteral("the source peer did not start");
        return nullptr;
    }
    context.keep(peer);
    sourcePeer = peer.get();
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    const ManagedDeviceUuid uuid(QUuid::createUuid());
    devices->saveDeviceSettings(
        uuid, {{QStringLiteral("LonConnectionString"), QStringLiteral("127.0.0.1")},
               {QStringLiteral("LonInterface"), 3},
               {QStringLiteral("ShortcutHvOff"), HvOffKeys}});
    devices->createManagedDevice(OstraPlugin, uuid, SourceName);
    devices->refreshManagedDeviceSettings();
    ManagedDevice* source = devices->managedDevice(uuid);
    if (!source)
        *error = QStringLiteral("the brantelostra plugin made no device");
    return source;
}

// Opens the source at the peer: the handler's LON socket, made in the device's worker thread at
// the first open, goes to the peer's port, and the device manager opens it again until it
// connects.
bool openSource(ManagedDevice* source, QString* error)
{
    source->setOnlineInterval(1000);
    source->open();
    QObject* handler = nullptr;
    QMetaObject::invokeMethod(source->deviceObject(), "protocolHandlerObject", Qt::DirectConnection,
                              Q_RETURN_ARG(QObject*, handler));
    LonSocket* socket = nullptr;
    if (!handler ||
        !SceneContext::waitFor(
            [&] { return (socket = handler->findChild<LonSocket*>()) != nullptr; }, Timeout)) {
        *error = QStringLiteral("the source has no LON socket");
        return false;
    }
    LonSocketProbe::setPort(*socket, sourcePeer->port());
    if (!SceneContext::waitFor([source] { return source->testState(ManagedDevice::Opened); },
                               ConnectTimeout)) {
        *error = QStringLiteral("the source did not open at the peer");
        return false;
    }
    return true;
}

// --- the configuration and debug pages on a stage --------------------------------------------

QWidget* stagedPage = nullptr;

QWidget* pageOnStage(SceneContext& context, ManagedDevice* source, int kind, const char* name)
{
    QWidget* stage = context.newStage();
    auto* stageLayout = new QVBoxLayout(stage);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    // The debug page is taller than the screen at larger fonts: it scrolls, as it does where a
    // dialog of the program hosts it.
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stageLayout->addWidget(area);
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    source->createWidget(kind, layout);
    area->setWidget(holder);
    QWidget* page = named<QWidget>(stage, name);
    if (page && kind == 1)
        layout->setAlignment(page, Qt::AlignTop | Qt::AlignLeft);
    stage->show();
    return QTest::qWaitForWindowExposed(stage) ? page : nullptr;
}

bool prepareConfiguration(SceneContext& context, QString* error)
{
    ManagedDevice* source = makeSource(context, error);
    if (!source || !openSource(source, error))
        return false;
    stagedPage = pageOnStage(context, source, 1, "ConfigWidget");
    if (!stagedPage) {
        *error = QStringLiteral("no configuration page");
        return false;
    }
    return true;
}

QString checkConfiguration(const QImage& picture, SceneContext&)
{
    QString fault = commonPictureCheck(picture);
    if (!fault.isEmpty())
        return fault;
    auto* address = named<QLineEdit>(stagedPage, "connectionStringLineEdit");
    auto* module = named<QComboBox>(stagedPage, "interfaceComboBox");
    if (!address || !address->isVisible() ||
        address->text().remove(QLatin1Char(' ')) != QLatin1String("127.0.0.1"))
        return QStringLiteral("the address reads \"%1\"")
            .arg(address ? address->text() : QString());
    if (address->width() < address->fontMetrics().horizontalAdvance(address->displayText()))
        return QStringLiteral("the address \"%1\" is cut off").arg(address->displayText());
    if (!module || module->currentText() != QLatin1String("Remote RNI"))
        return QStringLiteral("the module reads \"%1\"")
            .arg(module ? module->currentText() : QString());
    if (module->width() < module->sizeHint().width())
        return QStringLiteral("the module \"%1\" is cut off").arg(module->currentText());
    return checkShownTextsWhole(stagedPage);
}

const bool registered =
    SceneRegistry::add({QStringLiteral("ostra-configuration-page"),
                        QStringLiteral("The Ostra source's configuration page: the LON "
                                       "interface's address and type"),
                        prepareConfiguration,
                        checkConfiguration,
                        {}});

} // namespace
