// Network image files: the external nodes with their identity and their NV configuration and
// address tables, as an XML document of type "netcnfg". Written whole or not at all; read into
// the nominal tables.

#include "common/lon/clm.h"

#include "qxtlogger.h"

#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace {

const QString logTag = QStringLiteral("LON");

// An attribute as a number; a missing one or one that is not a number counts as 0.
uint number(const QDomElement& element, const QString& name)
{
    // The text is read as decimal only: "7" gives 7, while "0x07", "-1" and a missing attribute
    // give 0. Callers therefore cannot tell a stored 0 from an unusable value.
    bool ok = false;
    const uint value = element.attribute(name).toUInt(&ok);
    return ok ? value : 0;
}

// Takes direct children only, so entries nested deeper are not mixed in, and keeps the document
// order, because the reader appends the entries to a nominal table in just this order. A parent
// without such children gives an empty list.
QList<QDomElement> childElements(const QDomElement& parent, const QString& tag)
{
    QList<QDomElement> children;
    for (QDomElement child = parent.firstChildElement(tag); !child.isNull();
         child = child.nextSiblingElement(tag))
        children.append(child);
    return children;
}

// Counterpart of nvEntry(). The attribute names must be the same in both, since a name that the
// reader does not find counts as 0 there without a warning. Flags are written as 1 or 0 because
// the reader parses numbers, not words.
QDomElement nvElement(QDomDocument& doc, const NM_query_nv_cnfg_response& entry)
{
    QDomElement nv = doc.createElement(QStringLiteral("nv"));
    nv.setAttribute(QStringLiteral("selector_hi"), entry.selectorHi());
    nv.setAttribute(QStringLiteral("direction"), entry.isOutput() ? 1 : 0);
    nv.setAttribute(QStringLiteral("priority"), entry.priority() ? 1 : 0);
    nv.setAttribute(QStringLiteral("selector_lo"), entry.selectorLo());
    nv.setAttribute(QStringLiteral("addr_index"), entry.addressIndex());
    nv.setAttribute(QStringLiteral("auth"), entry.authentication() ? 1 : 0);
    nv.setAttribute(QStringLiteral("service"), entry.service());
    nv.setAttribute(QStringLiteral("turnaround"), entry.turnaround() ? 1 : 0);
    return nv;
}

// Counterpart of addrEntry(), under the same rule for the attribute names. The values are written
// field by field, so the reader has to pack them into bytes again.
QDomElement addrElement(QDomDocument& doc, const NM_query_addr_response& entry)
{
    QDomElement addr = doc.createElement(QStringLiteral("addr"));
    addr.setAttribute(QStringLiteral("type"), entry.type());
    addr.setAttribute(QStringLiteral("member_or_node"), entry.memberOrNode());
    addr.setAttribute(QStringLiteral("domain"), entry.domain());
    addr.setAttribute(QStringLiteral("retry"), entry.retry());
    addr.setAttribute(QStringLiteral("rpt_timer"), entry.repeatTimer());
    addr.setAttribute(QStringLiteral("tx_timer"), entry.transmitTimer());
    addr.setAttribute(QStringLiteral("rcv_timer"), entry.receiveTimer());
    addr.setAttribute(QStringLiteral("group_or_subnet"), entry.groupOrSubnet());
    return addr;
}

// Packs the attributes into the three bytes of an entry. With direction 1 and selector_hi 5 the
// first byte is 0x45; with service 2 and addr_index 15 the third is 0x4F. Each value is masked to
// its field, so one that is too large loses its upper bits instead of spilling into the
// neighbouring field: a selector_hi of 64 becomes 0.
NM_query_nv_cnfg_response nvEntry(const QDomElement& nv)
{
    return NM_query_nv_cnfg_response::fromBytes(
        quint8(((number(nv, QStringLiteral("priority")) & 0x01) << 7) |
               ((number(nv, QStringLiteral("direction")) & 0x01) << 6) |
               (number(nv, QStringLiteral("selector_hi")) & 0x3F)),
        quint8(number(nv, QStringLiteral("selector_lo")) & 0xFF),
        quint8(((number(nv, QStringLiteral("turnaround")) & 0x01) << 7) |
               ((number(nv, QStringLiteral("service")) & 0x03) << 5) |
               ((number(nv, QStringLiteral("auth")) & 0x01) << 4) |
               (number(nv, QStringLiteral("addr_index")) & 0x0F)));
}

// Packs the attributes into the five bytes of an entry. Domain 1 and member_or_node 5 give 0x85,
// rpt_timer 4 and retry 3 give 0x43. As in nvEntry(), the masks keep an oversized value inside its
// own field.
NM_query_addr_response addrEntry(const QDomElement& addr)
{
    return NM_query_addr_response::fromBytes(
        quint8(number(addr, QStringLiteral("type")) & 0xFF),
        quint8(((number(addr, QStringLiteral("domain")) & 0x01) << 7) |
               (number(addr, QStringLiteral("member_or_node")) & 0x7F)),
        quint8(((number(addr, QStringLiteral("rpt_timer")) & 0x0F) << 4) |
               (number(addr, QStringLiteral("retry")) & 0x0F)),
        quint8(((number(addr, QStringLiteral("rcv_timer")) & 0x0F) << 4) |
               (number(addr, QStringLiteral("tx_timer")) & 0x0F)),
        quint8(number(addr, QStringLiteral("group_or_subnet")) & 0xFF));
}

// The version of a node element: three hexadecimal digits behind "0x", as the writer puts
// them for every version a program ID can give. Anything longer cannot be compared: false.
bool imageVersion(const QDomElement& element, uint& version)
{
    const QString text = element.attribute(QStringLiteral("version"));
    if (text.size() > 5)
        return false;
    bool ok = false;
    // The first two characters are skipped unchecked and up to three digits are read: "0x12A"
    // gives 298.
    version = text.mid(2, 3).toUInt(&ok, 16);
    // A missing attribute or one without hexadecimal digits counts as version 0 and still returns
    // true, so it fits only a node whose version is 0.
    if (!ok)
        version = 0;
    return true;
}

} // namespace

// Builds the whole document in memory first and touches the disk only afterwards. The nominal flag
// chooses between the nominal and the actual tables; the identity attributes are the same either
// way. A failure is logged and reported as false.
bool CLm::writeNetworkConfigurationToXmlFile(const QString& fileName, bool nominal) const
{
    const QDomDocumentType type =
        QDomImplementation().createDocumentType(QStringLiteral("netcnfg"), QString(), QString());
    QDomDocument doc(type);
    QDomElement root = doc.createElement(QStringLiteral("netcnfg"));
    doc.appendChild(root);

    for (const Node& node : externalNodes) {
        QDomElement element = doc.createElement(QStringLiteral("node"));
        element.setAttribute(QStringLiteral("subnet"), node.subnet);
        element.setAttribute(QStringLiteral("node"), node.node);
        element.setAttribute(QStringLiteral("subnetBootup"), node.subnetBootup);
        element.setAttribute(QStringLiteral("nodeBootup"), node.nodeBootup);
        element.setAttribute(QStringLiteral("nv_cnt"), node.nvCount);
        element.setAttribute(QStringLiteral("state"), node.state);
        // Written without padding, so version 0x12 becomes "0x12". The text must not grow beyond
        // five characters, or imageVersion() refuses it.
        element.setAttribute(QStringLiteral("version"), QString::asprintf("0x%X", node.version));
        element.setAttribute(QStringLiteral("variant"), node.variant);
        QString neuronId = QStringLiteral("0x");
        for (quint8 byte : node.neuronId)
            neuronId += QString::asprintf(" %02X", byte);
        element.setAttribute(QStringLiteral("neuron_id"), neuronId);
        // The reader finds the node again by this text alone; subnet, node, state and neuron_id
        // are written but not evaluated when the file is read.
        element.setAttribute(QStringLiteral("id"), node.idText());

        QDomElement nvTable = doc.createElement(QStringLiteral("nv_cnfg"));
        for (const NM_query_nv_cnfg_response& entry : nominal ? node.nomNvCnfg : node.nvCnfg)
            nvTable.appendChild(nvElement(doc, entry));
        QDomElement addrTable = doc.createElement(QStringLiteral("addr_cnfg"));
        for (const NM_query_addr_response& entry : nominal ? node.nomAddrCnfg : node.addrCnfg)
            addrTable.appendChild(addrElement(doc, entry));
        // Both tables are appended even when they are empty, because the reader takes a table only
        // if its element occurs exactly once.
        element.appendChild(nvTable);
        element.appendChild(addrTable);
        root.appendChild(element);
    }

    // Whole or not at all: the old file stays until the new one is complete.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qxtLog->warning(logTag, QStringLiteral("cannot write the network image %1: %2")
                                    .arg(fileName, file.errorString()));
        return false;
    }
    QTextStream out(&file);
    // The document carries no XML declaration, and XML without one is read as UTF-8, so the codec
    // must not depend on the locale.
    out.setCodec("UTF-8");
    out << doc.toString(1);
    // The stream buffers its text. It has to reach the file before commit(), or the new file could
    // replace the old one without its end.
    out.flush();
    if (out.status() != QTextStream::Ok || !file.commit()) {
        qxtLog->warning(logTag, QStringLiteral("cannot write the network image %1: %2")
                                    .arg(fileName, file.errorString()));
        return false;
    }
    return true;
}

// Fills the nominal tables of nodes that are already in externalNodes; it creates none. Entries
// are appended, so the nominal tables must be empty beforehand if they are to hold the file's
// content alone. Nodes handled before a mismatch ends the reading keep what they were given.
bool CLm::readNetworkNomConfigurationFromXmlFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qxtLog->warning(logTag, QStringLiteral("cannot read the network image %1: %2")
                                    .arg(fileName, file.errorString()));
        return false;
    }
    QDomDocument doc;
    QString why;
    int line = 0;
    if (!doc.setContent(&file, &why, &line)) {
        qxtLog->warning(logTag, QStringLiteral("the network image %1 is not valid XML (line %2: "
                                               "%3)")
                                    .arg(fileName)
                                    .arg(line)
                                    .arg(why));
        return false;
    }
    file.close();

    const QDomNodeList elements = doc.elementsByTagName(QStringLiteral("node"));
    for (int e = 0; e < elements.size(); ++e) {
        const QDomElement element = elements.at(e).toElement();
        const QString id = element.attribute(QStringLiteral("id"));
        auto node = externalNodes.begin();
        while (node != externalNodes.end() && node->idText() != id)
            ++node;
        // An element for a node that the network does not have is passed over and is no error. A
        // node without an element keeps its nominal tables as they were.
        if (node == externalNodes.end())
            continue;

        uint version = 0;
        // The comparison comes before any entry of this node is appended, so a node that does not
        // fit gets none. The order inside the condition matters too: version is set only once
        // imageVersion() has returned true.
        if (!imageVersion(element, version) || version != node->version ||
            number(element, QStringLiteral("nv_cnt")) != node->nvCount ||
            number(element, QStringLiteral("variant")) != node->variant) {
            qxtLog->warning(logTag, QStringLiteral("the network image %1 does not fit node %2 "
                                                   "(\"%3\"): NV count, variant or version "
                                                   "differs")
                                        .arg(fileName)
                                        .arg(node->node)
                                        .arg(id));
            return false;
        }

        const QList<QDomElement> nvTables = childElements(element, QStringLiteral("nv_cnfg"));
        // With no table element or with several, the choice would be unclear, so the nominal table
        // is left as it is and reading goes on.
        if (nvTables.size() == 1)
            for (const QDomElement& nv : childElements(nvTables.first(), QStringLiteral("nv")))
                node->nomNvCnfg.append(nvEntry(nv));
        const QList<QDomElement> addrTables = childElements(element, QStringLiteral("addr_cnfg"));
        if (addrTables.size() == 1)
            for (const QDomElement& addr :
                 childElements(addrTables.first(), QStringLiteral("addr")))
                node->nomAddrCnfg.append(addrEntry(addr));
    }
    return true;
}
