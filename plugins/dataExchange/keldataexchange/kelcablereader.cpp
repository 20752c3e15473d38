/*
 * Fills the session's exchange tree from the source file and answers cable queries from that same
 * tree. load has to succeed before takeCables, hasCable and takeCable can find what the file
 * holds, since the reader keeps no cables of its own and asks the session for its node on each
 * call. Without a session or node the queries give an empty list, false or null.
 */
#include "kelcablereader.h"

#include "kelimportsession.h"

#include "exchange/cablenode.h"
#include "exchange/dataexchangenode.h"

#include <QDebug>
#include <QFileInfo>

namespace {

const char* const Tag = "[KelCableReader]: ";

} // namespace

KelCableReader::KelCableReader(KelImportSession* session)
    : QObject(session)
    , m_session(session)
{
    if (session)
        connect(session, &KelImportSession::cancelRequested, this,
                &KelCableReader::onCancelRequested);
}

bool KelCableReader::load()
{
    if (!m_session) {
        qDebug() << Tag << "No session set!";
        return false;
    }
    m_session->prepareRead();
    const QSharedPointer<DataExchangeNode> node = m_session->exchangeNode();
    if (!node) {
        qDebug() << Tag << "No data exchange node found";
        return false;
    }
    const QString path = m_session->sourcePath();
    if (!QFileInfo::exists(path)) {
        qDebug() << Tag << "Source file does not exists: " << path;
        return false;
    }
    // The serializer fills the session's tree in place, so the later queries see the result
    // without a copy being handed back.
    return m_session->serializer().read(path, *node, 0);
}

QList<QUuid> KelCableReader::takeCables()
{
    const QSharedPointer<DataExchangeNode> node = m_session ? m_session->exchangeNode() : nullptr;
    return node ? node->cableIds() : QList<QUuid>();
}

bool KelCableReader::hasCable(const QUuid& id)
{
    if (!m_session || !takeCables().contains(id))
        return false;
    // A hit is announced through the session's signal before true is returned; an unknown id emits
    // nothing.
    emit m_session->cableDataAvailable(id);
    return true;
}

QSharedPointer<CableNode> KelCableReader::takeCable(const QUuid& id)
{
    const QSharedPointer<DataExchangeNode> node = m_session ? m_session->exchangeNode() : nullptr;
    return node ? node->cable(id) : nullptr;
}

void KelCableReader::onCancelRequested() {}
