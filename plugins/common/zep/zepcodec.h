#pragma once

#include <QtGlobal>

// The frame codec of the second-generation PD device protocol: plain functions over a memory
// block the caller supplies, so the codec itself never allocates. Frames are little-endian:
// header (bits 0-7 command, 8-14 group, 15 response flag), for responses stateCode and ackCode,
// then length and the payload.

constexpr int ZEP_MIN_BLOCK_SIZE = 0x20050; // 131152
constexpr int ZEP_PAYLOAD_BUFFER_SIZE = 65544;

// Result codes.
constexpr int ZEP_OK = 0;
constexpr int ZEP_BAD_ARGUMENT = 3;
constexpr int ZEP_NO_CALLBACK = 4;
constexpr int ZEP_INCOMPLETE = 7;
constexpr int ZEP_COMMAND_FRAME = 9;
constexpr int ZEP_TRANSMIT_FAILED = 10;

struct ZepCodec;
using ZepHandle = ZepCodec*;

// Returns 0 on success.
using ZepTransmitCallback = int (*)(const quint8* frame, int length, void* user);
using ZepReceiveCallback = int (*)(ZepHandle handle, quint8 group, quint8 command,
                                   quint16 stateCode, quint16 ackCode, const quint8* payload,
                                   quint16 length, void* user);

// The block as handle, or null when the block is missing, too small or not aligned for the
// codec's pointers.
ZepHandle ZEP_init(void* block, int size);
int ZEP_setTransmitCallback(ZepHandle handle, ZepTransmitCallback callback);
int ZEP_setReceiveCallback(ZepHandle handle, ZepReceiveCallback callback);
int ZEP_setUserData(ZepHandle handle, void* user);

// Feeds received bytes; frames may be split anywhere and one call may hold several frames.
// 0: all consumed and delivered; 7: the last frame is still incomplete; 9: at least one command
// frame (response flag 0) was dropped, the frames around it are delivered; a receive callback's
// non-zero result stops the call and is returned.
int ZEP_receive(ZepHandle handle, const quint8* data, int count, void* user);
int ZEP_parse(ZepHandle handle, const quint8* data, int count, void* user);

// Builds one command frame and hands it to the transmit callback. The length is taken modulo
// 65536.
int ZEP_transmit(ZepHandle handle, quint8 group, quint8 command, const quint8* payload, int length,
                 void* user);
