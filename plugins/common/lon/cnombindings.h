#pragma once

// The NV bindings of a LON network. NVs sharing one selector belong together; among them
// outputs send to inputs. The selector groups become bindings (one output to one input, the
// only output of a group to all its inputs, or one of several outputs to all inputs), and every
// node gets the address entries and NV address indexes these bindings need: a subnet/node entry
// where one output feeds one input, a group entry on every member where it feeds several.
// Created for one calculation on a node table and discarded afterwards.

#include "common/lon/lonnode.h"

#include <QList>
#include <QMap>

class QTextStream;

struct NvMember
{
    quint8 direction = 0; // 1 output, 0 input
    quint8 node = 0;
    quint8 nvIndex = 0;
};

struct NvBinding
{
    enum Kind : qint32
    {
        OneToOne = 0,
        OneToGroup = 1,
        OneOfManyToGroup = 2,
    };

    QList<NvMember> members;
    qint32 kind = OneToOne;
    quint8 outputs = 0;
    quint8 inputs = 0;
    quint16 selectorHi = 0;
    quint16 selectorLo = 0;
    quint8 service = 0;
};

class CNomBindings
{
public:
    static constexpr quint8 repeatRetry = 0x43;   // repeat timer 4, retry count 3
    static constexpr quint8 receiveTransmit = 0x97; // receive timer 9, transmit timer 7

    CNomBindings(quint8 hostNode, NodeTable& nodes, QTextStream* log);

    // Replaces the nominal tables of every node from the NV definitions.
    void calculateNominal();
    // Whether every node holds its nominal tables; the first difference goes to the log.
    bool compareWithActual();
    // Prints the groups and bindings implied by the nominal NV tables; changes no table.
    void printNominalBindings();

    void collectFromNvDefinitions();
    void collectFromNominalTables();
    void rebuildNominalNvTables();
    void groupIntoBindings();
    void assignAddresses();
    // The index of the owner's subnet/node entry towards the target, appended when missing.
    int findOrAddNodeEntry(Node& owner, const Node& target);

    const QMap<quint32, NvBinding>& groups() const { return m_groups; }
    const QList<NvBinding>& bindings() const { return m_bindings; }

private:
    static quint32 key(quint16 selectorHi, quint16 selectorLo)
    {
        return quint32(selectorHi) | (quint32(selectorLo) << 16);
    }
    NvBinding& groupFor(quint16 selectorHi, quint16 selectorLo);
    // The nominal NV entry of a member, or nullptr when its node or table has no such entry.
    NM_query_nv_cnfg_response* nominalEntry(const NvMember& member);
    bool sameMembers(const NvBinding& earlier, const NvBinding& binding) const;
    void print(const QString& text);
    void printTableHead(const QString& title);

    quint8 m_hostNode;
    NodeTable& m_nodes;
    QTextStream* m_log;
    QMap<quint32, NvBinding> m_groups;
    QList<NvBinding> m_bindings;
};
