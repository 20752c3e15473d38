/*
 * Passes the session's start-mask cable on to the importing program: load() has the session's
 * parser read the file, and takeCable() returns the node that parse left there.
 */
#include "session/ondixcablereader.h"

#include "exchange/cablenode.h"
#include "parsers/startmaskparser.h"
#include "session/ondixsession.h"

#include <QDebug>

namespace OndixImporter {

OndixCableReader::OndixCableReader(QObject* parent)
    : QObject(parent)
    , m_session(qobject_cast<OndixSession*>(parent))
{
    if (!m_session)
        qDebug().noquote() << "[OndixCableReader]: Session is 0";
}

bool OndixCableReader::load()
{
    return m_session && m_session->startMaskParser()->parse();
}

QList<QUuid> OndixCableReader::takeCables()
{
    // No id is kept for later checks, as takeCable() ignores the one it is given.
    return {QUuid::createUuid()};
}

bool OndixCableReader::hasCable(const QUuid& id)
{
    if (m_session)
        m_session->requestCable(id);
    return true;
}

QSharedPointer<CableNode> OndixCableReader::takeCable(const QUuid&)
{
    return m_session ? m_session->startMaskParser()->cableNode() : QSharedPointer<CableNode>();
}

} // namespace OndixImporter
