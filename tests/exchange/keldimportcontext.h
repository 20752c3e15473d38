#pragma once

// The context the import wizard makes for a program-format document: the plugin's session,
// owned by the wizard, with its cable and task readers, reading the document into a data folder.

#include "kelcablereader.h"
#include "kelimportsession.h"
#include "keltaskreader.h"

#include "exchange/importcontext.h"

#include <QObject>
#include <QString>

namespace KeldImport {

inline ImportContext* makeContext(QObject* wizard, const QString& dataPath, const QString& document)
{
    auto* session = new KelImportSession(wizard);
    auto* context = new ImportContext;
    context->pluginName = QStringLiteral("keldataexchange");
    context->session = session;
    context->cableReader = new KelCableReader(session);
    context->taskReader = new KelTaskReader(session);
    session->setDataPath(dataPath);
    session->setSourcePath(document);
    return context;
}

} // namespace KeldImport
