#pragma once

// One message between the host and the LON network interface, laid out byte for byte as the
// host application's explicit-message buffer, and the views on its data area that the stack's
// users receive.

#include <QtGlobal>

// Network-interface command byte: command in the high nibble, queue in the low nibble.
namespace NiCmd {
constexpr quint8 niCOMM = 0x1;
constexpr quint8 niNETMGMT = 0x2;
constexpr quint8 queueTransaction = 0x2;
constexpr quint8 niRESPONSE = 0x6;
constexpr quint8 niINCOMING = 0x8;
constexpr quint8 reset = 0x50;
constexpr quint8 flushCancel = 0x60;
} // namespace NiCmd

struct MsgHdr
{
    // Bits 6-5 service type (0 acknowledged, 3 request), bits 3-0 transaction tag.
    quint8 serviceAndTag = 0;
    // Bits 5-4 completion code (0 response, 1 success, 2 failure), bit 3 explicit address.
    quint8 completionAndAddressMode = 0;
    quint8 dataLength = 0;

    quint8 serviceType() const { return (serviceAndTag >> 5) & 0x03; }
    quint8 tag() const { return serviceAndTag & 0x0F; }
    quint8 completionCode() const { return (completionAndAddressMode >> 4) & 0x03; }
};

constexpr int explicitAddressSize = 11;
constexpr int msgDataSize = 33;

struct ExpAppBuffer
{
    quint8 niCmd = 0;
    // Valid bytes behind this one: message header, address and data.
    quint8 length = 0;
    MsgHdr msgHdr;
    quint8 address[explicitAddressSize] = {};
    quint8 data[msgDataSize] = {};

    quint8 command() const { return niCmd >> 4; }
    quint8 queue() const { return niCmd & 0x0F; }
};

// The bytes of a buffer behind its command and length bytes.
constexpr int expAppBufferSize = 49;
constexpr int expAppBufferBodySize = expAppBufferSize - 2;

// The response code and 31 response bytes of a completed order.
struct ExplicitMsg
{
    quint8 code = 0;
    quint8 data[31] = {};
};

// The data area of an incoming NV update: selector high byte with its flags, selector low byte
// and the value.
struct UnprocessedNV
{
    quint8 selectorHi = 0;
    quint8 selectorLo = 0;
    quint8 value[31] = {};
};

static_assert(sizeof(MsgHdr) == 3, "the message header is three bytes on the wire");
static_assert(sizeof(ExpAppBuffer) == expAppBufferSize, "the buffer is laid out byte for byte");
static_assert(sizeof(ExplicitMsg) == 32, "a response is 32 bytes");
static_assert(sizeof(UnprocessedNV) == msgDataSize, "an NV update is the whole data area");
