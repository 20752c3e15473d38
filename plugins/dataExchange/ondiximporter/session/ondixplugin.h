#pragma once

#include "exchange/dataexchangeplugininterface.h"

#include <QObject>

namespace OndixImporter {

// The plugin's interface once more under the plain name its metadata carries, so that a
// meta-cast for that name gives the same part.
class OndixPluginInterface : public DataExchangePluginInterface
{
protected:
    ~OndixPluginInterface() = default;
};

} // namespace OndixImporter

Q_DECLARE_INTERFACE(OndixImporter::OndixPluginInterface, "DataExchangePluginInterface")

namespace OndixImporter {

// Imports the cable, task and measurements of an oscillating-wave test folder; exports nothing.
class OndixPlugin : public QObject, public OndixPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "DataExchangePluginInterface")
    Q_INTERFACES(DataExchangePluginInterface OndixImporter::OndixPluginInterface)
public:
    explicit OndixPlugin(QObject* parent = nullptr);

    QString name() override;
    QString description() override;
    QString version() override;
    QUuid uuid() override;
    QUuid typeUuid() override;
    CableReaderInterface* createCableReader(DataImportSession* session) override;
    TaskReaderInterface* createTaskReader(DataImportSession* session) override;
    DataExportInterface* createExporter(DataExportSession* session) override;
    DataImportSession* createImportSession(QObject* parent) override;
    DataExportSession* createExportSession(QObject* parent) override;
};

} // namespace OndixImporter
