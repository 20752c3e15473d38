/*
 * Probes the plugin folder at start and later turns a plugin uuid into an export or import
 * context. initialize must run first, as it fills the info table and the two id sets that the
 * queries read. After that, prepareExport and selectImportFormat load the plugin's file again
 * through plugin(), create a session from it and pass the finished context to the exporter or
 * importer. The two stages are linked by the plugin's uuid and file path, since no plugin pointer
 * is kept.
 */
#include "exchange/dataexchangemanager.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segmentdescription.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/pluginloader.h"
#include "devices/devicemanager.h"
#include "exchange/dataexchangeplugininterface.h"
#include "exchange/dataexporter.h"
#include "exchange/dataexportsession.h"
#include "exchange/dataimporter.h"
#include "exchange/dataimportsession.h"
#include "exchange/exchangedeviceinfo.h"
#include "exchange/exportcontext.h"
#include "exchange/importcontext.h"

#include <QDebug>
#include <QDir>
#include <QLibrary>
#include <QPluginLoader>
#include <QWidget>

#include <memory>

namespace {

// Asked for on each use instead of being stored, so a new session gets the path that is configured
// at that time.
QString dataFolder()
{
    return GlobalConfiguration::instance()->dataPath();
}

} // namespace

DataExchangeManager::DataExchangeManager(QObject* parent)
    : DataExchangeManager(GlobalConfiguration::exchangePluginPath(), parent)
{}

DataExchangeManager::DataExchangeManager(const QString& pluginFolder, QObject* parent)
    : AbstractManager(2, parent)
    , m_pluginFolder(pluginFolder)
{}

bool DataExchangeManager::initialize()
{
    const QDir folder(m_pluginFolder);
    if (!folder.exists()) {
        qWarning() << "[DataExchangeManager]: "
                   << "Plugin directory" << m_pluginFolder << "does not exist.";
        return true;
    }
    // The files come in no fixed order. If two plugins report the same uuid, the one read later
    // replaces the earlier entry in m_pluginInfos.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // Only shared libraries are ever loaded; anything else in the folder is left alone.
        if (!QLibrary::isLibrary(entry.fileName()))
            continue;
        const QString path = entry.absoluteFilePath();
        PluginLoader loader(path);
        QObject* root = loader.instanceWithTranslation();
        if (!root) {
            qWarning() << "Plugin:" << path << "(" << loader.errorString() << ")";
            continue;
        }
        auto* plugin = qobject_cast<DataExchangePluginInterface*>(root);
        if (!plugin)
            continue;
        registerPlugin(plugin, path);
        const QUuid uuid = plugin->uuid();
        // Whatever the probes make dies with its parent, before the library goes.
        {
            QObject probeParent;
            if (DataExportSession* session = plugin->createExportSession(&probeParent)) {
                // Getting a session is the whole test. Deleting a QObject takes it out of its
                // parent's child list, so probeParent does not delete it a second time.
                delete session;
                m_exportPluginIds.insert(uuid);
            }
        }
        {
            QObject probeParent;
            if (DataImportSession* session = plugin->createImportSession(&probeParent)) {
                delete session;
                m_importPluginIds.insert(uuid);
            }
        }
        // From here on root and plugin must not be used, as their code may be gone. What is needed
        // later is already in m_pluginInfos and the id sets.
        loader.unload();
    }
    return true;
}

void DataExchangeManager::shutdown() {}

void DataExchangeManager::notificationAcknowledged(int) {}

void DataExchangeManager::registerPlugin(DataExchangePluginInterface* plugin, const QString& path)
{
    PluginInfo info;
    info.filePath = path;
    info.name = plugin->name();
    info.description = plugin->description();
    info.version = plugin->version();
    info.uuid = plugin->uuid();
    info.typeUuid = plugin->typeUuid();
    m_pluginInfos.insert(info.uuid, info);

    CoreContext* core = CoreContext::existingInstance();
    // Without a core or a device manager the plugin is still listed and can be loaded, but no
    // device is registered for it.
    if (DeviceManager* devices = core ? core->deviceManager() : nullptr) {
        ExchangeDeviceInfo device;
        device.pluginUuid = info.uuid;
        // createImportContext puts the same type uuid into the context's deviceUuid, which ties an
        // import to the device registered here.
        device.deviceUuid = info.typeUuid;
        device.name = info.name;
        // A plugin named "Foo" gets the serial key "FooDevice".
        device.serialKey = info.name + QStringLiteral("Device");
        device.version = info.version;
        device.description = info.description;
        devices->registerExchangeDevice(device);
    }
}

bool DataExchangeManager::pluginInfo(const QUuid& uuid, PluginInfo& out) const
{
    const auto found = m_pluginInfos.constFind(uuid);
    if (found == m_pluginInfos.constEnd())
        return false;
    out = *found;
    return true;
}

DataExchangePluginInterface* DataExchangeManager::plugin(const QUuid& uuid) const
{
    PluginInfo info;
    if (!pluginInfo(uuid, info))
        return nullptr;
    // The loader is dropped without unloading: the library stays while the interface is used.
    QPluginLoader loader(info.filePath);
    // Loads the library anew if initialize unloaded it; if it is still loaded, Qt hands back the
    // existing root object.
    QObject* root = loader.instance();
    if (!root) {
        qWarning() << "Cant load plugin" << info.name << "-" << uuid << "(" << loader.errorString()
                   << ")";
        return nullptr;
    }
    // The file may have been replaced since initialize; a root object of another kind gives null
    // here without a warning, so callers must check.
    return qobject_cast<DataExchangePluginInterface*>(root);
}

QHash<QUuid, QString> DataExchangeManager::importPlugins() const
{
    QHash<QUuid, QString> result;
    for (const QUuid& uuid : m_importPluginIds) {
        const auto found = m_pluginInfos.constFind(uuid);
        if (found != m_pluginInfos.constEnd())
            result.insert(uuid, found->name);
    }
    return result;
}

bool DataExchangeManager::prepareExport(DataExporter* exporter, QWidget* parent)
{
    DataExchangePluginInterface* exchange =
        plugin(GlobalConfiguration::defaultExchangeFormatUuid());
    // Both checks come before a context is made, so a false return leaves no session or context
    // behind.
    if (!exchange || !exporter)
        return false;
    exporter->setContext(createExportContext(exchange, parent));
    return true;
}

bool DataExchangeManager::selectImportFormat(const QUuid& uuid, DataImporter* importer,
                                             QWidget* parent)
{
    DataExchangePluginInterface* exchange = plugin(uuid);
    if (!exchange) {
        qWarning() << "[DataExchangeManager]: "
                   << "Plugin" << uuid << "could not be loaded.";
        return false;
    }
    if (!importer)
        return false;
    importer->setContext(createImportContext(exchange, parent));
    return true;
}

ExportContext* DataExchangeManager::createExportContext(DataExchangePluginInterface* plugin,
                                                        QWidget* parent)
{
    // The plugin must not be null. The session comes first because the exporter is created from
    // it; the data path is set afterwards, so the exporter cannot take this path from the session
    // while it is being created.
    DataExportSession* session = plugin->createExportSession(parent);
    // A plugin that cannot export gives no session; its exporter is then never asked for.
    DataExportInterface* exporter = session ? plugin->createExporter(session) : nullptr;
    if (session)
        session->setDataPath(dataFolder());
    return new ExportContext(session, exporter);
}

ImportContext* DataExchangeManager::createImportContext(DataExchangePluginInterface* plugin,
                                                        QWidget* parent)
{
    // The unique_ptr frees the context if a later step throws; release() then hands it to the
    // caller.
    auto context = std::make_unique<ImportContext>();
    context->deviceUuid = plugin->typeUuid();
    context->pluginName = plugin->name();
    DataImportSession* session = plugin->createImportSession(parent);
    context->session = session;
    // A plugin that cannot import gives no session; nothing is then asked of it.
    if (!session)
        return context.release();

    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    // The session learns the program's own cables, stations and descriptions before the readers
    // are created from it, so they are in place from the readers' start. Without a cable manager
    // the readers are still created, on a session that was told of none.
    if (cables) {
        const QList<SegmentDescription*> descriptions = cables->segmentDescriptions();
        QStringList names;
        for (const SegmentDescription* description : descriptions)
            names.append(description->name());
        session->setKnownSegmentDescriptionNames(names);
        for (const Cable* cable : cables->cables()) {
            session->addKnownCable(cable->cableNumber(), cable->location(), cable->carrier(),
                                   cable->id());
            // Stations are not deduplicated: two cables that meet at one station give two calls
            // with the same id.
            for (const Station* station : {cable->stationA(), cable->stationB()}) {
                if (station)
                    session->addKnownStation(station->name(), station->description(),
                                             station->id());
            }
        }
        for (const SegmentDescription* description : descriptions) {
            session->addKnownSegmentDescription(description->name(), description->velocity(),
                                                description->entity().insulationId(),
                                                description->id());
        }
    }
    context->cableReader = plugin->createCableReader(session);
    context->taskReader = plugin->createTaskReader(session);
    session->setDataPath(dataFolder());
    return context.release();
}
