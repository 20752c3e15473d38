/*
 * Adapts an import session to the task reader interface. Requests for data go to the session,
 * while the task comes from the node its start mask parser holds, which load() has to fill first.
 * Without a usable session the reads answer with false, an empty list, a null pointer or an
 * invalid QVariant.
 */
#include "session/ondixtaskreader.h"

#include "devices/interface/channeldata.h"
#include "exchange/measurementnode.h"
#include "exchange/tasknode.h"
#include "model/ondixmeasuremententry.h"
#include "parsers/startmaskparser.h"
#include "session/ondixsession.h"

#include <QDebug>

namespace OndixImporter {

OndixTaskReader::OndixTaskReader(DataImportSession* session)
    : QObject(session)
    , m_session(qobject_cast<OndixSession*>(session))
{
    // The cast gives null for a null pointer as well as for a session of another kind; the methods
    // below test for it.
    if (!m_session)
        qDebug().noquote() << "[OndixTaskReader]: Session is 0";
}

bool OndixTaskReader::load()
{
    return m_session && m_session->loadFolder();
}

QList<QUuid> OndixTaskReader::takeTasks()
{
    const QSharedPointer<TaskNode> task =
        m_session ? m_session->startMaskParser()->taskNode() : QSharedPointer<TaskNode>();
    if (!task || task->childrenOfType<MeasurementNode>(false).isEmpty())
        return {};
    // The id is not kept: takeTask() ignores the id it gets, since there is one task to hand out.
    return {QUuid::createUuid()};
}

QSharedPointer<TaskNode> OndixTaskReader::takeTask(const QUuid&)
{
    return m_session ? m_session->startMaskParser()->taskNode() : QSharedPointer<TaskNode>();
}

QVariant OndixTaskReader::parameterData(int queryId, int parameterId)
{
    const OndixMeasurementEntry* entry = m_session ? m_session->measurementEntry(queryId) : nullptr;
    return entry ? entry->parameterValue(parameterId) : QVariant();
}

bool OndixTaskReader::requestMeasurementData(int queryId)
{
    return m_session && m_session->requestMeasurementData(queryId);
}

bool OndixTaskReader::takeChannelData(int queryId, int token, ChannelData* data)
{
    // The target is tested before it is dereferenced, so a null one fails without the session
    // being asked.
    return m_session && data && m_session->takeChannelData(queryId, token, *data);
}

bool OndixTaskReader::copyMeasurementData(int)
{
    return false;
}

QSharedPointer<MeasurementNode> OndixTaskReader::measurementInfo(int queryId)
{
    // The node the task node holds: the program reads why a load failed from it.
    const OndixMeasurementEntry* entry = m_session ? m_session->measurementEntry(queryId) : nullptr;
    return entry ? entry->measurementNode() : QSharedPointer<MeasurementNode>();
}

QVector<QUuid> OndixTaskReader::copyReports(const QVector<QUuid>& reportIds)
{
    return reportIds;
}

} // namespace OndixImporter
