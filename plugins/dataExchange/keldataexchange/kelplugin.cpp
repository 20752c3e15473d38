/*
 * Gives the format its names and fixed ids and acts as its factory. A session is created first and
 * then handed back to obtain the readers or the exporter, which are built around that same
 * session.
 */
#include "kelplugin.h"

#include "kelcablereader.h"
#include "kelexporter.h"
#include "kelexportsession.h"
#include "kelimportsession.h"
#include "keltaskreader.h"

KelPlugin::KelPlugin(QObject* parent)
    : QObject(parent)
{}

QString KelPlugin::name()
{
    return tr("Corvane Data");
}

QString KelPlugin::description()
{
    return tr("Corvane Data");
}

QString KelPlugin::version()
{
    return QStringLiteral("2.0.0");
}

QUuid KelPlugin::uuid()
{
    return QUuid(QStringLiteral("84628b58-794d-4499-b459-2175acdb274c"));
}

QUuid KelPlugin::typeUuid()
{
    return QUuid(QStringLiteral("886d0c26-5762-487f-86bf-361d337fe59d"));
}

CableReaderInterface* KelPlugin::createCableReader(DataImportSession* session)
{
    // The cast also yields null for a null session, so no reader is made then either.
    auto* own = qobject_cast<KelImportSession*>(session);
    return own ? new KelCableReader(own) : nullptr;
}

TaskReaderInterface* KelPlugin::createTaskReader(DataImportSession* session)
{
    auto* own = qobject_cast<KelImportSession*>(session);
    // The reader makes itself a child of the session, so it is deleted with the session at the
    // latest.
    return own ? new KelTaskReader(own) : nullptr;
}

DataExportInterface* KelPlugin::createExporter(DataExportSession* session)
{
    auto* own = qobject_cast<KelExportSession*>(session);
    return own ? new KelExporter(own) : nullptr;
}

DataImportSession* KelPlugin::createImportSession(QObject* parent)
{
    return new KelImportSession(parent);
}

DataExportSession* KelPlugin::createExportSession(QObject* parent)
{
    return new KelExportSession(parent);
}
