#!/usr/bin/env python3
"""Device peer for the first-generation PD device protocol, for tests only.

Written from the protocol description alone; the connection handling, the control lines and
the fault keys are the second-generation peer's (same frames), the answers are this device's.
It listens on 127.0.0.1 on a port it chooses,
prints that port as its first line, serves one connection at a time (a new one after a drop)
and ends by itself after its lifetime.

Frames (little-endian): header u16 (bits 0-7 command, 8-14 group, 15 response flag), for
responses two u16 codes (state code, then acknowledge code), then length u16 and the payload.
The peer receives command frames (flag 0) and answers each with a response frame (flag 1) of
the same command id, group * 256 + command.

What it answers (payload layouts of the device's parameter blocks):
  0x0100  identify: product u64, serial u64, descriptor 32 bytes (zero-padded), type, subtype,
          firmware, software, hardware and protocol version, one byte each: 54 bytes
  0x0F41  measurement state: one byte, the scenario's "measurement_state" (default 0) until a
          measurement starts; then as streamflow.py describes (start, stop, transfer, discard,
          the trigger time stamps of 0x0F5C and the data packets 0x0F5E and 0x0F5F)
  gets    0x0F40, 0x0F42, 0x0F44 to 0x0F48, 0x0F4A to 0x0F4C, 0x0F5C, 0x0F83: the block from
          the peer's block memory (the default block, or what the last accepted set stored)
  sets    0x0F20, 0x0F22, 0x0F24 to 0x0F27, 0x0F2A to 0x0F2C, 0x0F63: checked against the
          block's layout; stored (as the matching get's answer) when the acknowledge is 0 or
          above 7; the answer echoes the payload
  0x0F00, 0x0F01, 0x0F02, 0x0F06  start, stop, transfer and discard: empty answers with the
          acknowledge of "ack_by_command" (default 0); an accepted one moves the measurement on
  0x0F03  firmware write: the 4-byte transfer id; progress answers and the end as the
          second-generation peer's filetransfer.py scripts them ("firmware" key)
  0x0F04  device log: the pieces of "log_answers", each its own answer, then an empty answer
          (the file-transfer module of the second-generation peer serves it, and 0x0F60,
          0x0F61, 0x0F80 and 0x0F03 the same way)
  others  an empty answer with acknowledge 0 (or "ack_by_command"), 0x0F06 (discard) included

Block layouts (little-endian; index at offset 0 where the block has one):
  0x0F20/40  mode u8, 3 reserved, duration u32                                   8 bytes
  0x0F22/42  index, 7 reserved, sample period u64, pretrigger i64, time-out u64  32 bytes
             (index 0 Q/TV, 1 PD)
  0x0F24/44  index, activation u8, type u8, count c, c x i32          4 + 4c bytes (index 0)
  0x0F25/45  index, count c, 2 reserved, c x i32                      4 + 4c (index 0, 1)
  0x0F26/46  index, activation u8, count c, 1 reserved, c x i32       4 + 4c (index 0 to 7)
  0x0F27/47  index, 3 reserved, gain f32                              8 bytes (index 0 to 5)
  0x0F48     index, 3 reserved, minimum, maximum, step f32            16 bytes (index 0 to 5)
  0x0F2A/4A  dual channel, gating info, muxer channel 0 and 1, u8 each, no index   4 bytes
  0x0F2B/4B  index, inversion 0 or 1                                  2 bytes (index 0 to 3)
  0x0F2C/4C  index, inversion, positive edge, negative edge u8, hold time u32  8 (0 to 7)
  0x0F5C     index, 3 reserved, time stamp u64                        12 bytes (0 Q/TV, 1 PD)
  0x0F63/83  index, the value's bytes                                 1 + m (index 0 to 7)
Get requests carry nothing (0x0100, 0x0F40, 0x0F41, 0x0F4A) or the index byte alone.

Usage:
  corvane1_peer.py [--lifetime S] [--record FILE] [--scenario FILE] [--silent]

Every received frame is appended to the record file as one JSON line:
  {"n": ordinal, "cmd": id, "hex": "0f41", "payload": "hex bytes", "t": seconds since start}
A frame whose layout is wrong for its command also gets "refused": the reason, and is answered
with acknowledge 1 (the first of the device's refusals), its payload echoed, nothing stored.

Scenario (JSON object; every key optional):
  identify: {"product": int, "serial": int, "descriptor": str, "device_type": int,
             "device_subtype": int, "firmware": int, "software": int, "hardware": int,
             "protocol": int}
  measurement_state: int            state byte of the 0x0F41 answer
  blocks: {"0f47:3": "hex"}         initial content of a block (its get answer)
  ack: int                          acknowledge code of every set (default 0)
  ack_by_command: {"0f26": int}     per command (sets and gets)
  ack_by_index: {"0f26:3": int}     per command and block index
  state_code: int                   state code of every answer
  short_answer: {"0f47": n}         the answer's payload cut to n bytes (length field agrees)
  count_beyond: {"0f44": c}         the count byte of a list answer says c, the values stay
  descriptor_unterminated: true     the identify descriptor fills its 32 bytes, no zero byte
  log_answers: [["hex", ...], ...]  see the second-generation peer's filetransfer.py
  silence_after_frames: n           answer only the first n frames of a connection
  silence_after_s: s                answer nothing from s seconds after the connection opened
  split_bytes: true                 every answer is sent one byte per write, 2 ms apart
  split_answer: {"0f41": [k, ms]}   the first k bytes of the answer, then after ms the rest
  slip_command_frame_before: [k]    before the answer to the k-th frame (1-based, per
                                    connection) send a frame without the response bit
  delay_ms: int, delay_by_command: {"0f41": ms}    delay before answering
  drop_after_frames: n              close the connection after receiving n frames
  hold: ["0f41", ...]               answers held from the start (below)

Control lines on standard input, each answered on standard output with "ok <line>":
  hold <cmd>       frames of this command are recorded as they arrive but not answered
  release <cmd>    answers every held frame of this command in arrival order, then answers
                   at once again; "release all" does so for every held command
"""

import argparse
import json
import os
import select
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corvane2"))
import corvane2_peer  # noqa: E402  (written from the same frame description)
import filetransfer  # noqa: E402
from measurementflow import DROP  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import streamflow  # noqa: E402

HOST = "127.0.0.1"
MAX_CONNECTIONS = 1000
MAX_PAUSE_MS = 10000

IDENTIFY = 0x0100
MEAS_STATE = 0x0F41
FIRMWARE_WRITE = 0x0F03
REFUSED_ACK = 1

SET_TO_GET = {0x0F20: 0x0F40, 0x0F22: 0x0F42, 0x0F24: 0x0F44, 0x0F25: 0x0F45, 0x0F26: 0x0F46,
              0x0F27: 0x0F47, 0x0F2A: 0x0F4A, 0x0F2B: 0x0F4B, 0x0F2C: 0x0F4C, 0x0F63: 0x0F83}
# Block indexes of each get command; None: the block has no index byte.
GET_INDEXES = {0x0F40: None, 0x0F41: None, 0x0F4A: None, IDENTIFY: None,
               0x0F42: {0, 1}, 0x0F44: {0}, 0x0F45: {0, 1}, 0x0F46: set(range(8)),
               0x0F47: set(range(6)), 0x0F48: set(range(6)), 0x0F4B: set(range(4)),
               0x0F4C: set(range(8)), 0x0F5C: {0, 1}, 0x0F83: set(range(8))}
# Requests that carry no payload besides the empty gets: the measurement commands, the log
# read and the discard.
EMPTY_COMMANDS = {0x0F00, 0x0F01, 0x0F02, 0x0F04, 0x0F06}
# Where a list block keeps its count byte, by set and by get command.
LIST_COUNT_AT = {0x0F24: 3, 0x0F25: 1, 0x0F26: 2, 0x0F44: 3, 0x0F45: 1, 0x0F46: 2}
LIST_RESERVED = {0x0F24: (4, 4), 0x0F25: (2, 4), 0x0F26: (3, 4)}
FIXED_SET_LENGTH = {0x0F20: 8, 0x0F22: 32, 0x0F27: 8, 0x0F2A: 4, 0x0F2B: 2, 0x0F2C: 8}
# Device configuration entries (0x0F83 index): serial u64, MAC, IP address, info text, port
# u16, netmask, gateway, test-voltage calibration f64.
CONFIG_DEFAULTS = {0: struct.pack("<Q", 123456), 1: bytes([0, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E]),
                   2: bytes([192, 168, 220, 100]), 3: b"board 35.0 C",
                   4: struct.pack("<H", 52922), 5: bytes([255, 255, 255, 0]),
                   6: bytes([192, 168, 220, 1]), 7: struct.pack("<d", 20000.0)}


def response(command, ack, payload, state=0):
    header = 0x8000 | (((command >> 8) & 0x7F) << 8) | (command & 0xFF)
    return struct.pack("<HHHH", header, state, ack, len(payload)) + payload


def zero(payload, first, end):
    return all(b == 0 for b in payload[first:end])


def set_layout_error(command, payload):
    """Why a set payload does not match its block's layout, or None when it does."""
    size = len(payload)
    wanted = FIXED_SET_LENGTH.get(command)
    if wanted is not None and size != wanted:
        return "length %d, not %d" % (size, wanted)
    if command == 0x0F20:
        return None if zero(payload, 1, 4) else "reserved bytes 1-3 not 0"
    if command == 0x0F2A:
        return None
    if size < 1:
        return "no index byte"
    index = payload[0]
    if index not in GET_INDEXES[SET_TO_GET[command]]:
        return "no block %d" % index
    if command in LIST_COUNT_AT:
        if size < 4:
            return "length %d, below 4" % size
        count = payload[LIST_COUNT_AT[command]]
        if size != 4 + 4 * count:
            return "length %d, not 4 + 4 x %d values" % (size, count)
        return None if zero(payload, *LIST_RESERVED[command]) else "reserved bytes not 0"
    if command == 0x0F22:
        return None if zero(payload, 1, 8) else "reserved bytes 1-7 not 0"
    if command == 0x0F27:
        return None if zero(payload, 1, 4) else "reserved bytes 1-3 not 0"
    if command == 0x0F2B:
        return None if payload[1] in (0, 1) else "inversion flag %d" % payload[1]
    return None


def layout_error(command, payload):
    """Why a request does not match the layout of its command, or None."""
    if command in SET_TO_GET:
        return set_layout_error(command, payload)
    if command in GET_INDEXES:
        indexes = GET_INDEXES[command]
        if indexes is None:
            return None if not payload else "request of %d bytes, not empty" % len(payload)
        if len(payload) != 1:
            return "request of %d bytes, not 1" % len(payload)
        return None if payload[0] in indexes else "no block %d" % payload[0]
    if command in EMPTY_COMMANDS and payload:
        return "request of %d bytes, not empty" % len(payload)
    if command == FIRMWARE_WRITE and len(payload) != 4:
        return "request of %d bytes, not the 4-byte transfer id" % len(payload)
    return None


class Peer(corvane2_peer.Peer):
    """The second-generation peer's connection handling, control lines and fault keys, with the
    first generation's answers and request checks."""

    # The file-transfer module and the slipped frames send through this.
    @staticmethod
    def response(command, ack, payload, state=0, group=None):
        return response(command, ack, payload, state)

    def __init__(self, scenario, record_path):
        super().__init__(scenario, record_path)
        self.measurement = streamflow.StreamFlow(self)
        self.measuring = False

    def tick(self, conn):
        if not self.measurement.busy():
            return None
        try:
            return None if self.measurement.send_some(conn) else DROP
        except OSError:
            return DROP

    def idle_timeout(self):
        if not self.measurement.busy():
            return 0.1
        interval = float(self.sc.get("measurement", {}).get("interval_ms", 0)) / 1000.0
        return max(0.0, min(interval, 0.1))

    def log_frame(self, command, payload):
        self.ordinal += 1
        if not self.record:
            return
        line = {"n": self.ordinal, "cmd": command, "hex": "%04x" % command,
                "payload": payload.hex(), "t": round(time.monotonic() - self.started, 4)}
        error = layout_error(command, payload)
        if error:
            line["refused"] = error
        self.record.write(json.dumps(line) + "\n")
        self.record.flush()

    def default_block(self, command, index):
        if command == 0x0F40:
            return struct.pack("<B3xI", 1, 1)
        if command == 0x0F42:
            period = 200000000 if index == 0 else 50000000
            return struct.pack("<B7xQqQ", index, period, -1000, 0)
        if command == 0x0F44:
            return struct.pack("<BBBBi", index, 1, 0, 1, 12)
        if command == 0x0F45:
            return struct.pack("<BB2x2i", index, 2, 1, 2)
        if command == 0x0F46:
            return struct.pack("<BBBx2i", index, 0, 2, 0, 0)
        if command == 0x0F47:
            return struct.pack("<B3xf", index, 1.0)
        if command == 0x0F48:
            return struct.pack("<B3x3f", index, 0.0, 7.0, 1.0)
        if command == 0x0F4A:
            return bytes([0, 0, 0, 1])
        if command == 0x0F4B:
            return bytes([index, 0])
        if command == 0x0F4C:
            return struct.pack("<BBBBI", index, 0, 1, 0, 10)
        if command == 0x0F5C:
            return struct.pack("<B3xQ", index, 1000000 * (index + 1))
        if command == 0x0F83:
            return bytes([index]) + CONFIG_DEFAULTS[index]
        return b""

    def identify(self):
        i = self.sc.get("identify", {})
        if self.sc.get("descriptor_unterminated"):
            descriptor = b"D" * 32
        else:
            descriptor = i.get("descriptor", "PD device").encode("latin-1")[:31].ljust(32, b"\0")
        return (struct.pack("<QQ", i.get("product", 4711), i.get("serial", 123456)) + descriptor
                + bytes([i.get("device_type", 2), i.get("device_subtype", 1),
                         i.get("firmware", 12), i.get("software", 8), i.get("hardware", 1),
                         i.get("protocol", 2)]))

    def answer(self, command, payload):
        """The (ackCode, payload) of the answer to one command."""
        if layout_error(command, payload):
            return REFUSED_ACK, bytes(payload)
        if command in SET_TO_GET:
            index = 0 if command == 0x0F2A else payload[0]
            ack = self.ack_for(command, index, True)
            if ack == 0 or ack > 7:
                get = SET_TO_GET[command]
                # The measurement mode block has no index byte; it is stored as index 0.
                self.blocks[(get, 0 if GET_INDEXES[get] is None else index)] = bytes(payload)
            return ack, bytes(payload)
        index = payload[0] if payload else 0
        ack = self.ack_for(command, index, False)
        if command == IDENTIFY:
            body = self.identify()
        elif command == MEAS_STATE:
            body = bytes([self.measurement.poll()])
        elif command == streamflow.TIMESTAMPS and self.measuring:
            body = self.measurement.timestamps(index)
        elif command in GET_INDEXES:
            body = self.blocks.get((command, index))
            if body is None:
                body = self.default_block(command, index)
            count = self.sc.get("count_beyond", {}).get("%04x" % command)
            if count is not None and command in LIST_COUNT_AT:
                at = LIST_COUNT_AT[command]
                body = body[:at] + bytes([count & 0xFF]) + body[at + 1:]
        else:
            body = b""
        cut = self.sc.get("short_answer", {}).get("%04x" % command)
        if cut is not None:
            body = body[:cut]
        return ack, body

    def send(self, conn, command, data):
        split = self.sc.get("split_answer", {}).get("%04x" % command)
        if self.sc.get("split_bytes"):
            for i in range(len(data)):
                conn.sendall(data[i:i + 1])
                time.sleep(0.002)
        elif split is not None:
            cut = max(0, min(int(split[0]), len(data)))
            conn.sendall(data[:cut])
            time.sleep(min(int(split[1]), MAX_PAUSE_MS) / 1000.0)
            conn.sendall(data[cut:])
        else:
            conn.sendall(data)

    def handle(self, conn, command, payload, count):
        """Answers one command frame; DROP when the connection is to be closed."""
        sc = self.sc
        delay = sc.get("delay_by_command", {}).get("%04x" % command, sc.get("delay_ms", 0))
        if delay:
            time.sleep(min(delay, MAX_PAUSE_MS) / 1000.0)
        try:
            if count in sc.get("slip_command_frame_before", []):
                conn.sendall(struct.pack("<HH", 0x0F41, 1) + b"\x00")
            if (command not in SET_TO_GET and command not in GET_INDEXES
                    and not layout_error(command, payload)):
                served = filetransfer.serve_frame(self, conn, command, payload)
                if served is filetransfer.DROP:
                    return DROP
                if served:
                    return None
            ack, body = self.answer(command, payload)
            self.send(conn, command, response(command, ack, body, sc.get("state_code", 0)))
            if command in (streamflow.START, streamflow.STOP, streamflow.TRANSFER,
                           streamflow.DISCARD) and not layout_error(command, payload):
                self.measuring = self.measuring or (command == streamflow.START and ack == 0)
                self.measurement.command(command, ack)
        except OSError:
            return DROP
        return None


def main():
    parser = argparse.ArgumentParser(description="first-generation PD device peer (127.0.0.1)")
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--record", default=None)
    parser.add_argument("--scenario", default=None)
    parser.add_argument("--silent", action="store_true", help="answer nothing")
    args = parser.parse_args()

    scenario = {}
    if args.scenario:
        with open(args.scenario, encoding="utf-8") as f:
            scenario = json.load(f)
    if args.silent:
        scenario["silence_after_frames"] = 0

    lifetime = max(0.1, min(args.lifetime, 600.0))
    deadline = time.monotonic() + lifetime
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((HOST, 0))
    server.listen(1)
    print(server.getsockname()[1], flush=True)

    peer = Peer(scenario, args.record)
    connections = 0
    while time.monotonic() < deadline and connections < MAX_CONNECTIONS:
        ready, _, _ = select.select(peer.watched(server), [], [], 0.1)
        if sys.stdin in ready:
            peer.read_control(None)
        if server not in ready:
            continue
        conn, _ = server.accept()
        connections += 1
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            peer.serve(conn, deadline)
        finally:
            conn.close()
            # Answers held for a closed connection are never sent, nor the rest of a transfer.
            peer.held = []
            peer.measurement.stream = None
    server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
