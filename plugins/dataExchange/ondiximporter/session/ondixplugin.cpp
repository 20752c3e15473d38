/*
 * Describes the plugin to its host and builds the parts of an import, the session first and then
 * the readers that work on it.
 */
#include "session/ondixplugin.h"

#include "session/ondixcablereader.h"
#include "session/ondixsession.h"
#include "session/ondixtaskreader.h"

namespace OndixImporter {

OndixPlugin::OndixPlugin(QObject* parent)
    : QObject(parent)
{}

QString OndixPlugin::name()
{
    return tr("ONDIX Import");
}

QString OndixPlugin::description()
{
    return tr("Import ONDIX cable and measurement data");
}

QString OndixPlugin::version()
{
    return QStringLiteral("2.0.2");
}

QUuid OndixPlugin::uuid()
{
    return QUuid(QStringLiteral("5e21b216-499a-4f19-a174-8bb0d18d425a"));
}

QUuid OndixPlugin::typeUuid()
{
    return QUuid(QStringLiteral("c26f2449-b817-4925-bE98-53577e53559c"));
}

CableReaderInterface* OndixPlugin::createCableReader(DataImportSession* session)
{
    // The session becomes the reader's QObject parent and deletes it along with itself. The reader
    // casts that parent to OndixSession, so a session of another class gives a reader that loads
    // nothing.
    return new OndixCableReader(session);
}

TaskReaderInterface* OndixPlugin::createTaskReader(DataImportSession* session)
{
    return new OndixTaskReader(session);
}

DataExportInterface* OndixPlugin::createExporter(DataExportSession*)
{
    // No exporter exists, so callers must expect null here and from createExportSession().
    return nullptr;
}

DataImportSession* OndixPlugin::createImportSession(QObject* parent)
{
    return new OndixSession(parent);
}

DataExportSession* OndixPlugin::createExportSession(QObject*)
{
    return nullptr;
}

} // namespace OndixImporter
