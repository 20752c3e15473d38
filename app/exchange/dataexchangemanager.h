#pragma once

#include "core/abstractmanager.h"
#include "exchange/plugininfo.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

class DataExchangePluginInterface;
class DataExporter;
class DataImporter;
class ExportContext;
class QWidget;
struct ImportContext;

// Finds the data-exchange plugins next to the program, registers each with its import device
// and hands the wizards the sessions, readers and exporter of a chosen plugin. It holds no
// plugin object: every use loads the plugin again from its file.
class DataExchangeManager : public AbstractManager
{
    Q_OBJECT
public:
    // The program's plugin folder.
    explicit DataExchangeManager(QObject* parent = nullptr);
    // Another folder is for the tests only.
    DataExchangeManager(const QString& pluginFolder, QObject* parent);

    // Always true: a missing folder only means no formats.
    bool initialize() override;
    void shutdown() override;
    void notificationAcknowledged(int token) override;

    // False, with out untouched, for an unknown uuid.
    bool pluginInfo(const QUuid& uuid, PluginInfo& out) const;
    // The plugin loaded again from its file; null for an unknown uuid or a file that no longer
    // loads. The library stays loaded while the interface is in use.
    DataExchangePluginInterface* plugin(const QUuid& uuid) const;
    // The name of every plugin that can import, by its uuid.
    QHash<QUuid, QString> importPlugins() const;

    // Whether a registered data-exchange plugin offers that direction; false without plugins.
    bool hasImportFormats() const { return !m_importPluginIds.isEmpty(); }
    bool hasExportFormats() const { return !m_exportPluginIds.isEmpty(); }

    // Installs a context of the program's own format in the exporter; false without that plugin.
    bool prepareExport(DataExporter* exporter, QWidget* parent);
    // Installs a context of the chosen format in the importer; false, keeping the importer's
    // context, when the plugin cannot be loaded.
    bool selectImportFormat(const QUuid& uuid, DataImporter* importer, QWidget* parent);
    // New contexts owned by the caller; their members are null where the plugin gives nothing.
    ExportContext* createExportContext(DataExchangePluginInterface* plugin, QWidget* parent);
    ImportContext* createImportContext(DataExchangePluginInterface* plugin, QWidget* parent);

    const QString& pluginFolder() const { return m_pluginFolder; }

private:
    void registerPlugin(DataExchangePluginInterface* plugin, const QString& path);

    const QString m_pluginFolder;
    QHash<QUuid, PluginInfo> m_pluginInfos;
    // The plugins that answered the import or export probe.
    QSet<QUuid> m_importPluginIds;
    QSet<QUuid> m_exportPluginIds;
};
