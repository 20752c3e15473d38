/*
 * Builds and parses protocol frames inside one memory block supplied by the caller. ZEP_init
 * places the codec in that block, and the setters then attach the callbacks. ZEP_transmit
 * assembles a command frame in tx and passes it to the transmit callback; ZEP_parse consumes bytes
 * in pieces of any size, keeps its position in rx between calls and hands complete responses to
 * the receive callback through finishFrame. No lock guards rx and tx, so calls on one handle must
 * not overlap.
 */
#include "common/zep/zepcodec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// The counters say how many bytes of each field have arrived; a decoded value such as length holds
// for the current frame only once its counter is 2.
struct ZepReceiveState
{
    quint8 header[2];
    quint8 headerCount;
    quint8 response;
    quint8 group;
    quint8 command;
    quint8 stateBytes[2];
    quint8 stateCount;
    quint8 ackBytes[2];
    quint8 ackCount;
    quint8 lengthBytes[2];
    quint8 lengthCount;
    quint16 stateCode;
    quint16 ackCode;
    quint16 length;
    quint32 payloadCount;
    quint8 payload[ZEP_PAYLOAD_BUFFER_SIZE];
};

struct ZepCodec
{
    ZepTransmitCallback transmit;
    void* user;
    ZepReceiveCallback receive;
    ZepReceiveState rx;
    // Laid out exactly as a command frame: header, length, payload.
    quint8 tx[4 + 65535];
};

// ZEP_init compares the caller's size only with this constant, so a larger buffer in the struct
// needs a larger constant as well.
static_assert(sizeof(ZepCodec) <= std::size_t(ZEP_MIN_BLOCK_SIZE), "codec exceeds its block");

namespace {

quint16 word(const quint8* bytes)
{
    return quint16(bytes[0] | (bytes[1] << 8));
}

// Resetting the counters is enough, since the old bytes are overwritten before the counters make
// them count again.
void clearReceiveState(ZepReceiveState& rx)
{
    rx.headerCount = 0;
    rx.stateCount = 0;
    rx.ackCount = 0;
    rx.lengthCount = 0;
    rx.payloadCount = 0;
}

bool frameComplete(const ZepReceiveState& rx)
{
    // The order matters: length may still be the previous frame's until lengthCount is 2. A frame
    // of length 0 is complete with its second length byte.
    if (rx.headerCount < 2 || rx.lengthCount < 2 || rx.payloadCount < rx.length)
        return false;
    return !rx.response || (rx.stateCount == 2 && rx.ackCount == 2);
}

// Delivers a complete frame and clears the receive state. A command frame is not delivered.
int finishFrame(ZepHandle handle, void* user)
{
    ZepReceiveState& rx = handle->rx;
    int result = ZEP_COMMAND_FRAME;
    if (rx.response) {
        result = handle->receive ? handle->receive(handle, rx.group, rx.command, rx.stateCode,
                                                   rx.ackCode, rx.payload, rx.length, user)
                                 : ZEP_NO_CALLBACK;
    }
    // Cleared after the callback, whatever it returned, so parsing resumes at a new header. The
    // payload pointer refers to rx itself, and the next frame overwrites those bytes.
    clearReceiveState(rx);
    return result;
}

} // namespace

ZepHandle ZEP_init(void* block, int size)
{
    if (!block || size < ZEP_MIN_BLOCK_SIZE)
        return nullptr;
    // Placement new needs suitably aligned memory, so a misaligned block is refused. The caller
    // keeps ownership and must keep the block alive as long as the handle is used.
    if (reinterpret_cast<std::uintptr_t>(block) % alignof(ZepCodec) != 0)
        return nullptr;
    auto* handle = new (block) ZepCodec;
    handle->transmit = nullptr;
    handle->user = nullptr;
    handle->receive = nullptr;
    // The new above leaves the members unset; the parser needs its counters to start at 0.
    std::memset(&handle->rx, 0, sizeof(handle->rx));
    return handle;
}

int ZEP_setTransmitCallback(ZepHandle handle, ZepTransmitCallback callback)
{
    if (!handle)
        return ZEP_BAD_ARGUMENT;
    handle->transmit = callback;
    return ZEP_OK;
}

int ZEP_setReceiveCallback(ZepHandle handle, ZepReceiveCallback callback)
{
    if (!handle)
        return ZEP_BAD_ARGUMENT;
    handle->receive = callback;
    return ZEP_OK;
}

int ZEP_setUserData(ZepHandle handle, void* user)
{
    if (!handle)
        return ZEP_BAD_ARGUMENT;
    handle->user = user;
    return ZEP_OK;
}

int ZEP_receive(ZepHandle handle, const quint8* data, int count, void* user)
{
    if (!handle || !data || count <= 0)
        return ZEP_BAD_ARGUMENT;
    if (!handle->transmit || !handle->receive)
        return ZEP_NO_CALLBACK;
    return ZEP_parse(handle, data, count, user);
}

int ZEP_parse(ZepHandle handle, const quint8* data, int count, void* user)
{
    if (!handle || !data || count <= 0)
        return ZEP_BAD_ARGUMENT;
    ZepReceiveState& rx = handle->rx;
    bool droppedCommandFrame = false;
    int i = 0;
    for (;;) {
        // A frame is complete as soon as its last byte is in, so its boundary is known exactly:
        // a command frame is dropped alone and the bytes after it are still parsed.
        if (frameComplete(rx)) {
            const int result = finishFrame(handle, user);
            if (result == ZEP_COMMAND_FRAME)
                droppedCommandFrame = true;
            else if (result != ZEP_OK)
                return result;
        }
        // Tested after the completeness check, so a frame that ends with the last byte is still
        // delivered in this call.
        if (i >= count)
            break;
        if (rx.headerCount < 2) {
            rx.header[rx.headerCount++] = data[i++];
            if (rx.headerCount == 2) {
                // The wire bytes 12 85 form 0x8512: the top bit marks a response, the group is 5
                // and the command 0x12.
                const quint16 header = word(rx.header);
                rx.response = quint8(header >> 15);
                rx.group = quint8((header >> 8) & 0x7F);
                rx.command = quint8(header & 0xFF);
            }
        } else if (rx.response && rx.stateCount < 2) {
            rx.stateBytes[rx.stateCount++] = data[i++];
            if (rx.stateCount == 2)
                rx.stateCode = word(rx.stateBytes);
        } else if (rx.response && rx.ackCount < 2) {
            rx.ackBytes[rx.ackCount++] = data[i++];
            if (rx.ackCount == 2)
                rx.ackCode = word(rx.ackBytes);
        } else if (rx.lengthCount < 2) {
            rx.lengthBytes[rx.lengthCount++] = data[i++];
            if (rx.lengthCount == 2)
                rx.length = word(rx.lengthBytes);
        } else {
            // At least one byte is missing here, as a complete frame was finished at the top of
            // the loop, so each round makes progress. With length 10, 4 bytes stored and 20
            // available, it takes 6 and leaves 14 for the next frame.
            const quint32 missing = rx.length - rx.payloadCount;
            const quint32 available = quint32(count - i);
            const quint32 take = missing < available ? missing : available;
            std::memcpy(rx.payload + rx.payloadCount, data + i, take);
            rx.payloadCount += take;
            i += int(take);
        }
    }
    // Takes precedence over ZEP_INCOMPLETE; a partly received frame stays in rx all the same, and
    // the next call continues it.
    if (droppedCommandFrame)
        return ZEP_COMMAND_FRAME;
    return rx.headerCount == 0 ? ZEP_OK : ZEP_INCOMPLETE;
}

int ZEP_transmit(ZepHandle handle, quint8 group, quint8 command, const quint8* payload, int length,
                 void* user)
{
    if (!handle)
        return ZEP_BAD_ARGUMENT;
    // Only the low 16 bits count, so size cannot exceed the 65535 payload bytes that tx has room
    // for.
    const quint16 size = quint16(length & 0xFFFF);
    if (size != 0 && !payload)
        return ZEP_BAD_ARGUMENT;
    if (!handle->transmit)
        return ZEP_NO_CALLBACK;
    // Group 5 and command 0x12 give 0x0512, sent as 12 05; a group below 0x80 leaves the response
    // bit clear.
    const quint16 header = quint16((group << 8) | command);
    handle->tx[0] = quint8(header & 0xFF);
    handle->tx[1] = quint8(header >> 8);
    handle->tx[2] = quint8(size & 0xFF);
    handle->tx[3] = quint8(size >> 8);
    if (size)
        std::memcpy(handle->tx + 4, payload, size);
    // The callback gets a pointer into tx, which the next ZEP_transmit overwrites.
    return handle->transmit(handle->tx, size + 4, user) != 0 ? ZEP_TRANSMIT_FAILED : ZEP_OK;
}
