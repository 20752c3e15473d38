/*
 * Works out which address table entries and NV address indexes the nodes of a LON network need,
 * and checks what was read from the nodes against them. NVs are collected by selector into
 * m_groups, the groups are split into m_bindings with one output each, and from these the address
 * entries are written into the nominal tables of m_nodes. Each stage reads what the one before it
 * left, and neither m_groups nor m_bindings is cleared, so an object serves one calculation in the
 * order given by calculateNominal.
 */
#include "common/lon/cnombindings.h"

#include <QTextStream>

#include <algorithm>

#include <cstdio>

namespace {

// The pieces of the printed tables start with their own line break, so they can be joined freely
// and nothing has to end a line.
const QString ruleEqual = QStringLiteral("\n") + QString(68, QLatin1Char('='));
const QString rulePlus = QStringLiteral("\n") + QString(68, QLatin1Char('+'));
const QString columnHead =
    QStringLiteral("\n+ nb + selec + partners ++++++++++++++++++++++++++++++++++++++++++++");

} // namespace

// The node table is held by reference and changed in place, and the log is not owned, so both must
// outlive this object. A null log turns the table printing off.
CNomBindings::CNomBindings(quint8 hostNode, NodeTable& nodes, QTextStream* log)
    : m_hostNode(hostNode)
    , m_nodes(nodes)
    , m_log(log)
{}

void CNomBindings::calculateNominal()
{
    collectFromNvDefinitions();
    // The tables must be rebuilt before assignAddresses, because that step stores address indexes
    // in their entries.
    rebuildNominalNvTables();
    groupIntoBindings();
    assignAddresses();
}

void CNomBindings::printNominalBindings()
{
    collectFromNominalTables();
    groupIntoBindings();
}

NvBinding& CNomBindings::groupFor(quint16 selectorHi, quint16 selectorLo)
{
    // QMap inserts an empty group for a selector seen for the first time. The key holds the low
    // selector part in its upper half, so high 1 and low 2 give 0x00020001, and the groups are
    // visited by low part first.
    NvBinding& group = m_groups[key(selectorHi, selectorLo)];
    group.selectorHi = selectorHi;
    group.selectorLo = selectorLo;
    return group;
}

void CNomBindings::collectFromNvDefinitions()
{
    for (auto node = m_nodes.cbegin(); node != m_nodes.cend(); ++node) {
        for (auto nv = node->nvs.cbegin(); nv != node->nvs.cend(); ++nv) {
            NvBinding& group = groupFor(nv->selectorHi, nv->selectorLo);
            // Bit 0 of the flags is the direction, so a set bit makes the NV an output member.
            group.members.append({quint8(nv->flags & 0x01), node.key(), nv.key()});
            // A group has one service field, so the value of the NV visited last stands for all
            // its members.
            group.service = nv->service;
        }
    }
}

// The service of these groups stays 0, since only selector and direction are taken from the
// nominal entries. The listing goes to stdout whether or not there is a log.
void CNomBindings::collectFromNominalTables()
{
    for (auto node = m_nodes.cbegin(); node != m_nodes.cend(); ++node) {
        for (int i = 0; i < node->nomNvCnfg.size(); ++i) {
            const NM_query_nv_cnfg_response& entry = node->nomNvCnfg.at(i);
            const quint8 direction = entry.isOutput() ? 1 : 0;
            groupFor(entry.selectorHi(), entry.selectorLo())
                .members.append({direction, node.key(), quint8(i)});
            std::printf("%s", qPrintable(QString::asprintf(
                                  "\n selector: %2x %2x, node: %2x, nv_idx: %2i, dir: %2x",
                                  entry.selectorHi(), entry.selectorLo(), node.key(), i,
                                  direction)));
        }
    }
    std::fflush(stdout);
}

void CNomBindings::rebuildNominalNvTables()
{
    for (Node& node : m_nodes)
        node.rebuildNominalNvTable();
}

void CNomBindings::print(const QString& text)
{
    if (m_log)
        *m_log << text;
}

void CNomBindings::printTableHead(const QString& title)
{
    print(QStringLiteral("\n") + ruleEqual + QStringLiteral("\n  ") + title + ruleEqual +
          columnHead);
}

// Turns the selector groups into bindings that hold exactly one output. Two outputs and one input
// give two one-to-one bindings, one output and three inputs stay together as one binding, and two
// outputs and three inputs give two bindings of four members each.
void CNomBindings::groupIntoBindings()
{
    if (m_log) {
        printTableHead(QStringLiteral("Equal Selector Vectors"));
        int number = 0;
        for (const NvBinding& group : qAsConst(m_groups)) {
            QString line = QString::asprintf("\n| %2i | %2i %2i | ", number++, group.selectorHi,
                                             group.selectorLo);
            for (const NvMember& member : group.members)
                line += QString::asprintf(member.direction ? "  o%02x.%02i" : "  i%02x.%02i",
                                          member.node, member.nvIndex);
            print(line);
        }
        print(rulePlus);
    }

    for (const NvBinding& group : qAsConst(m_groups)) {
        QList<NvMember> outputs;
        QList<NvMember> inputs;
        for (const NvMember& member : group.members)
            (member.direction ? outputs : inputs).append(member);
        const int outputCount = outputs.size();
        const int inputCount = inputs.size();
        // A group with only senders or only receivers has no partner to address. It gets no
        // binding, and assignAddresses leaves the entries of its NVs untouched.
        if (outputCount == 0 || inputCount == 0)
            continue;

        // Builds the binding of one output picked out of several. Its service is 0 whatever the
        // group holds, so sameMembers can match it only with a binding whose service is 0 too.
        auto derived = [&group](qint32 kind, const QList<NvMember>& members, int inputs) {
            NvBinding binding;
            binding.members = members;
            binding.kind = kind;
            binding.outputs = 1;
            binding.inputs = quint8(inputs);
            binding.selectorHi = group.selectorHi;
            binding.selectorLo = group.selectorLo;
            binding.service = 0;
            return binding;
        };
        if (inputCount == 1 && outputCount == 1) {
            NvBinding binding = group;
            binding.kind = NvBinding::OneToOne;
            binding.outputs = 1;
            binding.inputs = 1;
            m_bindings.append(binding);
        } else if (inputCount == 1) {
            // The input stands first here; the reordering loop below must still run before
            // assignAddresses, which reads member 0 as the output and member 1 as the input.
            for (const NvMember& output : qAsConst(outputs))
                m_bindings.append(derived(NvBinding::OneToOne, {inputs.first(), output}, 1));
        } else if (outputCount == 1) {
            NvBinding binding = group;
            binding.kind = NvBinding::OneToGroup;
            binding.outputs = 1;
            binding.inputs = quint8(inputCount);
            m_bindings.append(binding);
        } else {
            for (const NvMember& output : qAsConst(outputs))
                m_bindings.append(
                    derived(NvBinding::OneOfManyToGroup, QList<NvMember>{output} + inputs,
                            inputCount));
        }
    }

    // The output leads every binding; the others keep their order.
    for (NvBinding& binding : m_bindings) {
        for (int i = 0; i < binding.members.size(); ++i) {
            if (binding.members.at(i).direction) {
                // For example i02, i03, o01 becomes o01, i02, i03. One move is enough because a
                // binding has a single output.
                binding.members.move(i, 0);
                break;
            }
        }
    }

    if (m_log) {
        printTableHead(QStringLiteral("Bindings"));
        int number = 0;
        for (const NvBinding& binding : qAsConst(m_bindings)) {
            QString line = QString::asprintf("\n| %2i | %2x %2x | ", number++, binding.selectorHi,
                                             binding.selectorLo);
            for (const NvMember& member : binding.members)
                line += QString::asprintf(member.direction ? "o%02x.%02i -> " : "i%02x.%02i ",
                                          member.node, member.nvIndex);
            print(line);
        }
        print(rulePlus);
        m_log->flush();
    }
}

// Outputs of one node that feed the same target node share one entry, so the address table does
// not grow with every binding. Only entries of type 1 are compared, because a group entry keeps a
// member number in the same field.
int CNomBindings::findOrAddNodeEntry(Node& owner, const Node& target)
{
    // The masked number is both searched for and stored; comparing the unmasked one could miss an
    // existing entry and append a second.
    const quint8 targetNode = target.node & 0x7F;
    for (int i = 0; i < owner.nomAddrCnfg.size(); ++i) {
        const NM_query_addr_response& entry = owner.nomAddrCnfg.at(i);
        if (entry.type() == 1 && entry.memberOrNode() == targetNode)
            return i;
    }
    owner.nomAddrCnfg.append(NM_query_addr_response::fromBytes(1, targetNode, repeatRetry,
                                                              receiveTransmit, target.subnet));
    return owner.nomAddrCnfg.size() - 1;
}

// The pointer leads into the node's own table, so writing through it changes the nominal
// configuration. It holds only while nomNvCnfg is not resized; assignAddresses appends to
// nomAddrCnfg alone.
NM_query_nv_cnfg_response* CNomBindings::nominalEntry(const NvMember& member)
{
    auto node = m_nodes.find(member.node);
    if (node == m_nodes.end() || member.nvIndex >= node->nomNvCnfg.size())
        return nullptr;
    return &node->nomNvCnfg[member.nvIndex];
}

// Compares node and direction but not the NV index, because a group address reaches nodes, not
// single NVs. An output on node 1 with inputs on nodes 2 and 3 thus matches a binding of other NVs
// in the same roles on these nodes, if the service is equal.
bool CNomBindings::sameMembers(const NvBinding& earlier, const NvBinding& binding) const
{
    if (earlier.members.size() != binding.members.size() || earlier.service != binding.service)
        return false;
    for (const NvMember& member : earlier.members) {
        const bool found = std::any_of(
            binding.members.cbegin(), binding.members.cend(), [&member](const NvMember& other) {
                return other.node == member.node && other.direction == member.direction;
            });
        if (!found)
            return false;
    }
    return true;
}

// Works through the bindings in list order, which matters because a group binding looks for a
// reusable group among the bindings before it, whose indexes are already set.
void CNomBindings::assignAddresses()
{
    quint8 groupCounter = 0;
    for (int b = 0; b < m_bindings.size(); ++b) {
        const NvBinding& binding = m_bindings.at(b);
        if (binding.kind == NvBinding::OneToOne) {
            const NvMember& output = binding.members.at(0);
            const NvMember& input = binding.members.at(1);
            auto outputNode = m_nodes.find(output.node);
            auto inputNode = m_nodes.find(input.node);
            if (outputNode == m_nodes.end() || inputNode == m_nodes.end())
                continue;
            const int a = findOrAddNodeEntry(*outputNode, *inputNode);
            if (NM_query_nv_cnfg_response* entry = nominalEntry(output))
                entry->setAddressIndex(quint8(a));
            // Only the host's inputs get an entry back to the sender: CNormal::pollNv finds the
            // node to ask through the address index of the input.
            if (input.node == m_hostNode) {
                const int h = findOrAddNodeEntry(*inputNode, *outputNode);
                if (NM_query_nv_cnfg_response* entry = nominalEntry(input))
                    entry->setAddressIndex(quint8(h));
            }
            continue;
        }

        const NvBinding* equal = nullptr;
        // One-to-one bindings have two members and the others at least three, so the size test in
        // sameMembers keeps a one-to-one binding from being found here.
        for (int e = 0; e < b && !equal; ++e)
            if (sameMembers(m_bindings.at(e), binding))
                equal = &m_bindings.at(e);
        if (equal) {
            // No new group is opened. A member takes over the index stored for its node in the
            // earlier binding, including noAddress where that was set.
            for (const NvMember& member : binding.members) {
                NM_query_nv_cnfg_response* entry = nominalEntry(member);
                const NM_query_nv_cnfg_response* partner = nullptr;
                for (const NvMember& earlier : equal->members)
                    if (earlier.node == member.node)
                        partner = nominalEntry(earlier);
                if (entry && partner)
                    entry->setAddressIndex(partner->addressIndex());
            }
            continue;
        }

        // Numbers start at 1, and only a binding that opens a new group uses one up.
        ++groupCounter;
        quint8 memberNumber = 1;
        // One output and two inputs give 0x83; CNormal::sendNv takes the low four bits of it as
        // the group size, here 3.
        const quint8 type = quint8(0x80 + binding.members.size());
        for (const NvMember& member : binding.members) {
            auto node = m_nodes.find(member.node);
            if (node == m_nodes.end())
                continue;
            // The output is member 0 and the inputs count up from 1. A node missing from the table
            // uses up no number.
            const quint8 number = member.direction ? 0 : memberNumber++;
            // The entry is appended even if the NV itself ends up with noAddress below, because a
            // LON node belongs to a group through its address table.
            node->nomAddrCnfg.append(NM_query_addr_response::fromBytes(
                type, quint8(number & 0x7F), repeatRetry, receiveTransmit, groupCounter));
            NM_query_nv_cnfg_response* entry = nominalEntry(member);
            if (!entry)
                continue;
            const bool unacknowledgedInput =
                !member.direction && (entry->service() == 1 || entry->service() == 2);
            // The entry appended above is the last one of the table, hence the size minus one.
            entry->setAddressIndex(unacknowledgedInput ? NM_query_nv_cnfg_response::noAddress
                                                       : quint8(node->nomAddrCnfg.size() - 1));
        }
    }
}

// Tests state, address, NV table and address table in this order and stops at the first
// difference. The finding text doubles as the stop flag of both inner loops.
bool CNomBindings::compareWithActual()
{
    QString finding;
    for (const Node& node : qAsConst(m_nodes)) {
        if (node.state != Node::configuredState) {
            finding = QString::asprintf("\n\n  node 0x%x has wrong state %i", node.node, node.state);
        } else if (node.subnetBootup != node.subnet || node.nodeBootup != node.node) {
            finding = QString::asprintf("\n\n  node 0x%x/0x%x has wrong address 0x%x/0x%x",
                                        node.subnet, node.node, node.subnetBootup,
                                        node.nodeBootup);
        } else {
            // An actual NV beyond the end of the nominal table counts as a difference; testing the
            // size first keeps at(i) in range.
            for (int i = 0; i < node.nvCnfg.size() && finding.isEmpty(); ++i)
                if (i >= node.nomNvCnfg.size() || node.nomNvCnfg.at(i) != node.nvCnfg.at(i))
                    finding = QString::asprintf("\n\n  node 0x%x has wrong config on nv %i",
                                                node.node, i);
            if (finding.isEmpty() && node.addrCnfg.size() < node.nomAddrCnfg.size())
                return false; // a shorter actual table differs without a message
            // The size test above guarantees an actual entry for every nominal index.
            for (int i = 0; i < node.nomAddrCnfg.size() && finding.isEmpty(); ++i)
                if (node.addrCnfg.at(i) != node.nomAddrCnfg.at(i))
                    finding = QString::asprintf("\n\n  node 0x%x has wrong config on addr %i",
                                                node.node, i);
        }
        if (!finding.isEmpty()) {
            if (m_log) {
                *m_log << finding;
                m_log->flush();
            }
            return false;
        }
    }
    return true;
}
