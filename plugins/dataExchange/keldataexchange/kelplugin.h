#pragma once

#include "exchange/dataexchangeplugininterface.h"

#include <QObject>

// The plugin's interface once more under its plain name, so that a meta-cast for the name the
// metadata carries gives the same part.
class KelPluginInterface : public DataExchangePluginInterface
{
protected:
    ~KelPluginInterface() = default;
};
Q_DECLARE_INTERFACE(KelPluginInterface, "DataExchangePluginInterface")

// The root object of the program's own data-exchange format: it names the format and makes its
// sessions, readers and exporter.
class KelPlugin : public QObject, public KelPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "DataExchangePluginInterface" FILE "keldataexchange.json")
    Q_INTERFACES(DataExchangePluginInterface KelPluginInterface)
public:
    explicit KelPlugin(QObject* parent = nullptr);

    QString name() override;
    QString description() override;
    QString version() override;
    QUuid uuid() override;
    QUuid typeUuid() override;
    // Null for a session that is none of this plugin's own.
    CableReaderInterface* createCableReader(DataImportSession* session) override;
    TaskReaderInterface* createTaskReader(DataImportSession* session) override;
    DataExportInterface* createExporter(DataExportSession* session) override;
    DataImportSession* createImportSession(QObject* parent) override;
    DataExportSession* createExportSession(QObject* parent) override;
};
