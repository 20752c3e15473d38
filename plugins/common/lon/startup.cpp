/*
 * Brings a LON network from a bare interface to a configured host and tells a receiver object how
 * far it has got. The caller sets the device, valid-system and preset tables and picks one of five
 * modes through a startup...() method; run() then drives the configuration manager through
 * startup() step by step. The mode decides whether the devices' tables are read, where the nominal
 * tables come from and whether the sequence ends early. Progress, the result and the done flag are
 * stored before an event is posted, so the receiver reads them back when the event arrives. The
 * same steps are written as text to an optional log stream, tables included.
 */
#include "common/lon/startup.h"

#include "common/lon/cnm.h"
#include "qxtlogger.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTextStream>

namespace {

const QString logTag = QStringLiteral("LON");

// Widths in characters of the ruler lines that dumpHead() and dumpEnd() draw around the node, NV
// and address tables.
constexpr int nodeRuler = 75;
constexpr int nvRuler = 63;
constexpr int addrRuler = 60;

// The NV definition of a device table row.
Nv nvOf(const NvPreset& row)
{
    // A row packs direction, priority and service type into one byte: bits 0 and 1 are kept as Nv
    // flags, bits 3 and 4 become the service, and bit 2 is dropped. For example 0x05 gives flags 1
    // (output) and service 0, while 0x0D gives flags 1 and service 1.
    Nv nv;
    nv.length = row.length;
    nv.flags = row.flags & 0x03;
    nv.selectorHi = row.selectorHi;
    nv.selectorLo = row.selectorLo;
    nv.service = (row.flags >> 3) & 0x03;
    return nv;
}

// Text that is empty or not a hexadecimal number counts as 0, so a malformed id string yields
// address or version 0 instead of an error.
uint hexOrZero(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    return ok ? value : 0;
}

QString neuronIdColumns(const quint8* id)
{
    return QString::asprintf("%02X %02X %02X %02X %02X %02X", id[0], id[1], id[2], id[3], id[4],
                             id[5]);
}

// Formats exactly eight characters one by one, so the id string needs no terminating zero.
QString idColumns(const char* id)
{
    return QString::asprintf("%c%c%c%c%c%c%c%c", id[0], id[1], id[2], id[3], id[4], id[5], id[6],
                             id[7]);
}

} // namespace

namespace DampedAcTables {
// index, length, flags (0x04 input, 0x05 output, service type 0), selector high, selector low
const NvPreset hostNvs[5] = {{0, 13, 0x04, 0x11, 0x01},
                             {1, 12, 0x05, 0x12, 0x02},
                             {2, 20, 0x05, 0x12, 0x11},
                             {3, 20, 0x04, 0x11, 0x12},
                             {4, 29, 0x04, 0x11, 0x22}};
// Mirror of hostNvs: the same index has the same length and selector but the opposite direction,
// so an output on one side meets an input on the other. At index 0, for instance, the controller
// sends 13 bytes on selector 0x11 0x01 and the host receives them. Change both tables together.
const NvPreset controllerNvs[5] = {{0, 13, 0x05, 0x11, 0x01},
                                   {1, 12, 0x04, 0x12, 0x02},
                                   {2, 20, 0x04, 0x12, 0x11},
                                   {3, 20, 0x05, 0x11, 0x12},
                                   {4, 29, 0x05, 0x11, 0x22}};
// Versions 14 and 15 of the controller share one NV table, but each needs its own row because
// deviceDescription() matches the version exactly. The host row carries version 0, which is what
// setHostNvs() looks for.
const DEVICE devices[3] = {{networkType, hostNode, 0, hostNvs, 5},
                           {networkType, controllerNode, 14, controllerNvs, 5},
                           {networkType, controllerNode, 15, controllerNvs, 5}};
namespace {
const quint8 required[1] = {controllerNode};
const quint8 optional[1] = {0};
} // namespace
// The controller must be present and node 0 may be; checkValidSystem() rejects a system with any
// further node.
const VALID_SYSTEM validSystems[1] = {{networkType, required, 1, optional, 1}};
const SubnetId subnetId = {QStringLiteral("Dampex_CTRL"), controllerNode, networkType};
} // namespace DampedAcTables

// The list starts with fixed name prefixes, each with its node and then its subnet. addSubnetIds()
// appends behind them, so on overlapping prefixes these entries win.
Startup::Startup(QObject* receiver, CNm* nm, CLm* lm, QTextStream* log)
    : m_receiver(receiver)
    , m_nm(nm)
    , m_lm(lm)
    , m_log(log)
    , subnetIds{{QStringLiteral("PM_VTT"), 1, 1},
                {QStringLiteral("PM_VTBK"), 2, 1},
                {QStringLiteral("PM_VTPK"), 6, 1},
                {QStringLiteral("PM_VTSK"), 5, 1},
                {QStringLiteral("PM_HTDR"), 6, 1}}
{}

Startup::~Startup()
{
    // Stopping belongs in this destructor, because the members that run() and wakeForStop() use
    // are destroyed as soon as its body ends.
    stop();
}

// Keeps the pointer and copies nothing, so the rows must outlive this object. A null table forces
// the count to 0, which keeps the lookup loops from touching it. Set the tables before the
// sequence runs, since it reads them without a lock.
void Startup::setDevices(const DEVICE* rows, quint32 count)
{
    m_devices = rows;
    m_deviceCount = rows ? count : 0;
}

void Startup::setValidSystems(const VALID_SYSTEM* rows, quint32 count)
{
    m_validSystems = rows;
    m_validSystemCount = rows ? count : 0;
}

void Startup::setHostPreset(const HOST_PRESET* rows, quint32 count)
{
    m_hostPresets = rows;
    m_hostPresetCount = rows ? count : 0;
}

void Startup::addSubnetIds(const QString& name, quint8 node, quint8 subnet)
{
    subnetIds.append({name, node, subnet});
}

// Only records the mode and the host's address; the work happens in run(). Both numbers are cut to
// their low 8 bits, so 0x0101 would become 0x01. The image file name is cleared because this mode
// and the two built on it use none.
void Startup::startupHostPreset(quint16 subnet, quint16 node)
{
    m_mode = StartupHostPreset;
    networkType = quint8(subnet);
    hostNode = quint8(node);
    imageFile.clear();
}

void Startup::startupNormal(quint16 subnet, quint16 node)
{
    // The shared settings come first because this call also sets the mode, which the next line
    // then replaces. The other way round the mode would end up as StartupHostPreset.
    startupHostPreset(subnet, node);
    m_mode = StartupNormal;
}

void Startup::startupFull(quint16 subnet, quint16 node)
{
    startupHostPreset(subnet, node);
    m_mode = StartupFull;
}

// The file modes take no address from the caller: the host is always subnet 1, node 127.
void Startup::startupLoadFromFile(const QString& fileName)
{
    m_mode = StartupLoadFromFile;
    networkType = 1;
    hostNode = 127;
    imageFile = fileName;
}

void Startup::startupStoreToFile(const QString& fileName)
{
    startupLoadFromFile(fileName);
    m_mode = StartupStoreToFile;
}

LonResult Startup::getLonResult() const
{
    // The result is written by the worker while other threads may ask for it, so the copy is made
    // under the lock.
    QMutexLocker lock(&m_resultMutex);
    return lonResult;
}

void Startup::wakeForStop()
{
    // Ends the procedure the configuration manager runs for this sequence; every later step
    // then fails at once.
    if (m_lm)
        m_lm->stop();
}

// The event carries no data; it only prompts the receiver to look at the stored state. Posting is
// thread-safe and hands the event over to Qt, and the receiver handles it in its own thread.
void Startup::post()
{
    // A stopped start-up reports nothing more.
    if (m_receiver && !isStopRequested())
        QCoreApplication::postEvent(m_receiver, new QEvent(QEvent::Type(progressEventType)));
}

void Startup::progress(LmMode state)
{
    // Stored before the event is posted, so the handler sees at least this state. If several
    // events are waiting, the first one handled may already see a later state.
    m_lonState.store(state);
    post();
}

void Startup::run()
{
    // Without the link or the configuration manager the run ends silently: no result is stored,
    // the done flag stays as it was and no event is posted.
    if (!m_nm || !m_lm)
        return;
    // The whole sequence runs without the lock held, so getLonResult() is never blocked for its
    // duration.
    const LonResult result = startup();
    {
        QMutexLocker lock(&m_resultMutex);
        lonResult = result;
    }
    // Set after the result, so whoever sees the flag finds the final result in place. The event
    // follows last for the same reason.
    m_done.store(true);
    if (result.isOk())
        okResult();
    else
        failedResult();
    post();
}

// Does nothing without a log. Text is not flushed here; dumpEnd() does that after a table.
void Startup::prn(const QString& text)
{
    if (m_log)
        *m_log << text;
}

void Startup::writeImage(const QString& fileName, bool nominal)
{
    // The sequence goes on without an image that cannot be written; the writer logged why.
    m_lm->writeNetworkConfigurationToXmlFile(fileName, nominal);
}

LonResult Startup::startup()
{
    // Full, load-from-file and store-to-file read the tables held by the devices. Host preset,
    // normal and full take NV definitions from the DEVICE rows. Only full does both.
    const bool reads = m_mode == StartupFull || m_mode == StartupLoadFromFile ||
                       m_mode == StartupStoreToFile;
    const bool definesFromDevices =
        m_mode == StartupHostPreset || m_mode == StartupNormal || m_mode == StartupFull;

    // 1-2: the interface and the host.
    prn(QStringLiteral("\n\ninit pc card ..."));
    LonResult result = m_lm->initPCCard(networkType, hostNode);
    if (!result.isOk())
        return result;
    const Node host = m_lm->getHost();
    prn(QStringLiteral("\n  host neuron id: ") + neuronIdColumns(host.neuronId));
    prn(QStringLiteral("\ninit pc ok"));
    progress(LmCardReady);

    // 3-4: the nodes and their addresses.
    prn(QStringLiteral("\n\ndetect nodes ..."));
    result = m_lm->detectNodes();
    if (!result.isOk()) {
        prn(QStringLiteral("\ndetect nodes ... failed"));
        return result;
    }
    const QList<Node> found = m_lm->getNodesFoundOnStartup();
    // An empty network is an error even though the detection itself succeeded, since the later
    // steps need nodes to work on.
    if (found.isEmpty()) {
        prn(QStringLiteral("\ndetect nodes ... failed, no nodes found"));
        return InvalidSystemError;
    }
    prn(QStringLiteral("\ndetect nodes ... ok"));
    printDetectedNodes();
    prn(QStringLiteral("\n\ndetermine subnet node addresses ..."));
    // The loop works on a copy of each node: address, version and variant are filled in from the
    // id string, and insertNode() then hands the completed copy to the manager. The later steps go
    // through the manager's node map, not through this list.
    for (Node node : found) {
        const QString idText = QString::fromLatin1(node.idStr, sizeof node.idStr);
        getSubnetNodeID(idText, node.subnet, node.node);
        getVersion(idText, node.version, node.variant);
        m_lm->insertNode(node);
    }
    printAssignedSubnetNodeAdr();
    prn(QStringLiteral("\n\ndetermine subnet node addresses ... ok"));

    // 5: identity and boot-up addresses.
    prn(QStringLiteral("\n\nget node information"));
    result = m_lm->scanNet();
    if (!result.isOk())
        return result;
    printExternalNodes();
    progress(LmNodesDetected);

    // 6: the devices' tables.
    if (reads) {
        prn(QStringLiteral("\n\nread network configuration ..."));
        result = m_lm->readConfiguration();
        if (!result.isOk()) {
            prn(QStringLiteral("\nread network configuration failed"));
            return result;
        }
        prn(QStringLiteral("\nread network configuration ok"));
        progress(LmConfigRead);
        printNvCnfg(false, false);
        printAddrCnfg(false, false);
        writeImage(QStringLiteral("netImageAfterStartup.xml"), false);
        // Storing ends here with success: nothing is checked or changed on the devices or the host
        // interface, and LmConfigured is not reported. The receiver learns of the end from the
        // done flag and the event posted by run().
        if (m_mode == StartupStoreToFile) {
            writeImage(imageFile, false);
            return LonResultOk;
        }
    }

    // 7-10: NV definitions and nominal tables.
    if (definesFromDevices) {
        prn(QStringLiteral("\n\nset host nv lists ..."));
        result = setHostNvs(networkType);
        if (!result.isOk()) {
            prn(QStringLiteral("\nset host nv list failed"));
            return result;
        }
        prn(QStringLiteral("\nset host nv list ok"));
    }
    if (m_mode == StartupHostPreset) {
        prn(QStringLiteral("\n\npreset host nv and addr tables ..."));
        result = presetHostNvAddrTables();
        if (!result.isOk()) {
            prn(QStringLiteral("\npreset host nv and addr tables failed"));
            return result;
        }
        prn(QStringLiteral("\npreset host nv and addr tables ok"));
    }
    if (m_mode == StartupNormal || m_mode == StartupFull) {
        prn(QStringLiteral("\n\nset node nv lists ..."));
        // The list of keys is a snapshot, so it stays valid while setNodeNvs() changes the
        // manager's data. A single node without a matching device row ends the whole start-up.
        const QList<quint8> nodes = m_lm->getNodeMap().keys();
        for (quint8 node : nodes) {
            result = setNodeNvs(networkType, node);
            if (!result.isOk()) {
                prn(QStringLiteral("\nset node nv lists failed"));
                return result;
            }
        }
        prn(QStringLiteral("\nset node nv lists ok"));
    }
    if (m_mode == StartupLoadFromFile) {
        prn(QStringLiteral("\n\nread network configuration from file ..."));
        if (!m_lm->readNetworkNomConfigurationFromXmlFile(imageFile)) {
            prn(QStringLiteral("\nread network configuration from file failed"));
            return FileLoadError;
        }
    }

    // 11-14: the check.
    prn(QStringLiteral("\n\ncheck network configuration ..."));
    // Here the first argument is true in the modes that defined the nodes' NVs above, the second
    // in those that have read the devices' tables. Host preset passes false for both.
    result = m_lm->checkConfiguration(m_mode == StartupNormal || m_mode == StartupFull,
                                      m_mode == StartupFull || m_mode == StartupLoadFromFile);
    // Written and printed before the result is examined, so the nominal tables are on record even
    // when the check fails.
    if (m_mode == StartupFull || m_mode == StartupLoadFromFile) {
        writeImage(QStringLiteral("netImageNom.xml"), true);
        printNvCnfg(true, true);
        printAddrCnfg(true, true);
    }
    if (!result.isOk()) {
        prn(QString::asprintf("\n r1=%x", result.detail1));
        prn(QString::asprintf("\n r2=%x", result.detail2));
        prn(QString::asprintf("\n r3=%x", result.detail3));
        prn(QString::asprintf("\n r4=%x", result.detail4));
        prn(QStringLiteral("\ncheck network configuration failed"));
        return result;
    }
    // A successful check has two outcomes, and the manager's mode tells them apart: LmConfigured
    // means the network already fits, anything else means reconfiguration is needed.
    if (m_lm->getMode() == LmConfigured) {
        prn(QStringLiteral("\ncheck network configuration ok"));
    } else {
        // 15: reconfiguration passes.
        prn(QStringLiteral("\ncheck network configuration ok, reconfiguration required"));
        progress(LmReconfigRequired);
        // The loop has no condition of its own. It ends by break once the check reports
        // LmConfigured, by return on a failed step, or with InternalError when the pass numbered
        // passes still leaves work to do. Each pass reads the tables back before checking, so the
        // check sees what the devices now hold.
        for (int pass = 1;; ++pass) {
            prn(QStringLiteral("\n\nperform reconfiguration %1 ...").arg(pass));
            result = m_lm->performReconfiguration();
            if (!result.isOk()) {
                prn(QStringLiteral("\nperform reconfiguration failed"));
                return result;
            }
            prn(QStringLiteral("\nperform reconfiguration ok"));
            prn(QStringLiteral("\n\nread network configuration again ..."));
            result = m_lm->readConfiguration();
            if (!result.isOk()) {
                prn(QStringLiteral("\nread network configuration failed"));
                return result;
            }
            prn(QStringLiteral("\nread network configuration again ok"));
            writeImage(QStringLiteral("netImageAfterReconfiguartion%1.xml").arg(pass), false);
            prn(QStringLiteral("\n\ncheck network configuration again ..."));
            if (m_mode == StartupLoadFromFile)
                m_lm->readNetworkNomConfigurationFromXmlFile(imageFile);
            // The second argument is true in each mode here, because the tables have just been
            // read again even if the mode skipped that earlier.
            result = m_lm->checkConfiguration(m_mode == StartupFull, true);
            if (!result.isOk()) {
                prn(QStringLiteral("\ncheck network configuration again failed"));
                return result;
            }
            if (m_lm->getMode() == LmConfigured) {
                prn(QStringLiteral("\ncheck network configuration again ok"));
                break;
            }
            if (pass == passes) {
                prn(QStringLiteral("\n S e r i o u s   e r r o r !"));
                return InternalError;
            }
            prn(QStringLiteral("\ncheck network configuration again ok, reconfiguration "
                               "required"));
        }
    }

    // 16: the host interface.
    prn(QStringLiteral("\n\nconfiguring host interface ..."));
    // Reached only with the network in its configured state; LmConfigured is reported after this
    // last step succeeds, so a receiver seeing it can rely on the host interface being set up too.
    result = m_lm->setHostNomAddrGroupCnfg();
    if (!result.isOk()) {
        prn(QStringLiteral("\nconfiguring host interface failed"));
        return result;
    }
    prn(QStringLiteral("\nconfiguring host interface ok"));
    progress(LmConfigured);
    return LonResultOk;
}

// A known name prefix decides the address, and the first match wins: an id beginning with PM_VTBK
// gives node 2 in subnet 1. Otherwise the id is read as hexadecimal digits, two for the subnet and
// two for the node, so 050A00E1 gives subnet 5 and node 10.
void Startup::getSubnetNodeID(const QString& idText, quint8& subnet, quint8& node) const
{
    for (const SubnetId& id : subnetIds) {
        if (idText.startsWith(id.name)) {
            subnet = id.subnet;
            node = id.node;
            return;
        }
    }
    subnet = quint8(hexOrZero(idText.mid(0, 2)));
    node = quint8(hexOrZero(idText.mid(2, 2)));
}

void Startup::getVersion(const QString& idText, quint16& version, quint8& variant)
{
    // Ids with these first letters are not parsed for a version, and version and variant keep the
    // values the node came with.
    if (idText.startsWith(QLatin1Char('V')) || idText.startsWith(QLatin1Char('H')))
        return;
    const QString digits = idText.mid(4, 3);
    prn(digits + QLatin1Char(' '));
    // Three hexadecimal digits give at most 0xFFF, and the eighth character is the variant:
    // 050A00E1 yields version 14 and variant 1. Too short an id gives empty pieces and thus 0.
    version = quint16(hexOrZero(digits));
    variant = quint8(hexOrZero(idText.mid(7, 1)));
}

LonResult Startup::setHostNvs(quint8 type)
{
    const DEVICE* row = deviceDescription(hostNode, 0, type);
    if (!row)
        return LonResult(DeviceVersionNotInImageError, hostNode, 0, 0, 0);
    // The position in the table is the NV index that is set; the row's own index column is not
    // consulted, so rows must stay in order. A failure returns at once and leaves the earlier
    // definitions set.
    for (int j = 0; j < row->nvCount; ++j) {
        const LonResult result = m_lm->setHostNv(nvOf(row->nvs[j]), quint8(j));
        if (!result.isOk())
            return result;
    }
    return LonResultOk;
}

// The row is chosen by the version the manager holds for the node, so the node must be known and
// its version settled before this is called.
LonResult Startup::setNodeNvs(quint8 type, quint8 node)
{
    ExternalNodeInfo info;
    const LonResult known = m_lm->getExternalNodeInfo(node, info);
    if (!known.isOk())
        return known;
    const DEVICE* row = deviceDescription(node, info.version, type);
    // The error names the node and the unmatched version as high and low byte; version 15 appears
    // as 0x00 and 0x0F.
    if (!row)
        return LonResult(DeviceVersionNotInImageError, node, quint8(info.version >> 8),
                         quint8(info.version & 0xFF), 0);
    for (int j = 0; j < row->nvCount; ++j) {
        const LonResult result = m_lm->setNodeNv(node, nvOf(row->nvs[j]), quint8(j));
        if (!result.isOk())
            return result;
    }
    return LonResultOk;
}

LonResult Startup::presetHostNvAddrTables()
{
    prn(QStringLiteral("\n\npresetHostNvAddrTables ..."));
    // The nominal tables are initialised before a preset is looked for, so they are reset even
    // when none fits and the method fails.
    m_lm->InitHostNomTables();
    const QMap<quint8, quint8> nodes = m_lm->getNodeMap();
    for (quint32 r = 0; r < m_hostPresetCount; ++r) {
        const HOST_PRESET& preset = m_hostPresets[r];
        ExternalNodeInfo info;
        // A preset applies if its node is present and has exactly the preset's version. The first
        // one that fits is used and the rest are ignored, so the order of the rows matters.
        if (!nodes.contains(preset.node) || !m_lm->getExternalNodeInfo(preset.node, info).isOk() ||
            info.version != preset.version)
            continue;
        for (int i = 0; i < preset.nvIndexCount; ++i)
            m_lm->setHostNomNvAddrTableIndex(preset.nvIndexes[i].nvIndex,
                                             preset.nvIndexes[i].addrIndex);
        for (int i = 0; i < preset.addrCount; ++i) {
            const HostAddrPreset& a = preset.addrs[i];
            // Packs the fields into the bytes of an address table entry. Domain 1 with member 5
            // gives 0x85, repeat timer 2 with retry 3 gives 0x23, receive timer 4 with transmit
            // timer 5 gives 0x45. The masks keep an oversized value from spilling into its
            // neighbour.
            m_lm->appendHostNomAddrCnfg(NM_query_addr_response::fromBytes(
                a.type, quint8(((a.domain & 0x01) << 7) | (a.member_or_node & 0x7F)),
                quint8(((a.rpt_timer & 0x0F) << 4) | (a.retry & 0x0F)),
                quint8(((a.rcv_timer & 0x0F) << 4) | (a.tx_timer & 0x0F)), a.group_or_subnet));
        }
        prn(QStringLiteral("\npresetHostNvAddrTables ... ok"));
        return LonResultOk;
    }
    prn(QStringLiteral("\npresetHostNvAddrTables ... failed"));
    return InvalidSystemError;
}

LonResult Startup::checkValidSystem(quint8 subnet, const QMap<quint8, quint8>& nodes)
{
    prn(QStringLiteral("\n\ncheckValidSystem ..."));
    for (quint32 r = 0; r < m_validSystemCount; ++r) {
        const VALID_SYSTEM& row = m_validSystems[r];
        if (row.subnet != subnet)
            continue;
        // Nodes are struck off this list as the row accounts for them. The row fits if no required
        // node was missing and nothing is left over; optional nodes may be absent. A required node
        // must be listed once only, as a second removal finds nothing and counts as missing.
        QList<quint8> present = nodes.keys();
        bool allRequired = true;
        for (int i = 0; i < row.requiredCount; ++i)
            allRequired = present.removeAll(row.required[i]) > 0 && allRequired;
        for (int i = 0; i < row.optionalCount; ++i)
            present.removeAll(row.optional[i]);
        if (allRequired && present.isEmpty()) {
            prn(QStringLiteral("\ncheckValidSystem ... ok"));
            return LonResultOk;
        }
    }
    prn(QStringLiteral("\ncheckValidSystem ... failed"));
    return InvalidSystemError;
}

QMap<quint8, quint8> Startup::detectDeviceTypes(quint8 subnet) const
{
    // Keyed by node, so rows for several versions of one node give a single entry. The value is
    // always 0, and node 17 is left out.
    QMap<quint8, quint8> types;
    for (quint32 r = 0; r < m_deviceCount; ++r)
        if (m_devices[r].subnet == subnet && m_devices[r].node != 17)
            types.insert(m_devices[r].node, 0);
    return types;
}

// Node, version and subnet must all match exactly; there is no fallback to a neighbouring version.
// The result points into the caller's table and is null when no row fits.
const DEVICE* Startup::deviceDescription(quint8 node, quint16 version, quint8 subnet) const
{
    for (quint32 r = 0; r < m_deviceCount; ++r)
        if (m_devices[r].node == node && m_devices[r].version == version &&
            m_devices[r].subnet == subnet)
            return &m_devices[r];
    return nullptr;
}

// Console dumps.

void Startup::dumpHead(int ruler, const QString& title, const QString& header)
{
    const QString line = QStringLiteral("\n") + QString(ruler, QLatin1Char('='));
    prn(QStringLiteral("\n") + line + title + line + header);
}

void Startup::dumpEnd(int ruler)
{
    prn(QStringLiteral("\n") + QString(ruler, QLatin1Char('+')));
    // Flushing once per table brings out the buffered step messages before it as well.
    if (m_log)
        m_log->flush();
}

void Startup::printDetectedNodes()
{
    // prn() would discard the text anyway; returning early saves the queries to the manager. The
    // other dumps do the same.
    if (!m_log)
        return;
    dumpHead(nodeRuler, QStringLiteral("\n  Detected Nodes"),
             QStringLiteral("\n+ +++++ neuron-id +++++ id_str +"));
    for (const Node& node : m_lm->getNodesFoundOnStartup())
        prn(QStringLiteral("\n| ") + neuronIdColumns(node.neuronId) + QStringLiteral(" | ") +
            idColumns(node.idStr));
    dumpEnd(nodeRuler);
}

void Startup::printAssignedSubnetNodeAdr()
{
    if (!m_log)
        return;
    dumpHead(nodeRuler, QStringLiteral("\n  Assigned Subnet Node Addresses"),
             QStringLiteral("\n+ subnet + node +++++ neuron-id +++++ id_str +"));
    const QList<quint8> nodes = m_lm->getNodeMap().keys();
    for (quint8 node : nodes) {
        ExternalNodeInfo info;
        const LonResult result = m_lm->getExternalNodeInfo(node, info);
        // A node whose data cannot be fetched is noted in the debug log and skipped, so the dump
        // goes on and the start-up result is unaffected.
        if (!result.isOk()) {
            qxtLog->debug(logTag, QString::asprintf("0x%02X 0x%02X", result.code, 0));
            qxtLog->debug(logTag, QStringLiteral("ungleich"));
            continue;
        }
        prn(QString::asprintf("\n|  0x%02X | 0x%02X | ", info.subnet, info.node) +
            neuronIdColumns(info.neuronId) + QStringLiteral(" | ") + idColumns(info.idStr) +
            QStringLiteral(" |"));
    }
    dumpEnd(nodeRuler);
}

void Startup::printExternalNodes()
{
    if (!m_log)
        return;
    dumpHead(nodeRuler, QStringLiteral("\n  External Nodes"),
             QStringLiteral("\n+ name + subnet + node + version + variant +++++ neuron-id "
                            "+++++ err + state + nv's +"));
    const QList<quint8> nodes = m_lm->getNodeMap().keys();
    for (quint8 node : nodes) {
        ExternalNodeInfo info;
        ExternalNodeState state;
        // The state is asked for only if the identity was found, and one result covers both, so a
        // row is printed only with complete data.
        LonResult result = m_lm->getExternalNodeInfo(node, info);
        if (result.isOk())
            result = m_lm->getExternalNodeState(node, state);
        if (!result.isOk()) {
            qxtLog->debug(logTag, QString::asprintf("0x%02X 0x%02X", result.code, 0));
            qxtLog->debug(logTag, QStringLiteral("ungleich"));
            continue;
        }
        prn(QString::asprintf("\n|   0x%02X | 0x%02X |  0x%04X | 0x%02X | ", info.subnet,
                              info.node, info.version, info.variant) +
            neuronIdColumns(info.neuronId) +
            QString::asprintf(" | %3i |  0x%0X | %4i |", state.err, state.state, info.nvCount));
    }
    dumpEnd(nodeRuler);
}

void Startup::printNvCnfg(bool nominal, bool withHost)
{
    if (!m_log)
        return;
    const QString header =
        QStringLiteral("\n+ nb + dir + selec + addr_idx + service + priority + turnard. +");
    dumpHead(nvRuler,
             QLatin1String(nominal ? "\n  Nominal " : "\n  ") +
                 QStringLiteral("Nv Configuration Tables"),
             QString());
    auto row = [this](int index, const NM_query_nv_cnfg_response& entry) {
        prn(QString::asprintf("\n|%3i ", index) +
            QLatin1String(entry.isOutput() ? "|  o  " : "|  i  ") +
            QString::asprintf("| %2X %2X | %8i | %7i | %8i | %8i |", entry.selectorHi(),
                              entry.selectorLo(), entry.addressIndex(), entry.service(),
                              entry.priority() ? 1 : 0, entry.turnaround() ? 1 : 0));
    };
    if (withHost) {
        prn(QStringLiteral("\nHost:") + header);
        const Node host = m_lm->getHost();
        // Limited by both the table size and the NV count, so at() stays in range and entries
        // beyond the host's NVs are not shown.
        const int rows = qMin(host.nomNvCnfg.size(), int(host.nvCount));
        for (int i = 0; i < rows; ++i)
            row(i, host.nomNvCnfg.at(i));
    }
    const QList<quint8> nodes = m_lm->getNodeMap().keys();
    for (quint8 node : nodes) {
        prn(QString::asprintf("\nNode 0x%02X:", node) + header);
        NM_query_nv_cnfg_response entry;
        // The table length is not asked for: rows are fetched by rising index until the first
        // query that fails. An error in the middle therefore looks like the end of the table.
        for (quint32 i = 0; m_lm->getExternalNodeNvCnfg(node, i, nominal, entry).isOk(); ++i)
            row(int(i), entry);
    }
    dumpEnd(nvRuler);
}

void Startup::printAddrCnfg(bool nominal, bool withHost)
{
    if (!m_log)
        return;
    const QString header =
        QStringLiteral("\n+ nb + type + mb/nd + gr/sb + rptTm + retry + rcvTm + txTm +");
    dumpHead(addrRuler,
             QLatin1String(nominal ? "\n  Nominal " : "\n  ") +
                 QStringLiteral("Address Configuration Tables"),
             QString());
    auto row = [this](int index, const NM_query_addr_response& entry) {
        prn(QString::asprintf("\n|%3i | 0x%02X |  0x%02X |  0x%02X | %5i | %5i | %5i | %4i |",
                              index, entry.type(), entry.memberOrNode(), entry.groupOrSubnet(),
                              entry.repeatTimer(), entry.retry(), entry.receiveTimer(),
                              entry.transmitTimer()));
    };
    if (withHost) {
        prn(QStringLiteral("\nHost:") + header);
        const Node host = m_lm->getHost();
        // Unlike the NV table, the host's address list is printed in full, with no separate count
        // to limit it.
        for (int i = 0; i < host.nomAddrCnfg.size(); ++i)
            row(i, host.nomAddrCnfg.at(i));
    }
    const QList<quint8> nodes = m_lm->getNodeMap().keys();
    for (quint8 node : nodes) {
        prn(QString::asprintf("\nNode 0x%02X:", node) + header);
        NM_query_addr_response entry;
        // Ends at the first index the manager does not answer with success, as in printNvCnfg(); a
        // node with no entries prints just its header.
        for (quint32 i = 0; m_lm->getExternalNodeAddrCnfg(node, i, nominal, entry).isOk(); ++i)
            row(int(i), entry);
    }
    dumpEnd(addrRuler);
}
