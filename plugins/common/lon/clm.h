#pragma once

// The LON configuration manager: the system's picture of the network (the host node through
// which the PC takes part, and the external nodes), and the steps from which the start-up
// sequence is assembled. Its own thread is never started: every operation runs in the caller's
// thread, and one thread at a time uses it. A network step runs one procedure thread and waits
// for it; stop() from another thread stops that procedure too, and no further one starts.

#include "common/lon/lonnode.h"
#include "common/lon/cprocess.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>

class CNm;
class QTextStream;

enum LmMode : qint32
{
    LmIdle = 0,
    LmCardReady = 1,
    LmNodesDetected = 2,
    LmConfigRead = 3,
    LmReconfigRequired = 4,
    LmConfigured = 5,
};

class CLm : public CProcess
{
    Q_OBJECT

public:
    CLm(CNm* nm, QTextStream* log);
    ~CLm() override;

    // Network steps.
    LonResult initPCCard(quint8 subnet, quint8 node);
    LonResult detectNodes();
    LonResult scanNet();
    LonResult readConfiguration();
    LonResult performReconfiguration();
    LonResult setHostNomAddrGroupCnfg();

    // Tables.
    QList<Node> getNodesFoundOnStartup() const { return nodesFoundOnStartup; }
    LonResult insertNode(const Node& node);
    LonResult setHostNv(const Nv& nv, quint8 index);
    LonResult setNodeNv(quint8 node, const Nv& nv, quint8 index);
    LonResult InitHostNomTables();
    LonResult setHostNomNvAddrTableIndex(quint32 tableIndex, quint8 addressIndex);
    LonResult appendHostNomAddrCnfg(const NM_query_addr_response& entry);
    LonResult checkConfiguration(bool calculate, bool compare);
    void CalculateNomBindings();
    LonResult addNodeType(quint8 node);

    // Network image files.
    bool readNetworkNomConfigurationFromXmlFile(const QString& fileName);
    bool writeNetworkConfigurationToXmlFile(const QString& fileName, bool nominal) const;

    // Queries.
    LmMode getMode() const { return mode; }
    Node getHost() const { return host; }
    QMap<quint8, quint8> getNodeMap() const;
    bool existExternalNode(quint8 node) const { return externalNodes.contains(node); }
    LonResult getExternalNodeCnt(quint8& count) const;
    LonResult getExternalNodeInfo(quint8 node, ExternalNodeInfo& info) const;
    LonResult getExternalNodeState(quint8 node, ExternalNodeState& state) const;
    LonResult getExternalNodeNvCnfg(quint8 node, quint32 index, bool nominal,
                                    NM_query_nv_cnfg_response& entry) const;
    LonResult getExternalNodeAddrCnfg(quint8 node, quint32 index, bool nominal,
                                      NM_query_addr_response& entry) const;
    LonResult getExternalNodeAddrCnt(quint8 node, bool nominal, quint8& count) const;
    LonResult getHostNomNvCount(quint8& count) const;
    LonResult getHostNomAddrCount(quint8& count) const;
    LonResult getHostNomNvCnfg(quint32 index, NM_query_nv_cnfg_response& entry) const;
    LonResult getHostNomAddrCnfg(quint32 index, NM_query_addr_response& entry) const;

private:
    friend class CLmProbe;

    LonResult checkDataConsistency() const;
    // Runs the procedure to its end; its result (ResultFailed when it was stopped before it
    // decided).
    Result runProcedure(CProcess& procedure);
    void setNodeMode(quint8 nodeMode, quint8 state);
    void wakeForStop() override;
    // Writes to the log stream when there is one.
    void prn(const QString& text) const;
    bool modeAtLeast(LmMode required) const { return mode >= required; }

    Node host;
    NodeTable externalNodes;
    QList<Node> nodesFoundOnStartup;
    QList<QPair<quint8, quint8>> nodeTypes;
    CNm* m_nm;
    QTextStream* m_log;
    LmMode mode = LmIdle;

    QMutex m_procedureMutex;
    CProcess* m_procedure = nullptr;
};
