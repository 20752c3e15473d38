#pragma once

// The procedures that advance every external node on its own: one request to each node at
// once, then, after every message the link received, each node whose order is decided takes its
// next step. A failed order marks the node (err 2) and finishes it; the procedure itself ends
// with ResultOk once every node is finished, and the nodes' err fields tell what failed, unless
// the link was lost or the procedure stopped meanwhile.

#include "common/lon/cnmuser.h"

class CNodeProcedure : public CProcess
{
    Q_OBJECT

public:
    ~CNodeProcedure() override;

    void run() override;

protected:
    static constexpr int finished = -1;

    struct WorkEntry
    {
        quint8 node = 0;
        int step = finished;
        int nvIndex = 0;
        int addrIndex = 0;
        qint32 handle = 0;
        int retries = 0;
    };

    CNodeProcedure(CNm* nm, NodeTable& nodes);

    // Sends the node's first request and sets its step, or leaves it finished.
    virtual void begin(WorkEntry& entry, Node& node) = 0;
    // The node's order was decided: its response when it succeeded.
    virtual void completed(WorkEntry& entry, Node& node, bool ok, const ExplicitMsg& response) = 0;
    // Pause after each look at the orders.
    virtual int lookPauseMs() const { return 0; }

    // Sends a message to the node by its Neuron ID and subnet; the entry takes the step.
    void send(WorkEntry& entry, const Node& node, int step, quint8 code, quint8 dataLength,
              const quint8* data, quint8 serviceType = LonMsg::serviceRequest);
    static void fail(WorkEntry& entry, Node& node)
    {
        node.err = 2;
        entry.step = finished;
    }

    CNm* m_nm;
    NodeTable& m_nodes;
    QList<WorkEntry> m_work;

private:
    void wakeForStop() override;
};

class CScanNet : public CNodeProcedure
{
    Q_OBJECT

public:
    CScanNet(CNm* nm, NodeTable& nodes);
    ~CScanNet() override;

protected:
    void begin(WorkEntry& entry, Node& node) override;
    void completed(WorkEntry& entry, Node& node, bool ok, const ExplicitMsg& response) override;

private:
    enum Step
    {
        Fetch,
        Read,
        Domain
    };
    void sendRead(WorkEntry& entry, Node& node);
    bool m_fetchFirst = false;
};

class CReadCfg : public CNodeProcedure
{
    Q_OBJECT

public:
    CReadCfg(CNm* nm, NodeTable& nodes);
    ~CReadCfg() override;

protected:
    void begin(WorkEntry& entry, Node& node) override;
    void completed(WorkEntry& entry, Node& node, bool ok, const ExplicitMsg& response) override;

private:
    enum Step
    {
        Status,
        NvConfig,
        Address
    };
};

class CReCfg : public CNodeProcedure
{
    Q_OBJECT

public:
    CReCfg(CNm* nm, NodeTable& nodes);
    ~CReCfg() override;

protected:
    void begin(WorkEntry& entry, Node& node) override;
    void completed(WorkEntry& entry, Node& node, bool ok, const ExplicitMsg& response) override;

private:
    enum Step
    {
        Domain,
        NvConfig,
        Address
    };
    // Sends the next NV or address update from the start index; false when there is none.
    bool nvUpdate(WorkEntry& entry, const Node& node, int from);
    bool addressUpdate(WorkEntry& entry, const Node& node, int from);
    void continueFrom(WorkEntry& entry, const Node& node, int nvFrom, int addrFrom);
};

class CNMode : public CNodeProcedure
{
    Q_OBJECT

public:
    static constexpr int retries = 3;
    static constexpr int lookPause = 10;

    CNMode(CNm* nm, NodeTable& nodes, quint8 mode, quint8 state);
    ~CNMode() override;

protected:
    void begin(WorkEntry& entry, Node& node) override;
    void completed(WorkEntry& entry, Node& node, bool ok, const ExplicitMsg& response) override;
    int lookPauseMs() const override { return lookPause; }

private:
    enum Step
    {
        Mode,
        Status
    };
    void sendMode(WorkEntry& entry, const Node& node);
    quint8 m_mode;
    quint8 m_state;
};
