/*
 * Brings up a LON network in stages recorded in mode: card ready, nodes detected, configuration
 * read, then checked against the nominal tables and rewritten where needed. The network stages
 * each build a procedure on the stack and hand it to runProcedure(), which blocks until the
 * procedure's thread has ended, while wakeForStop() can still reach it from another thread. What
 * is learned gathers in host and externalNodes, from which the getters copy. Many methods test the
 * mode first and return UsageError when called at the wrong stage.
 */
#include "common/lon/clm.h"

#include "common/lon/cnm.h"
#include "common/lon/cnmuser.h"
#include "common/lon/cnodeprocedure.h"
#include "common/lon/cnombindings.h"
#include "qxtlogger.h"

#include <QTextStream>

#include <cstring>

namespace {

const QString logTag = QStringLiteral("LON");


} // namespace

CLm::CLm(CNm* nm, QTextStream* log)
    : m_nm(nm)
    , m_log(log)
{}

CLm::~CLm()
{
    stop();
}

void CLm::prn(const QString& text) const
{
    if (m_log)
        *m_log << text;
}

// Runs one procedure to its end and folds every result other than ResultOk into ResultFailed, so
// callers have a single failure to test for.
Result CLm::runProcedure(CProcess& procedure)
{
    {
        // The stop request is checked and the procedure registered under one lock, so a stop
        // requested before wakeForStop() takes the mutex is either seen here or finds the
        // procedure. The lock ends with this block; held during the wait below, it would keep
        // wakeForStop() out until the procedure had ended by itself.
        QMutexLocker lock(&m_procedureMutex);
        if (isStopRequested())
            return ResultFailed;
        m_procedure = &procedure;
    }
    procedure.start(QThread::InheritPriority);
    procedure.wait();
    // The procedure is a local object of the caller, so the pointer must be cleared before
    // returning; otherwise wakeForStop() could call into a destroyed object.
    QMutexLocker lock(&m_procedureMutex);
    m_procedure = nullptr;
    const Result result = procedure.getResult();
    return result == ResultOk ? ResultOk : ResultFailed;
}

void CLm::setNodeMode(quint8 nodeMode, quint8 state)
{
    CNMode procedure(m_nm, externalNodes, nodeMode, state);
    runProcedure(procedure); // the outcome is in the nodes' states
}

void CLm::wakeForStop()
{
    // Holding the mutex during the call keeps runProcedure() from returning, and so keeps the
    // procedure alive until stop() is through.
    QMutexLocker lock(&m_procedureMutex);
    if (m_procedure)
        m_procedure->stop();
}

LonResult CLm::initPCCard(quint8 subnet, quint8 node)
{
    CCard card(m_nm, subnet, node, m_log);
    // On failure neither host nor mode has been touched yet.
    if (runProcedure(card) != ResultOk)
        return InterfaceError;
    host.subnet = subnet;
    host.node = node;
    host.version = 0;
    host.variant = 0;
    // The count starts at 0 and follows the definitions that setHostNv() adds.
    host.nvCount = 0;
    host.err = 0;
    host.state = Node::configuredState;
    std::memcpy(host.neuronId, card.neuronId(), sizeof host.neuronId);
    mode = LmCardReady;
    return LonResultOk;
}

LonResult CLm::detectNodes()
{
    if (mode != LmCardReady)
        return UsageError;
    CQueryNet query(m_nm, nodesFoundOnStartup);
    // The result is not used, so the mode moves on even when the query fails.
    runProcedure(query);
    mode = LmNodesDetected;
    return LonResultOk;
}

// Leaves the mode as it is; a scan is no stage of its own.
LonResult CLm::scanNet()
{
    CScanNet scan(m_nm, externalNodes);
    if (runProcedure(scan) != ResultOk)
        return InternalError;
    return LonResultOk;
}

LonResult CLm::readConfiguration()
{
    if (!modeAtLeast(LmNodesDetected))
        return UsageError;
    // The tables are emptied first so that no entry of an earlier reading remains. The definitions
    // in nvs stay, since they come from setNodeNv() and not from this read.
    for (Node& node : externalNodes) {
        node.nvCnfg.clear();
        node.addrCnfg.clear();
        node.nomNvCnfg.clear();
        node.nomAddrCnfg.clear();
    }
    CReadCfg read(m_nm, externalNodes);
    if (runProcedure(read) != ResultOk)
        return InternalError;
    mode = LmConfigRead;
    return LonResultOk;
}

LonResult CLm::performReconfiguration()
{
    if (!modeAtLeast(LmConfigRead))
        return UsageError;
    // The order matters: the nodes go offline and then hard offline before their tables are
    // rewritten, and return through configured to online only afterwards. The mode becomes
    // LmConfigured at the very end.
    setNodeMode(LonMsg::modeOffline, LonMsg::stateConfigured);
    setNodeMode(LonMsg::modeChangeState, LonMsg::stateHardOffline);
    CReCfg rewrite(m_nm, externalNodes);
    if (runProcedure(rewrite) != ResultOk)
        return InternalError;
    setNodeMode(LonMsg::modeChangeState, LonMsg::stateConfigured);
    setNodeMode(LonMsg::modeOnline, LonMsg::stateConfigured);
    mode = LmConfigured;
    return LonResultOk;
}

LonResult CLm::setHostNomAddrGroupCnfg()
{
    if (!modeAtLeast(LmReconfigRequired))
        return UsageError;
    for (int i = 0; i < host.nomAddrCnfg.size(); ++i) {
        prn(QString::asprintf("\n  setHostNomAddrGroupCnfg %x ...", i));
        // The message is the table index followed by the five bytes of the entry. Each request is
        // completed before the next is sent; the first failure ends the loop, with the earlier
        // entries already sent.
        quint8 data[6];
        data[0] = quint8(i);
        std::memcpy(data + 1, host.nomAddrCnfg.at(i).bytes, 5);
        const qint32 handle =
            m_nm->snd_mgnt_cmd_to_me(LonMsg::updateAddress, sizeof data, data, LonMsg::serviceRequest);
        if (!m_nm->completeRequest(handle, nullptr, this)) {
            prn(QStringLiteral("failed"));
            return InterfaceError;
        }
        prn(QStringLiteral("ok"));
    }
    return LonResultOk;
}

LonResult CLm::insertNode(const Node& node)
{
    if (mode != LmNodesDetected)
        return UsageError;
    // Nodes are keyed by their number, so a second insert with the same number replaces the first
    // instead of returning DoubleItemError.
    externalNodes.insert(node.node, node);
    return LonResultOk;
}

LonResult CLm::setHostNv(const Nv& nv, quint8 index)
{
    if (modeAtLeast(LmReconfigRequired))
        return UsageError;
    if (host.nvs.contains(index))
        return DoubleItemError;
    host.nvs.insert(index, nv);
    host.nvCount = quint8(host.nvs.size());
    return LonResultOk;
}

// The definitions are added through this call while nvCount comes from the device, which lets
// checkDataConsistency() hold one against the other.
LonResult CLm::setNodeNv(quint8 node, const Nv& nv, quint8 index)
{
    if (modeAtLeast(LmReconfigRequired))
        return UsageError;
    auto found = externalNodes.find(node);
    if (found == externalNodes.end())
        return NodeNotAvailableError;
    if (found->nvs.contains(index))
        return DoubleItemError;
    found->nvs.insert(index, nv); // nvCount stays as read from the device
    return LonResultOk;
}

LonResult CLm::InitHostNomTables()
{
    if (!modeAtLeast(LmNodesDetected))
        return UsageError;
    host.rebuildNominalNvTable();
    return LonResultOk;
}

LonResult CLm::setHostNomNvAddrTableIndex(quint32 tableIndex, quint8 addressIndex)
{
    if (!modeAtLeast(LmNodesDetected))
        return UsageError;
    // With an empty table every index is out of range, so the nominal table has to be built before
    // this call.
    if (tableIndex >= quint32(host.nomNvCnfg.size()))
        return OutOfRangeError;
    host.nomNvCnfg[int(tableIndex)].setAddressIndex(addressIndex);
    return LonResultOk;
}

LonResult CLm::appendHostNomAddrCnfg(const NM_query_addr_response& entry)
{
    if (!modeAtLeast(LmNodesDetected))
        return UsageError;
    host.nomAddrCnfg.append(entry);
    return LonResultOk;
}

LonResult CLm::checkConfiguration(bool calculate, bool compare)
{
    // The host joins the other nodes while the nominal tables are calculated, so bindings that
    // involve it are handled like the rest. It is taken out again below, which leaves
    // externalNodes with the other nodes only.
    externalNodes.insert(host.node, host);
    if (calculate) {
        CNomBindings bindings(host.node, externalNodes, m_log);
        bindings.calculateNominal();
        const LonResult consistency = checkDataConsistency();
        // An inconsistency is only logged; the comparison below still runs and alone decides the
        // mode.
        if (!consistency.isOk()) {
            qxtLog->warning(logTag,
                            QStringLiteral("the NV data of the network is not consistent: "
                                           "%1 %2 %3 %4 %5")
                                .arg(lonResultCodeText(consistency.code))
                                .arg(consistency.detail1, 2, 16, QLatin1Char('0'))
                                .arg(consistency.detail2, 2, 16, QLatin1Char('0'))
                                .arg(consistency.detail3, 2, 16, QLatin1Char('0'))
                                .arg(consistency.detail4, 2, 16, QLatin1Char('0')));
        }
    }
    // Copies the host back together with what the calculation changed in its entry; without this
    // line host would keep its state from before.
    host = externalNodes.take(host.node);
    if (compare) {
        CNomBindings bindings(host.node, externalNodes, m_log);
        // A difference between nominal and actual tables leads to LmReconfigRequired. Without a
        // comparison the network counts as configured.
        mode = bindings.compareWithActual() ? LmConfigured : LmReconfigRequired;
    } else {
        mode = LmConfigured;
    }
    return LonResultOk;
}

// Returns the first mismatch found, the host's before those of the other nodes. The result carries
// the node number, the kind and, where one applies, the index: a wrong direction at index 2 of
// node 10 gives (ConfigError, 10, 4, 2, 0).
LonResult CLm::checkDataConsistency() const
{
    enum Kind : quint8
    {
        CountDiffers = 0,
        TableLength = 1,
        NoDefinitions = 2,
        MissingDefinition = 3,
        Direction = 4,
        Priority = 5,
        NodeFailed = 6,
    };
    const int hostEntries = host.nvs.size();
    if (hostEntries == 0)
        return LonResult(ConfigError, host.node, NoDefinitions, 0, 0);
    if (hostEntries != host.nvCount)
        return LonResult(ConfigError, host.node, CountDiffers, host.nvCount, quint8(hostEntries));
    // The indexes must run from 0 without a gap. Definitions at 0, 1 and 3 make three entries, and
    // index 2 is reported as missing.
    for (int i = 0; i < hostEntries; ++i)
        if (!host.nvs.contains(quint8(i)))
            return LonResult(ConfigError, host.node, MissingDefinition, quint8(i), 0);

    for (auto node = externalNodes.cbegin(); node != externalNodes.cend(); ++node) {
        if (node.key() == host.node)
            continue; // the host's entry while the nominal tables are calculated
        const quint8 number = node.key();
        // Tested before the error state, so a failed node without definitions is reported as
        // NoDefinitions.
        if (node->nvs.isEmpty())
            return LonResult(ConfigError, number, NoDefinitions, 0, 0);
        if (node->err != 0)
            return LonResult(ConfigError, number, NodeFailed, 0, 0);
        if (node->nvs.size() != node->nvCount)
            return LonResult(ConfigError, number, CountDiffers, node->nvCount, 0);
        // This also guards the loop below, which reads nvCnfg at each index up to nvCount.
        if (node->nvCnfg.size() != node->nvCount)
            return LonResult(ConfigError, number, TableLength, 0, 0);
        for (int i = 0; i < node->nvCount; ++i) {
            const auto definition = node->nvs.constFind(quint8(i));
            if (definition == node->nvs.cend())
                return LonResult(ConfigError, number, MissingDefinition, quint8(i), 0);
            const NM_query_nv_cnfg_response& actual = node->nvCnfg.at(i);
            if (definition->isOutput() != actual.isOutput())
                return LonResult(ConfigError, number, Direction, quint8(i), 0);
            if (definition->hasPriority() != actual.priority())
                return LonResult(ConfigError, number, Priority, quint8(i), 0);
        }
    }
    return LonResultOk;
}

// Only asks for the bindings to be printed; calculateNominal() is called in checkConfiguration().
void CLm::CalculateNomBindings()
{
    CNomBindings bindings(host.node, externalNodes, m_log);
    bindings.printNominalBindings();
}

LonResult CLm::addNodeType(quint8 node)
{
    if (mode != LmCardReady)
        return UsageError;
    // The host's own number is accepted but not entered in the list.
    if (node == host.node)
        return LonResultOk;
    // Only the node number is compared, so the same number is refused whatever the subnet.
    for (const auto& type : qAsConst(nodeTypes))
        if (type.second == node)
            return DoubleItemError;
    nodeTypes.append({host.subnet, node});
    return LonResultOk;
}

QMap<quint8, quint8> CLm::getNodeMap() const
{
    QMap<quint8, quint8> map;
    for (const Node& node : externalNodes)
        map.insert(node.node, node.subnet);
    return map;
}

LonResult CLm::getExternalNodeCnt(quint8& count) const
{
    if (!modeAtLeast(LmNodesDetected))
        return UsageError;
    count = quint8(externalNodes.size());
    return LonResultOk;
}

LonResult CLm::getExternalNodeInfo(quint8 node, ExternalNodeInfo& info) const
{
    if (!modeAtLeast(LmNodesDetected))
        return UsageError;
    const auto found = externalNodes.constFind(node);
    if (found == externalNodes.cend())
        return NodeNotAvailableError;
    info.node = found->node;
    info.subnet = found->subnet;
    info.version = found->version;
    info.variant = found->variant;
    std::memcpy(info.neuronId, found->neuronId, sizeof info.neuronId);
    std::memcpy(info.idStr, found->idStr, sizeof info.idStr);
    info.nvCount = found->nvCount;
    return LonResultOk;
}

LonResult CLm::getExternalNodeState(quint8 node, ExternalNodeState& state) const
{
    if (!modeAtLeast(LmNodesDetected))
        return UsageError;
    const auto found = externalNodes.constFind(node);
    if (found == externalNodes.cend())
        return NodeNotAvailableError;
    state.state = found->state;
    // Only the low byte is handed out: 0x0102 arrives as 0x02.
    state.err = quint8(found->err & 0xFF);
    return LonResultOk;
}

namespace {

// Copies one table entry with a bounds check; when the index is out of range, entry keeps the
// value the caller gave it.
template <typename Entry>
LonResult entryAt(const QList<Entry>& table, quint32 index, Entry& entry)
{
    if (index >= quint32(table.size()))
        return OutOfRangeError;
    entry = table.at(int(index));
    return LonResultOk;
}

} // namespace

LonResult CLm::getExternalNodeNvCnfg(quint8 node, quint32 index, bool nominal,
                                     NM_query_nv_cnfg_response& entry) const
{
    if (!modeAtLeast(LmConfigRead))
        return UsageError;
    const auto found = externalNodes.constFind(node);
    if (found == externalNodes.cend())
        return NodeNotAvailableError;
    // readConfiguration() empties the nominal table, so until it is filled again every index into
    // it gives OutOfRangeError.
    return entryAt(nominal ? found->nomNvCnfg : found->nvCnfg, index, entry);
}

LonResult CLm::getExternalNodeAddrCnfg(quint8 node, quint32 index, bool nominal,
                                       NM_query_addr_response& entry) const
{
    if (!modeAtLeast(LmConfigRead))
        return UsageError;
    const auto found = externalNodes.constFind(node);
    if (found == externalNodes.cend())
        return NodeNotAvailableError;
    return entryAt(nominal ? found->nomAddrCnfg : found->addrCnfg, index, entry);
}

LonResult CLm::getExternalNodeAddrCnt(quint8 node, bool nominal, quint8& count) const
{
    // The nominal count needs a later stage than the actual one: before the check the nominal
    // table may still be empty, and 0 would look like a real count.
    if (!modeAtLeast(nominal ? LmReconfigRequired : LmConfigRead))
        return UsageError;
    const auto found = externalNodes.constFind(node);
    if (found == externalNodes.cend())
        return NodeNotAvailableError;
    count = quint8((nominal ? found->nomAddrCnfg : found->addrCnfg).size());
    return LonResultOk;
}

LonResult CLm::getHostNomNvCount(quint8& count) const
{
    if (!modeAtLeast(LmReconfigRequired))
        return UsageError;
    count = quint8(host.nomNvCnfg.size());
    return LonResultOk;
}

LonResult CLm::getHostNomAddrCount(quint8& count) const
{
    if (!modeAtLeast(LmReconfigRequired))
        return UsageError;
    count = quint8(host.nomAddrCnfg.size());
    return LonResultOk;
}

// Valid indexes run from 0 to one less than the count from getHostNomNvCount().
LonResult CLm::getHostNomNvCnfg(quint32 index, NM_query_nv_cnfg_response& entry) const
{
    if (!modeAtLeast(LmReconfigRequired))
        return UsageError;
    return entryAt(host.nomNvCnfg, index, entry);
}

LonResult CLm::getHostNomAddrCnfg(quint32 index, NM_query_addr_response& entry) const
{
    if (!modeAtLeast(LmReconfigRequired))
        return UsageError;
    return entryAt(host.nomAddrCnfg, index, entry);
}
