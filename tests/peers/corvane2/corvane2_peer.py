#!/usr/bin/env python3
"""Device peer for the second-generation PD device protocol, for tests only.

Written from the protocol description alone. It listens on 127.0.0.1 on a port it chooses,
prints that port as its first line, serves one connection at a time (a new one after a drop)
and ends by itself after its lifetime.

Frames (little-endian): header u16 (bits 0-7 command, 8-14 group, 15 response flag), for
responses stateCode u16 and ackCode u16, then length u16 and the payload. The peer receives
command frames (flag 0) and answers with response frames (flag 1). Command ids are
group * 256 + command.

Usage:
  corvane2_peer.py [--lifetime S] [--record FILE] [--scenario FILE] [--ack N]
                   [--protocol-version N] [--silent]

Every received frame is appended to the record file as one JSON line:
  {"n": ordinal, "cmd": id, "hex": "0f24", "payload": "hex bytes", "t": seconds since start}

Scenario (JSON object; every key optional):
  identify: {"product": int, "serial": int, "descriptor": str, "device_type": int,
             "device_subtype": int, "firmware": int, "software": int, "hardware": int,
             "protocol": int}
  ack: int                          acknowledge code of every set command (default 0)
  ack_by_command: {"0f26": int}     per set or get command
  ack_by_index: {"0f26:3": int}     per command and block index
  state_code: int                   state code of every answer
  measurement_state: {"state": int, "channels": [int, ...]}   0x0F41 answer
  blocks: {"0f47:3": "hex"}         initial content of a parameter block (the get answer)
  device_config: {"serial": int, "mac": [6 bytes], "ip" / "netmask" / "gateway": [4 bytes],
                  "info": str, "port": int, "test_voltage_calibration": float,
                  "device_type": int}
                                    values of the device configuration entries (0x0F83); each
                                    is answered in its own width (see device_parameter)
  gain_levels: {"3": {"mode": "range", "start": f, "end": f, "step": f}
                | {"mode": "explicit", "count": n, "levels": [f | "nan" | "inf", ...]}}
  trigger_count: int                byte 1 of 0x0F44 answers, whatever the payload holds
  filter_count: int                 byte 1 of 0x0F45 answers, whatever the payload holds
  short_answer: {"0f44": n}         answer payload cut to n bytes (length field agrees)
  truncated_frame: {"0f44": n}      only the first n bytes of the answer frame are sent
  silence_after_frames: n           answer only the first n frames of a connection
  silence_after_s: s                answer nothing from s seconds after the connection opened
  slip_command_frame_before: [k]    before the answer to the k-th frame (1-based, per connection)
                                    send a command frame (flag 0) in the same write
  foreign_group_before: [k]         before the answer to the k-th frame send a response of
                                    group 0x02
  delay_ms: int, delay_by_command: {"0f41": ms}    delay before answering
  drop_after_frames: n              close the connection after receiving n frames
  stall: true                       accept, then never read from the connection
  data_packets: [{"source": 0-4, "layout": int, "gain": [g0, g1], "trigger": ts,
                  "packet": ts, "samples": [int, ...]}]
                                    answers to TransferData (0x0F5B), in turn; a packet
                                    without samples ends the block
  file_transfer, firmware, log_answers: see filetransfer.py
  hold: ["0f42", ...]               answers to these commands are held from the start (below)

Set payloads are checked against the layout of their command and index (length, index, counts,
reserved bytes, flag bytes); get requests against their length. A request that does not match
is answered with acknowledge code 1 (MALFORMED_ACK, the first of the device's refusals), its
payload echoed and nothing stored; its record line carries "refused": the reason.

Control lines on standard input, each answered on standard output with "ok <line>":
  hold <cmd>       frames of this command are recorded as they arrive but not answered
  release <cmd>    answers every held frame of this command in arrival order, then answers
                   at once again; "release all" does so for every held command
A test holds the answer whose wait it asserts, so the state cannot pass before it looks.
"""

import argparse
import json
import math
import os
import select
import socket
import struct
import sys
import time

import filetransfer
from measurementflow import DROP, MeasurementFlow

HOST = "127.0.0.1"
MAX_CONNECTIONS = 1000
MAX_FRAMES_PER_CONNECTION = 200000
RECV_SIZE = 65536

IDENTIFY = 0x0100
START = 0x0F00
STOP = 0x0F01
READ_LOG = 0x0F04
DISCARD = 0x0F06
TRANSFER_DATA = 0x0F5B
MEAS_STATE = 0x0F41
GAIN_LEVELS = 0x0F48
ADC_STATS = 0x0F4F

# Set command -> get command; the blocks of these two carry no index byte.
SET_TO_GET = {0x0F22: 0x0F42, 0x0F24: 0x0F44, 0x0F25: 0x0F45, 0x0F26: 0x0F46, 0x0F27: 0x0F47,
              0x0F2A: 0x0F4A, 0x0F2B: 0x0F4B, 0x0F2C: 0x0F4C, 0x0F63: 0x0F83, 0x0F64: 0x0F84}
NO_INDEX = {0x0F2A, 0x0F4A, 0x0F64, 0x0F84, 0x0F41, 0x0F4F, IDENTIFY}
GET_COMMANDS = set(SET_TO_GET.values()) | {GAIN_LEVELS, ADC_STATS, MEAS_STATE, IDENTIFY}
EMPTY_REQUESTS = {IDENTIFY, MEAS_STATE, 0x0F4A, ADC_STATS, 0x0F84}
MALFORMED_ACK = 1
# Volts of test voltage per full scale of the test-voltage input: the divider of a 20 kV rig.
TEST_VOLTAGE_CALIBRATION = 20000.0
# Widths of the device configuration entries that carry raw bytes of a fixed size.
DEVICE_PARAMETER_WIDTHS = {0: 8, 1: 6, 2: 4, 4: 2, 5: 4, 6: 4, 7: 8}
MAX_HELD = 10000

# Block indexes each set command knows: timing channels, triggers, filters 32 a + f, gating
# sources, gains, ADCs, digital channels, device configuration entries (3 is read only).
VALID_INDEXES = {
    0x0F22: set(range(5)),
    0x0F24: {0, 1},
    0x0F25: {32 * a + f for a in range(3) for f in range(5)},
    0x0F26: set(range(8)),
    0x0F27: set(range(9)),
    0x0F2B: set(range(4)),
    0x0F2C: set(range(8)),
    0x0F63: {0, 1, 2, 4, 5, 6, 7, 8},
}


def zero(payload, first, end):
    return all(b == 0 for b in payload[first:end])


def set_layout_error(command, payload):
    """Why a set payload does not match its block's layout, or None when it does."""
    size = len(payload)
    if command in (0x0F2A, 0x0F64):
        wanted = 4 if command == 0x0F2A else 20
        return None if size == wanted else "length %d, not %d" % (size, wanted)
    if size < 1:
        return "no index byte"
    index = payload[0]
    if index not in VALID_INDEXES[command]:
        return "no block %d" % index
    if command == 0x0F22:
        if size != 40:
            return "length %d, not 40" % size
        return None if zero(payload, 1, 4) else "reserved bytes 1-3 not 0"
    if command in (0x0F24, 0x0F25):
        head = 16 if command == 0x0F24 else 4
        if size < head:
            return "length %d, below %d" % (size, head)
        if size != head + 4 * payload[1]:
            return "length %d, not %d + 4 x %d values" % (size, head, payload[1])
        return None if zero(payload, 2, 4) else "reserved bytes 2-3 not 0"
    if command == 0x0F26:
        if size != 12:
            return "length %d, not 12" % size
        if not zero(payload, 2, 4):
            return "reserved bytes 2-3 not 0"
        if index not in (2, 3) and not zero(payload, 4, 12):
            return "level and hold time of gating source %d not 0" % index
        return None
    if command == 0x0F27:
        if size != 8:
            return "length %d, not 8" % size
        return None if zero(payload, 1, 4) else "reserved bytes 1-3 not 0"
    if command == 0x0F2B:
        if size != 2:
            return "length %d, not 2" % size
        return None if payload[1] in (0, 1) else "inversion flag %d" % payload[1]
    if command == 0x0F2C:
        if size != 9:
            return "length %d, not 9" % size
        return None if payload[1] == 0 else "reserved byte 1 not 0"
    if command == 0x0F63:
        if size < 2:
            return "no value after the index"
        width = DEVICE_PARAMETER_WIDTHS.get(index)
        if width is not None and size != 1 + width:
            return "entry %d of %d bytes, not %d" % (index, size - 1, width)
        if index == 8 and not payload[1:].isdigit():
            return "device type %r is not a decimal number" % bytes(payload[1:])
        return None
    return None


def layout_error(command, payload):
    """Why a request does not match the layout of its command, or None."""
    if command in SET_TO_GET:
        return set_layout_error(command, payload)
    if command in EMPTY_REQUESTS:
        return None if not payload else "request of %d bytes, not empty" % len(payload)
    if command in GET_COMMANDS:
        return None if len(payload) == 1 else "request of %d bytes, not 1" % len(payload)
    return None


def f32(value):
    return struct.pack("<f", float(value))


def level_value(item):
    if isinstance(item, str):
        return {"nan": math.nan, "inf": math.inf, "-inf": -math.inf}[item]
    return float(item)


class Peer:
    def __init__(self, scenario, record_path):
        self.sc = scenario
        self.record = open(record_path, "a", encoding="utf-8") if record_path else None
        self.started = time.monotonic()
        self.ordinal = 0
        self.blocks = {}
        for key, text in scenario.get("blocks", {}).items():
            self.blocks[self.key_of(key)] = bytes.fromhex(text)
        self.packet_index = 0
        self.flow = MeasurementFlow(scenario)
        self.holding = {int(c, 16) for c in scenario.get("hold", [])}
        self.held = []  # (command, payload, count) in arrival order
        self.control = b""
        self.control_open = True

    @staticmethod
    def key_of(text):
        command, _, index = text.partition(":")
        return int(command, 16), int(index or "0")

    # --- default blocks, laid out as the get answers ---

    def default_block(self, command, index):
        if command == 0x0F42:
            return struct.pack("<B3xIQqQQ", index, 4, 8, -100, 1000000, 20000000)
        if command == 0x0F44:
            return struct.pack("<B B 2x I f I", index, 2, 1, 0.5, 100) + struct.pack("<2I", 7, 9)
        if command == 0x0F45:
            return struct.pack("<BB2x", index, 3) + f32(0.25) + f32(0.5) + f32(0.25)
        if command == 0x0F46:
            return struct.pack("<BB2x", index, 0) + f32(0.0) + struct.pack("<I", 0)
        if command == 0x0F47:
            return struct.pack("<B3x", index) + f32(1.0)
        if command == GAIN_LEVELS:
            return self.gain_levels(index)
        if command == 0x0F4A:
            return bytes([0, 1, 2, 3])
        if command == 0x0F4B:
            return bytes([index, 0])
        if command == 0x0F4C:
            return struct.pack("<BxBBBI", index, 0, 1, 0, 10)
        if command == ADC_STATS:
            return bytes(4) + f32(-1.0) + f32(1.0) + f32(0.0) + f32(0.5)
        if command == 0x0F83:
            return bytes([index]) + self.device_parameter(index)
        if command == 0x0F84:
            return f32(20) + f32(60) + f32(0.1) + f32(1.0) + f32(0.5)
        return None

    def device_parameter(self, index):
        """The value of a device configuration entry, as the device keeps it: raw bytes of the
        entry's own width (serial u64, MAC 6 bytes, addresses 4 bytes, port u16, calibration a
        double), the info string and the device type as text."""
        config = self.sc.get("device_config", {})
        if index == 0:
            return struct.pack("<Q", int(config.get("serial", 123456)))
        if index == 1:
            return bytes(config.get("mac", [0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E]))
        if index in (2, 5, 6):
            name = {2: "ip", 5: "netmask", 6: "gateway"}[index]
            default = {2: [192, 168, 220, 100], 5: [255, 255, 0, 0],
                       6: [192, 168, 220, 254]}[index]
            return bytes(config.get(name, default))
        if index == 3:
            text = config.get("info", "Temperature board 35.0 C; Temperature FPGA 41.5 C")
            return text.encode("ascii")
        if index == 4:
            return struct.pack("<H", int(config.get("port", 52922)))
        if index == 7:
            return struct.pack("<d", float(config.get("test_voltage_calibration",
                                                      TEST_VOLTAGE_CALIBRATION)))
        if index == 8:
            return str(int(config.get("device_type", 0))).encode("ascii")
        return b""

    def gain_levels(self, index):
        spec = self.sc.get("gain_levels", {}).get(str(index))
        if spec is None:
            spec = {"mode": "range", "start": 0.0, "end": 10.0, "step": 2.5}
        if spec.get("mode") == "explicit":
            levels = [level_value(v) for v in spec.get("levels", [])]
            count = spec.get("count", len(levels))
            return struct.pack("<BB2xI", index, 0, count) + b"".join(f32(v) for v in levels)
        return (struct.pack("<BB2x", index, 1) + f32(level_value(spec["start"]))
                + f32(level_value(spec["end"])) + f32(level_value(spec["step"])))

    def identify(self):
        i = self.sc.get("identify", {})
        descriptor = i.get("descriptor", "PD device").encode("ascii")[:32].ljust(32, b"\0")
        return (struct.pack("<QQ", i.get("product", 4711), i.get("serial", 123456)) + descriptor
                + bytes([i.get("device_type", 2), i.get("device_subtype", 1),
                         i.get("firmware", 7), i.get("software", 3), i.get("hardware", 4),
                         i.get("protocol", 2)]))

    def measurement_state(self):
        m = self.sc.get("measurement_state", {})
        channels = m.get("channels", [0x00, 0x01, 0x02, 0x03, 0x04])
        return bytes([m.get("state", 0), len(channels)]) + bytes(channels)

    def data_packet(self):
        packets = self.sc.get("data_packets", [])
        if not packets:
            return b""
        p = packets[self.packet_index % len(packets)]
        self.packet_index += 1
        source = p.get("source", 1)
        gains = p.get("gain", [0, 0])
        head = struct.pack("<BB2xhhQQ", source, p.get("layout", 0), gains[0], gains[1],
                           p.get("trigger", 1000), p.get("packet", 2000))
        samples = p.get("samples", [])
        if source == 0 and p.get("layout", 0) == 0:
            body = b"".join(struct.pack("<h", s) for s in samples)
        elif source == 0:
            body = b"".join(struct.pack("<b", s) for s in samples)
        else:
            body = b"".join(struct.pack("<i", s) for s in samples)
        return head + body

    # --- answers ---

    def ack_for(self, command, index, is_set):
        ack = self.sc.get("ack_by_index", {}).get("%04x:%d" % (command, index))
        if ack is None:
            ack = self.sc.get("ack_by_command", {}).get("%04x" % command)
        if ack is None:
            ack = self.sc.get("ack", 0) if is_set else 0
        return ack

    def answer(self, command, payload):
        """The (ackCode, payload) of the answer to one command."""
        if layout_error(command, payload):
            return MALFORMED_ACK, bytes(payload)
        if command in SET_TO_GET:
            index = 0 if command in NO_INDEX or not payload else payload[0]
            ack = self.ack_for(command, index, True)
            if ack == 0 or ack > 7:
                self.blocks[(SET_TO_GET[command], index)] = bytes(payload)
            return ack, bytes(payload)
        index = 0 if command in NO_INDEX or not payload else payload[0]
        ack = self.ack_for(command, index, False)
        if command == IDENTIFY:
            body = self.identify()
        elif command == MEAS_STATE:
            body = self.measurement_state()
        elif command in GET_COMMANDS:
            body = self.blocks.get((command, index))
            if body is None:
                body = self.default_block(command, index)
            if body is None:
                body = bytes([index])
            if command == 0x0F44 and "trigger_count" in self.sc and len(body) > 1:
                body = body[:1] + bytes([self.sc["trigger_count"]]) + body[2:]
            if command == 0x0F45 and "filter_count" in self.sc and len(body) > 1:
                body = body[:1] + bytes([self.sc["filter_count"]]) + body[2:]
        elif command == TRANSFER_DATA:
            body = self.data_packet()
        elif command == READ_LOG:
            body = b""
        else:
            body = b""
        cut = self.sc.get("short_answer", {}).get("%04x" % command)
        if cut is not None:
            body = body[:cut]
        return ack, body

    @staticmethod
    def response(command, ack, payload, state=0, group=None):
        if group is None:
            group = command >> 8
        header = 0x8000 | ((group & 0x7F) << 8) | (command & 0xFF)
        return struct.pack("<HHHH", header, state, ack, len(payload)) + payload

    def log_frame(self, command, payload):
        self.ordinal += 1
        if self.record:
            line = {"n": self.ordinal, "cmd": command, "hex": "%04x" % command,
                    "payload": payload.hex(), "t": round(time.monotonic() - self.started, 4)}
            error = layout_error(command, payload)
            if error:
                line["refused"] = error
            self.record.write(json.dumps(line) + "\n")
            self.record.flush()

    # --- control from the test, on standard input ---

    def read_control(self, conn):
        """Carries out the complete control lines waiting on stdin; DROP when a released
        answer closed the connection."""
        try:
            chunk = os.read(sys.stdin.fileno(), 4096)
        except OSError:
            chunk = b""
        if not chunk:
            self.control_open = False
            return None
        self.control += chunk
        result = None
        while b"\n" in self.control:
            line, _, self.control = self.control.partition(b"\n")
            words = line.decode("ascii", "replace").split()
            if len(words) != 2 or words[0] not in ("hold", "release"):
                print("error " + " ".join(words), flush=True)
                continue
            if words[0] == "hold":
                self.holding.add(int(words[1], 16))
            else:
                which = None if words[1] == "all" else int(words[1], 16)
                self.holding = set() if which is None else self.holding - {which}
                if self.release(conn, which) is DROP:
                    result = DROP
            print("ok " + " ".join(words), flush=True)
        return result

    def release(self, conn, which):
        keep = []
        result = None
        for command, payload, count in self.held:
            if result is None and conn is not None and (which is None or command == which):
                result = self.handle(conn, command, payload, count)
            elif which is None or command == which:
                continue  # the connection is gone: nobody waits for the answer
            else:
                keep.append((command, payload, count))
        self.held = keep
        return result

    # A subclass that sends frames of its own accord (a data stream) does so in tick, which runs
    # once per turn of the connection loop; while it has more to send it asks for a short turn.
    def tick(self, conn):
        return None

    def idle_timeout(self):
        return 0.1

    def watched(self, conn):
        return [conn, sys.stdin] if self.control_open else [conn]

    def serve(self, conn, deadline):
        sc = self.sc
        opened = time.monotonic()
        buffer = b""
        count = 0
        if sc.get("stall"):
            # Holds the connection without reading, so the other side's writes back up.
            while time.monotonic() < deadline:
                time.sleep(0.05)
            return
        while time.monotonic() < deadline and count < MAX_FRAMES_PER_CONNECTION:
            ready, _, _ = select.select(self.watched(conn), [], [], self.idle_timeout())
            if sys.stdin in ready:
                if self.read_control(conn) is DROP:
                    return
            if self.tick(conn) is DROP:
                return
            if conn not in ready:
                continue
            try:
                chunk = conn.recv(RECV_SIZE)
            except OSError:
                return
            if not chunk:
                return
            buffer += chunk
            # Commands carry no state or ack fields: header, length, payload.
            while len(buffer) >= 4 and count < MAX_FRAMES_PER_CONNECTION:
                header, length = struct.unpack_from("<HH", buffer)
                if header & 0x8000:
                    # A response from the program would be a fault; skip its fixed fields.
                    if len(buffer) < 8:
                        break
                    length = struct.unpack_from("<H", buffer, 6)[0]
                    if len(buffer) < 8 + length:
                        break
                    buffer = buffer[8 + length:]
                    continue
                if len(buffer) < 4 + length:
                    break
                payload = buffer[4:4 + length]
                buffer = buffer[4 + length:]
                command = (((header >> 8) & 0x7F) << 8) | (header & 0xFF)
                count += 1
                self.log_frame(command, payload)
                if "drop_after_frames" in sc and count >= sc["drop_after_frames"]:
                    return
                if "silence_after_frames" in sc and count > sc["silence_after_frames"]:
                    continue
                if "silence_after_s" in sc and time.monotonic() - opened >= sc["silence_after_s"]:
                    continue
                if command in self.holding and len(self.held) < MAX_HELD:
                    self.held.append((command, payload, count))
                    continue
                if self.handle(conn, command, payload, count) is DROP:
                    return

    def handle(self, conn, command, payload, count):
        """Answers one command frame; DROP when the connection is to be closed."""
        sc = self.sc
        handled = filetransfer.serve_frame(self, conn, command, payload)
        if handled is filetransfer.DROP:
            return DROP
        if handled:
            return None
        delay = sc.get("delay_by_command", {}).get("%04x" % command, sc.get("delay_ms", 0))
        if delay:
            time.sleep(min(delay, 10000) / 1000.0)
        ack, body = self.answer(command, payload)
        frame = self.response(command, ack, body, sc.get("state_code", 0))
        flow = self.flow.answer(self, command, payload)
        if flow is DROP:
            return DROP
        frame = flow or frame
        prefix = b""
        if count in sc.get("foreign_group_before", []):
            prefix += self.response(command, 0, body, 0, group=0x02)
        if count in sc.get("slip_command_frame_before", []):
            prefix += struct.pack("<HH", 0x0F41, 1) + b"\x00"
        cut = sc.get("truncated_frame", {}).get("%04x" % command)
        if cut is not None:
            frame = frame[:cut]
        try:
            conn.sendall(prefix + frame)
        except OSError:
            return DROP
        return None


def main():
    parser = argparse.ArgumentParser(description="PD device peer (127.0.0.1 only)")
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--record", default=None)
    parser.add_argument("--scenario", default=None)
    parser.add_argument("--ack", type=int, default=None)
    parser.add_argument("--protocol-version", type=int, default=None)
    parser.add_argument("--silent", action="store_true", help="answer nothing")
    args = parser.parse_args()

    scenario = {}
    if args.scenario:
        with open(args.scenario, encoding="utf-8") as f:
            scenario = json.load(f)
    if args.ack is not None:
        scenario["ack"] = args.ack
    if args.protocol_version is not None:
        scenario.setdefault("identify", {})["protocol"] = args.protocol_version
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
            # Answers held for a closed connection are never sent.
            peer.held = []
    server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
