/*
 * Builds a node's nominal NV table from its definitions and converts its fixed-size program ID.
 */
#include "common/lon/lonnode.h"

NM_query_nv_cnfg_response nominalNvEntry(const Nv& nv)
{
    // An output without priority, with selector 0x12 and 0x34 and service 0, gives 0x52 0x34 0x0F:
    // 0x40 | 0x12, the low selector, address index 15.
    return NM_query_nv_cnfg_response::fromBytes(
        quint8((nv.hasPriority() ? 0x80 : 0x00) | (nv.isOutput() ? 0x40 : 0x00) |
               (nv.selectorHi & 0x3F)),
        quint8(nv.selectorLo & 0xFF),
        quint8(((nv.service & 0x03) << 5) | NM_query_nv_cnfg_response::noAddress));
}

QString Node::idText() const
{
    const int length = int(qstrnlen(idStr, sizeof idStr));
    return QString::fromLatin1(idStr, length);
}

void Node::setIdText(const QString& text)
{
    // Zeroing first clears the tail of a longer earlier ID.
    std::memset(idStr, 0, sizeof idStr);
    const QByteArray latin = text.toLatin1().left(int(sizeof idStr));
    std::memcpy(idStr, latin.constData(), size_t(latin.size()));
}

void Node::rebuildNominalNvTable()
{
    nomNvCnfg.clear();
    nomAddrCnfg.clear();
    for (int i = 0; i < nvCount; ++i) {
        const Nv& definition = nvs[quint8(i)]; // a missing definition is added as all zero
        nomNvCnfg.append(nominalNvEntry(definition));
    }
}
