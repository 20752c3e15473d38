#pragma once

// Test access to a CLm's tables and mode, standing in for the network steps that fill them.

#include "common/lon/clm.h"

class CLmProbe
{
public:
    static void setMode(CLm& lm, LmMode mode) { lm.mode = mode; }
    static Node& host(CLm& lm) { return lm.host; }
    static NodeTable& nodes(CLm& lm) { return lm.externalNodes; }
    static QList<QPair<quint8, quint8>> nodeTypes(CLm& lm) { return lm.nodeTypes; }
};

namespace lontest {

inline Nv nv(quint8 length, quint8 flags, quint16 selectorHi, quint16 selectorLo,
             quint8 service = 0)
{
    Nv definition;
    definition.length = length;
    definition.flags = flags;
    definition.selectorHi = selectorHi;
    definition.selectorLo = selectorLo;
    definition.service = service;
    return definition;
}

inline Node node(quint8 subnet, quint8 number, const QString& id = QString())
{
    Node n;
    n.subnet = n.subnetBootup = subnet;
    n.node = n.nodeBootup = number;
    n.state = Node::configuredState;
    n.setIdText(id);
    return n;
}

// The damped-AC network: host 8/0x12 and controller 8/0x11, five NVs each on their own
// selector, each an output on one side and an input on the other.
inline void dampedAcNodes(Node& host, Node& controller)
{
    struct Row
    {
        quint8 length;
        bool hostOutput;
        quint16 hi;
        quint16 lo;
    };
    const Row rows[] = {{13, false, 0x11, 0x01},
                        {12, true, 0x12, 0x02},
                        {20, true, 0x12, 0x11},
                        {20, false, 0x11, 0x12},
                        {29, false, 0x11, 0x22}};
    host = node(8, 0x12);
    controller = node(8, 0x11, QStringLiteral("0811E0F1"));
    quint8 index = 0;
    for (const Row& row : rows) {
        host.nvs.insert(index, nv(row.length, row.hostOutput ? 0x01 : 0x00, row.hi, row.lo));
        controller.nvs.insert(index, nv(row.length, row.hostOutput ? 0x00 : 0x01, row.hi, row.lo));
        ++index;
    }
    host.nvCount = controller.nvCount = 5;
}

} // namespace lontest
