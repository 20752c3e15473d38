#pragma once

#include <QString>
#include <QUuid>
#include <QtPlugin>

class CableReaderInterface;
class DataExportInterface;
class DataExportSession;
class DataImportSession;
class QObject;
class TaskReaderInterface;

// The root object of a data-exchange plugin. The program and the plugins are built apart and
// call each other through this table, so the operations keep their order.
class DataExchangePluginInterface
{
public:
    // Translated, shown in the wizards' format list.
    virtual QString name() = 0;
    virtual QString description() = 0;
    virtual QString version() = 0;
    // The plugin and its format.
    virtual QUuid uuid() = 0;
    // The managed device under which data imported through the plugin is recorded.
    virtual QUuid typeUuid() = 0;
    // Readers and exporters belong to the session they are made for; null when the session is
    // none of the plugin's own or the plugin cannot do it.
    virtual CableReaderInterface* createCableReader(DataImportSession* session) = 0;
    virtual TaskReaderInterface* createTaskReader(DataImportSession* session) = 0;
    virtual DataExportInterface* createExporter(DataExportSession* session) = 0;
    // Sessions belong to the parent; null when the plugin cannot import or export.
    virtual DataImportSession* createImportSession(QObject* parent) = 0;
    virtual DataExportSession* createExportSession(QObject* parent) = 0;

protected:
    // Nobody deletes a plugin through this part.
    ~DataExchangePluginInterface() = default;
};

Q_DECLARE_INTERFACE(DataExchangePluginInterface, "dunmortal.DataExchangePluginInterface/2.4")
