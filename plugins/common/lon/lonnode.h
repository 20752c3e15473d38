#pragma once

// The system's picture of one LON node: its address and identity, its NV definitions and its
// NV configuration and address tables as read from the device (actual) and as they ought to be
// (nominal). Table entries are kept byte for byte in the layout of the LonTalk protocol.

#include "common/lon/nv.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <cstring>

// One NV configuration table entry. Byte 0: priority (bit 7), direction (bit 6, 1 output),
// selector high (bits 5-0); byte 1: selector low; byte 2: turnaround (bit 7), service type
// (bits 6-5), authentication (bit 4), address table index (bits 3-0, 15 = no address).
struct NM_query_nv_cnfg_response
{
    static constexpr quint8 noAddress = 15;

    quint8 bytes[3] = {};

    static NM_query_nv_cnfg_response fromBytes(quint8 b0, quint8 b1, quint8 b2)
    {
        NM_query_nv_cnfg_response entry;
        entry.bytes[0] = b0;
        entry.bytes[1] = b1;
        entry.bytes[2] = b2;
        return entry;
    }

    bool priority() const { return bytes[0] & 0x80; }
    bool isOutput() const { return bytes[0] & 0x40; }
    quint8 selectorHi() const { return bytes[0] & 0x3F; }
    quint8 selectorLo() const { return bytes[1]; }
    bool turnaround() const { return bytes[2] & 0x80; }
    quint8 service() const { return (bytes[2] >> 5) & 0x03; }
    bool authentication() const { return bytes[2] & 0x10; }
    quint8 addressIndex() const { return bytes[2] & 0x0F; }
    void setAddressIndex(quint8 index) { bytes[2] = quint8((bytes[2] & 0xF0) | (index & 0x0F)); }

    bool operator==(const NM_query_nv_cnfg_response& other) const
    {
        return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
    }
    bool operator!=(const NM_query_nv_cnfg_response& other) const { return !(*this == other); }
};

// One address table entry. Byte 0: type (0 unused, 1 subnet/node; bit 7 set: group entry with
// the group size in bits 6-0); byte 1: domain index (bit 7), node or member number (bits 6-0);
// byte 2: repeat timer (high nibble), retry count (low nibble); byte 3: receive timer (high
// nibble), transmit timer (low nibble); byte 4: subnet or group number. Timers are the
// protocol's 4-bit codes.
struct NM_query_addr_response
{
    quint8 bytes[5] = {};

    static NM_query_addr_response fromBytes(quint8 b0, quint8 b1, quint8 b2, quint8 b3, quint8 b4)
    {
        NM_query_addr_response entry;
        entry.bytes[0] = b0;
        entry.bytes[1] = b1;
        entry.bytes[2] = b2;
        entry.bytes[3] = b3;
        entry.bytes[4] = b4;
        return entry;
    }

    quint8 type() const { return bytes[0]; }
    bool isGroup() const { return bytes[0] & 0x80; }
    quint8 domain() const { return bytes[1] >> 7; }
    quint8 memberOrNode() const { return bytes[1] & 0x7F; }
    quint8 retry() const { return bytes[2] & 0x0F; }
    quint8 repeatTimer() const { return bytes[2] >> 4; }
    quint8 transmitTimer() const { return bytes[3] & 0x0F; }
    quint8 receiveTimer() const { return bytes[3] >> 4; }
    quint8 groupOrSubnet() const { return bytes[4]; }

    bool operator==(const NM_query_addr_response& other) const
    {
        return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
    }
    bool operator!=(const NM_query_addr_response& other) const { return !(*this == other); }
};

static_assert(sizeof(NM_query_nv_cnfg_response) == 3, "an NV configuration entry is 3 bytes");
static_assert(sizeof(NM_query_addr_response) == 5, "an address entry is 5 bytes");

// The nominal NV configuration entry of a definition: its priority, direction, selector and
// service, no turnaround, no authentication, no address.
NM_query_nv_cnfg_response nominalNvEntry(const Nv& nv);

struct Node
{
    static constexpr quint8 configuredState = 4;
    static constexpr quint8 stateNotRead = 255;

    quint8 subnet = 0;
    quint8 node = 0;
    quint8 subnetBootup = 0;
    quint8 nodeBootup = 0;
    quint16 version = 0;
    quint8 variant = 0;
    quint8 neuronId[6] = {};
    char idStr[8] = {}; // the program ID, not terminated when all 8 characters are used
    quint8 modelNum = 0;
    quint8 minorModelNum = 0;
    quint8 nvCount = 0;
    quint32 err = 0;
    quint8 state = 0;
    QList<NM_query_nv_cnfg_response> nvCnfg;
    QList<NM_query_addr_response> addrCnfg;
    QList<NM_query_nv_cnfg_response> nomNvCnfg;
    QList<NM_query_addr_response> nomAddrCnfg;
    QMap<quint8, Nv> nvs;

    // The program ID up to its first zero character, at most 8 characters.
    QString idText() const;
    void setIdText(const QString& text);

    // Empties both nominal tables and fills the NV table with the nominal entry of every
    // definition from 0 to nvCount - 1; an index without definition gets an all-zero one.
    void rebuildNominalNvTable();
};

#pragma pack(push, 1)
struct ExternalNodeInfo
{
    quint8 node = 0;
    quint8 subnet = 0;
    quint16 version = 0;
    quint8 variant = 0;
    quint8 neuronId[6] = {};
    char idStr[8] = {};
    quint8 nvCount = 0;
};

struct ExternalNodeState
{
    quint8 state = 0;
    quint8 err = 0; // the low 8 bits of the node's err
};
#pragma pack(pop)

static_assert(sizeof(ExternalNodeInfo) == 20, "the node identity is 20 bytes");
static_assert(sizeof(ExternalNodeState) == 2, "the node state is 2 bytes");

using NodeTable = QMap<quint8, Node>;
