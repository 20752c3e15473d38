/*
 * Carries out single requests through the CNm link, each one waiting for its outcome before the
 * next is sent. The request helpers queue an order and leave the waiting, the copying of the
 * response and the freeing of the order to completeRequest. On top of them, one procedure brings
 * the network interface into the configured state with the requested domain address, and another
 * finds nodes by letting them answer a query and silencing each one found. Both report their
 * outcome through okResult or failedResult, and data from a response may be used only after its
 * request returned true.
 */
#include "common/lon/cnmuser.h"

#include "common/lon/cnm.h"
#include "qxtlogger.h"

#include <QTextStream>

#include <algorithm>
#include <cstring>

namespace {

const QString logTag = QStringLiteral("LON");

QString neuronIdText(const quint8* id)
{
    return QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", id[0], id[1], id[2], id[3], id[4],
                             id[5]);
}

} // namespace

void LonMsg::updateDomainData(quint8 subnet, quint8 node, quint8 data[16])
{
    // Byte 0 stays 0 as the domain index, so the address sits one byte later here than in a Query
    // Domain response. For subnet 1, node 5 this writes data[7] = 1 and data[8] = 0x85; the node
    // number keeps its low 7 bits.
    std::memset(data, 0, 16);
    data[7] = subnet;
    data[8] = quint8(0x80 | (node & 0x7F));
}

CNmUser::CNmUser(CNm* nm)
    : m_nm(nm)
{}

CNmUser::~CNmUser()
{
    // The derived destructors call stop() as well, because run() uses their members, which are
    // already gone when this destructor starts.
    stop();
}

bool CNmUser::requestBroadcast(quint8 code, quint8 dataLength, const quint8* data,
                               quint8 serviceType, ExplicitMsg& response)
{
    const qint32 handle = m_nm->snd_mgnt_cmd_bc(code, dataLength, data, serviceType);
    // Passing this as the waiter lets a stop request to this procedure end the wait, not only an
    // answer or the order's timeout.
    return m_nm->completeRequest(handle, &response, this);
}

bool CNmUser::requestNid(quint8 code, quint8 subnet, const quint8* neuronId, quint8 dataLength,
                         const quint8* data, quint8 serviceType, ExplicitMsg& response)
{
    const qint32 handle =
        m_nm->snd_mgnt_cmd_nid(code, subnet, neuronId, dataLength, data, serviceType);
    return m_nm->completeRequest(handle, &response, this);
}

bool CNmUser::requestLocal(quint8 code, quint8 dataLength, const quint8* data,
                           ExplicitMsg& response)
{
    const qint32 handle = m_nm->snd_mgnt_cmd_to_me(code, dataLength, data, LonMsg::serviceRequest);
    return m_nm->completeRequest(handle, &response, this);
}

CCard::CCard(CNm* nm, quint8 subnet, quint8 node, QTextStream* log)
    : CNmUser(nm)
    , m_subnet(subnet)
    , m_node(node)
    , m_log(log)
{}

CCard::~CCard()
{
    stop();
}

void CCard::prn(const QString& text)
{
    // The log is optional. Flushing shows the text of a step while its request is still waiting,
    // which can take seconds.
    if (m_log) {
        *m_log << text;
        m_log->flush();
    }
}

// Reports the failure itself through failedResult, so a caller only has to return when it gets
// false.
bool CCard::step(const QString& text, quint8 code, quint8 dataLength, const quint8* data,
                 ExplicitMsg& response)
{
    prn(text);
    if (!requestLocal(code, dataLength, data, response)) {
        prn(QStringLiteral("failed"));
        failedResult();
        return false;
    }
    prn(QStringLiteral("ok"));
    return true;
}

bool CCard::domainAsRequested(const ExplicitMsg& response) const
{
    // The response has no leading domain index: subnet, node and domain length are bytes 6, 7 and
    // 8. The top bit of the node byte is masked off, so 0x85 matches node 5; m_node must therefore
    // be at most 127 to match.
    return response.data[6] == m_subnet && (response.data[7] & 0x7F) == m_node &&
           response.data[8] == 0;
}

void CCard::run()
{
    ExplicitMsg response;
    if (!step(QStringLiteral("\n  query card state "), LonMsg::queryStatus, 0, nullptr, response))
        return;
    // statusStateByte counts from the response code, which response.data leaves out, hence the -
    // 1: the state is data[11].
    if (response.data[LonMsg::statusStateByte - 1] != LonMsg::stateConfigured) {
        const quint8 mode[2] = {LonMsg::modeChangeState, LonMsg::stateConfigured};
        if (!step(QStringLiteral("\n  set card state "), LonMsg::setNodeMode, 2, mode, response))
            return;
    }
    // The last byte is the number of bytes to read and must cover the 6 bytes copied into
    // m_neuronId.
    const quint8 read[4] = {1, 0, 0, 6};
    if (!step(QStringLiteral("\n  read host node neuron id "), LonMsg::readMemory, 4, read,
              response))
        return;
    std::memcpy(m_neuronId, response.data, sizeof m_neuronId);

    const quint8 domainIndex[1] = {0};
    if (!step(QStringLiteral("\n  query domain "), LonMsg::queryDomain, 1, domainIndex, response))
        return;
    if (domainAsRequested(response)) {
        okResult();
        return;
    }
    // The address is written only when it differs, then queried again, so success rests on what
    // the interface reports and not on the write being accepted.
    quint8 domain[16];
    LonMsg::updateDomainData(m_subnet, m_node, domain);
    if (!step(QStringLiteral("\n  set domain "), LonMsg::updateDomain, 16, domain, response) ||
        !step(QStringLiteral("\n  query domain "), LonMsg::queryDomain, 1, domainIndex, response))
        return;
    if (domainAsRequested(response)) {
        okResult();
        return;
    }
    // Both requests succeeded here, so step() has not reported a failure and it must be done now.
    prn(QStringLiteral("Domain config wrong!"));
    failedResult();
}

CQueryNet::CQueryNet(CNm* nm, QList<Node>& found)
    : CNmUser(nm)
    , m_found(found)
{}

CQueryNet::~CQueryNet()
{
    stop();
}

void CQueryNet::run()
{
    qxtLog->debug(logTag, QStringLiteral("Start querying the network..."));
    qxtLog->debug(logTag, QStringLiteral("Querying for nodes...\n"));
    ExplicitMsg response;
    const quint8 enable[1] = {1};
    // A failure is only logged; the queries below still find the nodes that do respond.
    if (!requestBroadcast(LonMsg::respondToQuery, 1, enable, LonMsg::serviceRequest, response))
        qxtLog->debug(logTag,
                      QStringLiteral("Unable to enable respond to query bit for all nodes!"));

    const quint8 query[1] = {1};
    const quint8 disable[1] = {0};
    int found = 0;
    // The usual end is a query that no node answers any more. The count covers the nodes added in
    // this run, while the duplicate check below looks at the whole of m_found.
    while (!isStopRequested() && found < maxNodes &&
           requestBroadcast(LonMsg::queryId, 1, query, LonMsg::serviceRequest, response)) {
        Node node;
        std::memcpy(node.neuronId, response.data, sizeof node.neuronId);
        std::memcpy(node.idStr, response.data + 6, sizeof node.idStr);
        // A node whose flag cannot be cleared answers every query again: it is listed once and
        // ends the detection.
        const bool again = std::any_of(m_found.cbegin(), m_found.cend(), [&node](const Node& n) {
            return std::memcmp(n.neuronId, node.neuronId, sizeof node.neuronId) == 0;
        });
        if (again) {
            qxtLog->warning(logTag, QStringLiteral("node %1 answers the query again; the "
                                                   "detection ends")
                                        .arg(neuronIdText(node.neuronId)));
            break;
        }
        // Clearing the flag by neuron ID silences just this node, so the next broadcast query is
        // left to the others. If that fails the node is still listed.
        ExplicitMsg cleared;
        if (!requestNid(LonMsg::respondToQuery, 0, node.neuronId, 1, disable,
                        LonMsg::serviceRequest, cleared))
            qxtLog->debug(logTag,
                          QString::asprintf("Unable to %s respond to query bit for node with "
                                            "neuron id: %s",
                                            "disable", qPrintable(neuronIdText(node.neuronId))));
        m_found.append(node);
        ++found;
    }
    // An unanswered query is the normal end and counts as success; only a stop request makes the
    // run fail. Nodes found before the stop stay in the list.
    if (isStopRequested())
        failedResult();
    else
        okResult();
}
