/*
 * Works on all nodes of a table at once from one thread, with one outstanding order per node.
 * run() gives each node a work entry and calls begin(), then hands every finished order to
 * completed(), which stores the response in the node and either sends the next order or marks the
 * entry finished. The procedures built on this read identity and boot-up address, read the
 * configuration tables, write the entries that differ from the nominal ones, and set mode and
 * state. The rewriting compares against values the two reading procedures store in the nodes, so
 * those have to be filled first.
 */
#include "common/lon/cnodeprocedure.h"

#include "common/lon/cnm.h"
#include "qxtlogger.h"

#include <cstring>

namespace {

const QString logTag = QStringLiteral("LON");

} // namespace

CNodeProcedure::CNodeProcedure(CNm* nm, NodeTable& nodes)
    : m_nm(nm)
    , m_nodes(nodes)
{}

CNodeProcedure::~CNodeProcedure()
{
    stop();
}

void CNodeProcedure::wakeForStop()
{
    // run() sleeps on the link's event, so a stop request has to move that event or it would go
    // unnoticed until the link handles another message.
    m_nm->event().signal();
}

void CNodeProcedure::send(WorkEntry& entry, const Node& node, int step, quint8 code,
                          quint8 dataLength, const quint8* data, quint8 serviceType)
{
    // Overwrites the entry's handle, so the previous order must already be freed; run() does that
    // before calling completed(). Addressing by neuron ID reaches a node even while its subnet and
    // node address are not yet the wanted ones.
    entry.step = step;
    entry.handle =
        m_nm->snd_mgnt_cmd_nid(code, node.subnet, node.neuronId, dataLength, data, serviceType);
}

void CNodeProcedure::run()
{
    m_work.clear();
    for (auto node = m_nodes.begin(); node != m_nodes.end(); ++node) {
        WorkEntry entry;
        entry.node = node.key();
        m_work.append(entry);
    }
    // begin() may finish an entry without sending anything, as CReCfg does for a node that already
    // matches. The loop below therefore checks the step before it touches the handle.
    for (WorkEntry& entry : m_work)
        begin(entry, m_nodes[entry.node]);

    for (;;) {
        // Taken before the results are looked at: an order that completes during the pass moves
        // the event past this ticket, and the wait at the end returns at once instead of missing
        // it.
        const quint64 ticket = m_nm->event().ticket();
        bool allFinished = true;
        for (WorkEntry& entry : m_work) {
            if (entry.step == finished)
                continue;
            const Result result = m_nm->getOrderResult(entry.handle);
            if (result == ResultPending) {
                allFinished = false;
                continue;
            }
            ExplicitMsg response;
            if (result == ResultOk)
                response = m_nm->getOrderData(entry.handle);
            // Freed before completed(), which may store the handle of the next order in the same
            // entry. The response was copied above; for a failed order it is left as constructed
            // and must not be read.
            m_nm->freeOrderNiCOMM(entry.handle);
            completed(entry, m_nodes[entry.node], result == ResultOk, response);
            if (entry.step != finished)
                allFinished = false;
        }
        // An empty table gets here on the first pass. Failures of single nodes do not make the run
        // fail; only the state of the link decides.
        if (allFinished) {
            // Orders fail at once on a link that has left Connected: what the nodes were left
            // with is not what the network holds, and the step that ran this must not go on.
            if (m_nm->getConnectState() == CNm::Connected)
                okResult();
            else
                failedResult();
            return;
        }
        // A link that no longer runs decides nothing more.
        if (isStopRequested() || !m_nm->isRunning()) {
            // Entries still open hold orders that nobody else would free.
            for (const WorkEntry& entry : qAsConst(m_work))
                if (entry.step != finished)
                    m_nm->freeOrderNiCOMM(entry.handle);
            failedResult();
            return;
        }
        // The ticket is older than this pause, so a message handled during it still ends the wait
        // below immediately.
        if (lookPauseMs() > 0 && !pause(lookPauseMs()))
            continue; // stop requested: handled on the next pass
        m_nm->event().wait(ticket);
    }
}

// Identity and boot-up address.

CScanNet::CScanNet(CNm* nm, NodeTable& nodes)
    : CNodeProcedure(nm, nodes)
{
    // The first node decides for the whole table; an empty table gives subnet 0 and no fetch.
    const quint8 subnet = nodes.isEmpty() ? 0 : nodes.first().subnet;
    m_fetchFirst = subnet == 2 || subnet == 3;
}

CScanNet::~CScanNet()
{
    stop();
}

void CScanNet::sendRead(WorkEntry& entry, Node& node)
{
    // Reads 11 bytes, because completed() uses the response up to data[10].
    const quint8 read[4] = {1, 0, 0, 11};
    send(entry, node, Read, LonMsg::readMemory, 4, read);
}

void CScanNet::begin(WorkEntry& entry, Node& node)
{
    node.state = Node::stateNotRead;
    node.err = 0;
    if (m_fetchFirst) {
        const quint8 index[1] = {1};
        send(entry, node, Fetch, LonMsg::nvFetch, 1, index);
    } else {
        sendRead(entry, node);
    }
}

void CScanNet::completed(WorkEntry& entry, Node& node, bool ok, const ExplicitMsg& response)
{
    if (!ok) {
        // A node that does not answer the fetch ends quietly, with the state begin() gave it; a
        // failed read or domain query goes through fail().
        if (entry.step == Fetch)
            entry.step = finished; // err stays 0
        else
            fail(entry, node);
        return;
    }
    switch (entry.step) {
    case Fetch:
        node.state = Node::stateNotRead;
        node.err = 0;
        node.variant = response.data[5];
        sendRead(entry, node);
        break;
    case Read: {
        // A different neuron ID is only logged; the values below are taken all the same.
        if (std::memcmp(response.data, node.neuronId, sizeof node.neuronId) != 0)
            qxtLog->debug(logTag, QStringLiteral("mismatch"));
        node.modelNum = response.data[6];
        node.minorModelNum = response.data[7];
        // Only the low 6 bits are the count, so it is at most 63: 0xC5 gives 5.
        node.nvCount = response.data[10] & 0x3F;
        // A program ID beginning with "V" or "H" carries no version: the node's model numbers
        // are its version then, as the host presets of such nodes name it (0x22B: 2, 0x2B).
        if (node.idStr[0] == 'V' || node.idStr[0] == 'H')
            node.version = quint16((node.modelNum << 8) | node.minorModelNum);
        const quint8 domainIndex[1] = {0};
        send(entry, node, Domain, LonMsg::queryDomain, 1, domainIndex);
        break;
    }
    case Domain:
        // Same layout as in CCard::domainAsRequested: the node byte loses its top bit, so 0x85 is
        // stored as 5. CReCfg compares this pair with the wanted address.
        node.subnetBootup = response.data[6];
        node.nodeBootup = response.data[7] & 0x7F;
        entry.step = finished;
        break;
    default:
        // Without this, an unexpected step would keep an entry open with an order already freed,
        // and run() would not end normally.
        entry.step = finished;
    }
}

// Reading the tables.

CReadCfg::CReadCfg(CNm* nm, NodeTable& nodes)
    : CNodeProcedure(nm, nodes)
{}

CReadCfg::~CReadCfg()
{
    stop();
}

void CReadCfg::begin(WorkEntry& entry, Node& node)
{
    send(entry, node, Status, LonMsg::queryStatus, 0, nullptr);
}

// Walks one node through status, each network variable entry and then address positions 0 to 14.
// With nvCount 2 that makes 1 + 2 + 15 = 18 orders, one after the other.
void CReadCfg::completed(WorkEntry& entry, Node& node, bool ok, const ExplicitMsg& response)
{
    if (!ok) {
        fail(entry, node);
        return;
    }
    constexpr int lastAddress = 14;
    switch (entry.step) {
    case Status:
        node.state = response.data[LonMsg::statusStateByte - 1];
        // A node without network variables is done after its status; its address table is not read
        // either.
        if (node.nvCount == 0) {
            entry.step = finished;
            return;
        }
        // The step is still Status here, so the code after the switch takes its else branch and
        // sends the first NvConfig query.
        entry.nvIndex = 0;
        break;
    case NvConfig:
        // Entries are appended in query order, so list position equals table index only if the
        // lists were empty at the start; nothing here clears them.
        node.nvCnfg.append(NM_query_nv_cnfg_response::fromBytes(response.data[0], response.data[1],
                                                                response.data[2]));
        if (entry.nvIndex + 1 < node.nvCount) {
            ++entry.nvIndex;
            break;
        }
        entry.addrIndex = 0;
        entry.step = Address;
        break;
    case Address:
        node.addrCnfg.append(NM_query_addr_response::fromBytes(response.data[0], response.data[1],
                                                               response.data[2], response.data[3],
                                                               response.data[4]));
        if (entry.addrIndex == lastAddress) {
            entry.step = finished;
            return;
        }
        ++entry.addrIndex;
        break;
    default:
        entry.step = finished;
        return;
    }
    if (entry.step == Address) {
        const quint8 index[1] = {quint8(entry.addrIndex)};
        send(entry, node, Address, LonMsg::queryAddress, 1, index);
    } else {
        const quint8 index[1] = {quint8(entry.nvIndex)};
        send(entry, node, NvConfig, LonMsg::queryNvConfig, 1, index);
    }
}

// Rewriting what differs from the nominal tables.

CReCfg::CReCfg(CNm* nm, NodeTable& nodes)
    : CNodeProcedure(nm, nodes)
{}

CReCfg::~CReCfg()
{
    stop();
}

// Sends the first entry at or after from that differs, and returns false when none is left. If
// only index 1 of 3 differs, from 0 sends index 1 and from 2 sends nothing. An entry that was
// never read counts as different, and entries beyond the nominal table stay untouched.
bool CReCfg::nvUpdate(WorkEntry& entry, const Node& node, int from)
{
    for (int i = from; i < node.nomNvCnfg.size(); ++i) {
        const NM_query_nv_cnfg_response& nominal = node.nomNvCnfg.at(i);
        if (i < node.nvCnfg.size() && node.nvCnfg.at(i) == nominal)
            continue;
        const quint8 data[4] = {quint8(i), nominal.bytes[0], nominal.bytes[1], nominal.bytes[2]};
        entry.nvIndex = i;
        send(entry, node, NvConfig, LonMsg::updateNvConfig, 4, data);
        return true;
    }
    return false;
}

bool CReCfg::addressUpdate(WorkEntry& entry, const Node& node, int from)
{
    constexpr int positions = 15;
    for (int i = from; i < positions; ++i) {
        // Positions beyond the nominal table are cleared.
        const NM_query_addr_response nominal = node.nomAddrCnfg.value(i);
        if (i < node.addrCnfg.size() && node.addrCnfg.at(i) == nominal)
            continue;
        quint8 data[6] = {quint8(i)};
        std::memcpy(data + 1, nominal.bytes, 5);
        entry.addrIndex = i;
        send(entry, node, Address, LonMsg::updateAddress, 6, data);
        return true;
    }
    return false;
}

// Network variables come before addresses. A negative nvFrom skips the first table; once address
// updates have begun this is needed, or each completion would start the variables again and resend
// the same entries, since nvCnfg is not changed by a write.
void CReCfg::continueFrom(WorkEntry& entry, const Node& node, int nvFrom, int addrFrom)
{
    if (nvFrom >= 0 && nvUpdate(entry, node, nvFrom))
        return;
    if (addressUpdate(entry, node, addrFrom))
        return;
    entry.step = finished;
}

void CReCfg::begin(WorkEntry& entry, Node& node)
{
    // The boot-up address is the one CScanNet read from the node. The domain is written only when
    // it differs, and before the tables.
    if (node.subnetBootup == node.subnet && node.nodeBootup == node.node) {
        continueFrom(entry, node, 0, 0);
        return;
    }
    quint8 domain[16];
    LonMsg::updateDomainData(node.subnet, node.node, domain);
    send(entry, node, Domain, LonMsg::updateDomain, 16, domain);
}

void CReCfg::completed(WorkEntry& entry, Node& node, bool ok, const ExplicitMsg& response)
{
    Q_UNUSED(response)
    if (!ok) {
        fail(entry, node);
        return;
    }
    switch (entry.step) {
    case Domain:
        // The node now answers at the address written: the next check must see it in place.
        node.subnetBootup = node.subnet;
        node.nodeBootup = node.node;
        continueFrom(entry, node, 0, 0);
        break;
    case NvConfig:
        // Resumes after the entry just written; when no later variable differs, the addresses
        // start at position 0.
        continueFrom(entry, node, entry.nvIndex + 1, 0);
        break;
    case Address:
        continueFrom(entry, node, -1, entry.addrIndex + 1);
        break;
    default:
        entry.step = finished;
    }
}

// Node mode and state.

CNMode::CNMode(CNm* nm, NodeTable& nodes, quint8 mode, quint8 state)
    : CNodeProcedure(nm, nodes)
    , m_mode(mode)
    , m_state(state)
{}

CNMode::~CNMode()
{
    stop();
}

void CNMode::sendMode(WorkEntry& entry, const Node& node)
{
    // Sent with the acknowledged service, so success says only that the command arrived. The
    // resulting state has to be asked for separately, which completed() does.
    const quint8 data[2] = {m_mode, m_state};
    send(entry, node, Mode, LonMsg::setNodeMode, 2, data, LonMsg::serviceAcknowledged);
}

void CNMode::begin(WorkEntry& entry, Node& node)
{
    entry.retries = retries;
    sendMode(entry, node);
}

// Alternates between setting the mode and querying the status until the state fits. Only a wrong
// state is retried; a failed order ends the node through fail().
void CNMode::completed(WorkEntry& entry, Node& node, bool ok, const ExplicitMsg& response)
{
    if (!ok) {
        fail(entry, node);
        return;
    }
    if (entry.step == Mode) {
        send(entry, node, Status, LonMsg::queryStatus, 0, nullptr);
        return;
    }
    node.state = response.data[LonMsg::statusStateByte - 1];
    // Only the low 3 bits are compared, so m_state must lie in 0 to 7: a state byte of 0x0C
    // matches 4. When the retries run out the entry finishes without fail(), and node.state shows
    // the state last reported.
    if ((node.state & 7) == m_state || entry.retries <= 0) {
        entry.step = finished;
        return;
    }
    // With n retries set in begin(), the mode command goes out at most n + 1 times.
    --entry.retries;
    sendMode(entry, node);
}
