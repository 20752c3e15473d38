#!/usr/bin/env python3
"""VLF sine source peer for tests: the source's side of its framed request/answer protocol.

It listens on 127.0.0.1 on a port it chooses, prints that port as its first line, serves one
connection at a time (a new one after the previous ended) and ends by itself after its lifetime.

Frames (all numbers little-endian, no marker, no checksum; frames follow each other directly):
  u16 header   bit 15 response flag, bits 8-14 group, bits 0-7 command number
  u16 ack      acknowledge code      (answers only)
  u16 state    state word            (answers only)
  u16 length   payload length N
  N bytes      payload
The program sends requests (response flag 0), the source answers each with the same command
word, the response flag, an acknowledge code and its state word.

Acknowledge codes: 0 OK, 1 not supported, 2 size error, 3 out of range, 4 illegal, 5 busy,
6 function error, 7 time-out. State word: bit 15 remote control, bit 14 booster unit present,
bits 0-13 the state number: 0 starting, 1 idle, 2 malfunction, 3 updating, 4 test set-up,
5 wait for clearance, 6 load detection, 7 wait for confirmation, 8 test running, 9 test
finished, 10 backfeed detected, 11 device busy, 12 DAC ready for shot, 13 DAC shot pause.

Requests and their payloads as this peer checks them (a request that does not match is
recorded with "refused" and answered with ack 2, or 1 for an unknown command, 3 for a value out
of range, 4 for a command the current state does not allow):
  0x0107 request control   none          answer: none; from now on bit 15 is set
  0x0100 identify          none          answer: 54 bytes (name at 16, NUL padded, up to 48;
                                         49 subtype, 50/51 software major/minor, 52 hardware,
                                         53 protocol version)
  0x0101 params            none          answer: 23 bytes: u8 device type 3, i64 maximal
                                         current nA, i32 minimal and maximal test voltage mV,
                                         u16 minimal and maximal frequency mHz, u16 mode flags
                                         (0x0001 sine, 0x0080 cosine-rectangular, 0x0400 DAC
                                         positive, 0x1000 DAC negative)
  0x0103 safety circuit    none          answer: one byte per element (byte 0 the whole
                                         circuit); bits 6-7 state (00 open, 01/10 not
                                         measurable, 11 closed), bits 0-5 element number
  0x0104 start test        none
  0x0105 stop test         one byte 0
  0x0300 test set-up       13 bytes: u32 voltage mV, u32 frequency mHz, u16 third value,
                           u16 mode code (0 sine, 7 cosine-rectangular, 10 DAC+, 12 DAC-),
                           u8 last value
  0x0301 get state         none          answer: 33 bytes: u32 voltage in effect mV, u32
                                         frequency in effect mHz, u32 load capacitance nF,
                                         16 bytes 0, u16 third value, u16 mode code, u8 last
  0x0302 test result       none          answer: u8 reason the last test ended
  0x0303 get measurement   none          answer: 32 bytes: u32 running time ms, i32 voltage
                                         mV, i32 mean voltage mV, i64 current nA, i64 mean
                                         current nA, 4 bytes 0
  0x030A modify voltage    i32 voltage mV
  0x0315 DAC shot          none
  0x031A get files         a file entry (below) with no data: the first entry of the listing
                           (empty name; day flag 1 for one day's files) or the last entry of
                           the previous answer, after which the listing goes on
                                         answer: the next entries back to back, none at the end
  0x031B get file          a file entry with no data naming the file and the chunk index
                                         answer: the entry with that chunk's bytes; no data
                                         after the last chunk
  0x031C history dates     none          answer: one entry per day with files (timestamp the
                                         day's start, day flag 1)
  File entry: u32 L1, L1 name bytes, u32 L2, L2 folder bytes, u32 timestamp (s since
  1970-01-01 UTC), u32 chunk index, u8 day flag, u32 L3, L3 data bytes.

The source's working, where the protocol leaves it open (this peer's choices):
  - A connection starts in local control; 0x0107 grants remote control (bit 15).
  - A set-up in idle is kept and answered in idle; a start (0x0104) in idle with a kept set-up
    walks test set-up (4), wait for clearance (5), load detection (6) and wait for
    confirmation (7), one state each "step_ms"; a second set-up in 7 confirms its voltage and
    the test runs (8). A start or set-up in a state that does not take it is answered with 4.
  - Running, the voltage rises from 0 to the set-up (or last 0x030A) voltage over "ramp_s"
    seconds of running time; the running time runs "time_factor" times faster than real time.
  - DAC set-ups (mode 10, 12): in 8 a 0x030A charges to its voltage and after a step the source
    is ready for shot (12); 0x0315 fires: shot pause (13), after a step running (8) again.
  - A stop (0x0105) in a test state leads to test finished (9), after a step to idle (1); in
    idle it changes nothing. The test result is the scenario's "reason", else 2 (cancelled by
    operator) after a stop.
  - GET_STATE reports the kept set-up (voltage, frequency, mode, third and last value).

Usage:
  wavora_peer.py [--lifetime S] [--record FILE] [--scenario FILE] [--option KEY=JSON ...]

Scenario (a JSON object, every key optional; --option sets one key):
  identity: {"name": s, "subtype": n, "sw": [major, minor], "hw": n, "protocol": n,
             "device_type": n}
  limits: {"max_current_na": n, "min_voltage_mv": n, "max_voltage_mv": n,
           "min_frequency_mhz": n, "max_frequency_mhz": n, "mode_flags": n}
  safety: hex string of the safety bytes (default all closed)
  safety_script: [{"after_ms": t, "hex": s}, ...]   from t ms after the connection opened
  booster: bool                  bit 14 in every state word
  reason: n                      the test result
  step_ms: n                     delay between the states of a walk (default 50)
  ramp_s: x                      running seconds to reach the voltage (default 0: at once)
  time_factor: x                 running time per real time (default 1)
  swing_period_s: x              running a sine or cosine-rectangular test, the measured voltage
                                 swings between plus and minus the voltage once per x seconds of
                                 real time, as a sine 1.5 times higher cut at the voltage, so that
                                 polls every 250 ms see both peaks (default: a steady voltage)
  capacitance_nf: n              reported load capacitance (default 500)
  effect_frequency_mhz: n        frequency in effect once set up, whatever was asked
  skip_confirmation: bool        load detection leads to running without state 7
  output_limit_mv: n             the voltage the source reaches at most, whatever the set-up
  abort_in_state: n              a start walk that reaches state n falls back to idle (1)
                                 after a step, without running
  stay_in_pause: bool            a DAC shot pause (13) never returns to running (8)
  current_na: n                  current at the full voltage (default 2000000)
  start_state: n, start_setup: {"voltage_mv", "frequency_mhz", "mode"}
                                 the state (and set-up) of the source when the peer starts
  faults: {"0x0300": {"ack": n, "times": k, "skip": m}, ...}
                                 answer the command with that acknowledge code (after m normal
                                 answers, k times, or always without "times")
  silent_commands: ["0x0303", ...]   never answered
  silence_after_ms: t, silence_after_frames: n   nothing answered from then on
  answer_delay_ms: t, delays: {"0x0301": t, ...}
  lengths: {"0x0100": n, ...}    answer payloads cut to n bytes
  busy: [{"after_ms": t, "for_ms": d}, ...]   state number 11 in that period of a connection
  drop_after_frames: n           close the first connection after receiving n frames
  drop_inside_frame: n           send half of the first connection's n-th answer, then close
  drop_after_chunks: k           close the first connection after k file chunk answers
  files: [{"folder": s, "name": s, "folder_hex": s, "name_hex": s, "time": seconds,
           "hex": s, "size": n}, ...]   the stored files (default: three files on two days)
  chunk: n                       file chunk size in bytes (default 1024)
  list_page: n                   entries per listing answer (default 8)
  truncate: {"0x031A": n, ...}   drop the last n bytes of every answer to the command
  max_connections: n

Every received frame is appended to the record file as one JSON line:
  {"n": ordinal, "conn": connection, "t": seconds since start, "cmd": command word,
   "data": payload hex, "state": state word when received} and "refused": reason when the
  frame does not match the layout above.
Lines {"n", "conn", "t", "event": "accepted"} and {"event": "closed", "by": "program"|"peer"}
mark each connection.

Control lines on standard input, each answered with "ok <line>" once done:
  booster on|off    safety <hex>    reason <n>    silent on|off    drop
  end <reason> [finished_ms]   a test under way ends by itself with that result: test finished
                               (9) for finished_ms (default "step_ms"), then idle; with 0 it is
                               idle at once, so no state answer ever shows test finished
  fault <command> <ack> [k]    from now on answer the command (e.g. 0x0103) with that
                               acknowledge code, k times or always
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

HOST = "127.0.0.1"
MAX_CONNECTIONS = 100
MAX_FRAMES_PER_CONNECTION = 2000000
MAX_TIMED = 10000
MAX_PAYLOAD = 0xFFFF

ACK_OK, ACK_NOT_SUPPORTED, ACK_SIZE, ACK_RANGE, ACK_ILLEGAL, ACK_BUSY = 0, 1, 2, 3, 4, 5

REQUEST_CONTROL, IDENTIFY, PARAMS, SAFETY, START, STOP = 0x0107, 0x0100, 0x0101, 0x0103, \
    0x0104, 0x0105
SETUP, GET_STATE, RESULT, MEASURE, MODIFY, SHOT = 0x0300, 0x0301, 0x0302, 0x0303, 0x030A, \
    0x0315
GET_FILES, GET_FILE, DAYS = 0x031A, 0x031B, 0x031C

IDLE, SETTING_UP, CLEARANCE, LOAD, CONFIRM, RUNNING, FINISHED, BUSY, READY_SHOT, SHOT_PAUSE = \
    1, 4, 5, 6, 7, 8, 9, 11, 12, 13
TEST_STATES = {SETTING_UP, CLEARANCE, LOAD, CONFIRM, RUNNING, READY_SHOT, SHOT_PAUSE}
HV_STATES = {RUNNING, READY_SHOT, SHOT_PAUSE}
MODE_CODES = {0, 7, 10, 12}
DAC_CODES = {10, 12}

EMPTY_REQUESTS = {REQUEST_CONTROL, IDENTIFY, PARAMS, SAFETY, START, GET_STATE, RESULT,
                  MEASURE, SHOT, DAYS}

DEFAULT_IDENTITY = {"name": "WAVORA 62", "subtype": 1, "sw": [4, 2], "hw": 3, "protocol": 5,
                    "device_type": 3}
DEFAULT_LIMITS = {"max_current_na": 20000000, "min_voltage_mv": 1000000,
                  "max_voltage_mv": 62000000, "min_frequency_mhz": 10,
                  "max_frequency_mhz": 100, "mode_flags": 0x0081}
DAY = 86400
DEFAULT_FILES = [
    {"folder": "2024-03-04", "name": "test1.csv", "time": 1709553600, "size": 3000},
    {"folder": "2024-03-04", "name": "test2.csv", "time": 1709557200, "size": 10},
    {"folder": "2024-03-05", "name": "report.bin", "time": 1709640000, "size": 2500},
]


def now():
    return time.monotonic()


def command_number(text):
    return int(text, 16) if isinstance(text, str) else int(text)


def file_bytes(spec, index):
    if "hex" in spec:
        return bytes.fromhex(spec["hex"])
    size = int(spec.get("size", 100))
    return bytes((index * 31 + i * 7 + (i >> 8)) & 0xFF for i in range(size))


def encode_entry(name, folder, timestamp, chunk, day_flag, data=b""):
    return (struct.pack("<I", len(name)) + name + struct.pack("<I", len(folder)) + folder +
            struct.pack("<IIBI", timestamp & 0xFFFFFFFF, chunk & 0xFFFFFFFF, day_flag,
                        len(data)) + data)


def decode_entry(payload):
    """The entry that the payload holds exactly, or an error text."""
    at = 0

    def take(count):
        nonlocal at
        if at + count > len(payload):
            raise ValueError("entry cut off at %d" % at)
        part = payload[at:at + count]
        at += count
        return part

    try:
        name = take(struct.unpack("<I", take(4))[0])
        folder = take(struct.unpack("<I", take(4))[0])
        timestamp, chunk, day_flag, data_length = struct.unpack("<IIBI", take(13))
        data = take(data_length)
    except ValueError as error:
        return None, str(error)
    if at != len(payload):
        return None, "%d bytes after the entry" % (len(payload) - at)
    return {"name": name, "folder": folder, "time": timestamp, "chunk": chunk,
            "day": day_flag, "data": data}, None


class Connection:
    def __init__(self, sock, number):
        self.sock = sock
        self.number = number
        self.opened = now()
        self.buffer = b""
        self.frames = 0
        self.out = b""
        self.remote = False
        self.chunks_sent = 0


class Peer:
    def __init__(self, scenario, record_path):
        self.sc = scenario
        self.record = open(record_path, "a", encoding="utf-8") if record_path else None
        self.started = now()
        self.ordinal = 0
        self.conn = None
        self.connections = 0
        self.silent = False
        self.control = b""
        self.identity = dict(DEFAULT_IDENTITY, **scenario.get("identity", {}))
        self.limits = dict(DEFAULT_LIMITS, **scenario.get("limits", {}))
        self.safety = bytes.fromhex(scenario.get("safety", "c0c1c2c3c4c5c6c7"))
        self.booster = bool(scenario.get("booster", False))
        self.reason = scenario.get("reason")
        self.last_reason = 0
        self.events = []
        self.event_order = 0
        self.fault_counts = {}
        self.armed_faults = {}
        self.answer_at = 0.0
        self.pending = []  # (send time, bytes, half) of delayed answers
        self.walk_id = 0
        self.files = self.load_files()
        self.setup = None
        self.target_mv = 0
        self.charge_mv = 0
        self.run_start = None
        self.shots = 0
        self.state = int(scenario.get("start_state", IDLE))
        if "start_setup" in scenario:
            s = scenario["start_setup"]
            self.setup = {"voltage": int(s.get("voltage_mv", 10000000)),
                          "frequency": int(s.get("frequency_mhz", 100)), "third": 0,
                          "mode": int(s.get("mode", 0)), "last": 0}
            self.target_mv = self.setup["voltage"]
        if self.state in HV_STATES:
            self.run_start = now()

    def load_files(self):
        files = []
        for index, spec in enumerate(self.sc.get("files", DEFAULT_FILES)):
            name = bytes.fromhex(spec["name_hex"]) if "name_hex" in spec else \
                spec.get("name", "").encode("utf-8")
            folder = bytes.fromhex(spec["folder_hex"]) if "folder_hex" in spec else \
                spec.get("folder", "").encode("utf-8")
            files.append({"name": name, "folder": folder, "time": int(spec.get("time", 0)),
                          "data": file_bytes(spec, index)})
        return files

    # -- recording ----------------------------------------------------------------------------
    def log(self, entry):
        self.ordinal += 1
        entry["n"] = self.ordinal
        entry["conn"] = self.conn.number if self.conn else 0
        entry["t"] = round(now() - self.started, 4)
        if self.record:
            self.record.write(json.dumps(entry) + "\n")
            self.record.flush()

    # -- timing -------------------------------------------------------------------------------
    def schedule(self, delay_s, action):
        if len(self.events) < MAX_TIMED:
            self.event_order += 1
            self.events.append((now() + delay_s, self.event_order, action))

    def run_due(self):
        moment = now()
        due = sorted((e for e in self.events if e[0] <= moment), key=lambda e: (e[0], e[1]))
        if due:
            self.events = [e for e in self.events if e[0] > moment]
            for _, _, action in due:
                action()
        ready = [p for p in self.pending if p[0] <= moment]
        if ready:
            self.pending = [p for p in self.pending if p[0] > moment]
            for _, data, half in ready:
                self.emit(data, half)

    def step(self):
        return self.sc.get("step_ms", 50) / 1000.0

    def since_open_ms(self):
        return (now() - self.conn.opened) * 1000.0 if self.conn else 0.0

    # -- state word ---------------------------------------------------------------------------
    def busy_now(self):
        if self.conn is None:
            return False
        t = self.since_open_ms()
        return any(p["after_ms"] <= t < p["after_ms"] + p["for_ms"]
                   for p in self.sc.get("busy", []))

    def state_word(self):
        number = BUSY if self.busy_now() else self.state
        word = number
        if self.conn is not None and self.conn.remote:
            word |= 0x8000
        if self.booster:
            word |= 0x4000
        return word

    def current_safety(self):
        data = self.safety
        if self.conn is not None:
            t = self.since_open_ms()
            for item in self.sc.get("safety_script", []):
                if item["after_ms"] <= t:
                    data = bytes.fromhex(item["hex"])
        return data

    # -- test course --------------------------------------------------------------------------
    def is_dac(self):
        return self.setup is not None and self.setup["mode"] in DAC_CODES

    def walk(self, states, done=None, delay_s=None):
        self.walk_id += 1
        walk_id = self.walk_id
        delay = self.step() if delay_s is None else delay_s

        def next_state(index):
            if self.walk_id != walk_id:
                return
            self.state = states[index]
            if index + 1 < len(states):
                self.schedule(delay, lambda: next_state(index + 1))
            elif done:
                done()
        next_state(0)

    def start_running(self):
        self.state = RUNNING
        self.run_start = now()
        self.charge_mv = 0
        self.shots = 0

    def begin_test(self):
        states = [SETTING_UP, CLEARANCE, LOAD]
        if "abort_in_state" in self.sc:
            stop_at = int(self.sc["abort_in_state"])
            if stop_at in states:
                self.walk(states[:states.index(stop_at) + 1] + [IDLE])
                return
        if self.sc.get("skip_confirmation"):
            self.walk(states, lambda: self.schedule(self.step(), self.confirmed))
        else:
            self.walk(states + [CONFIRM])

    def confirmed(self):
        if self.state in (LOAD, CONFIRM):
            self.walk_id += 1
            self.start_running()

    def end_test(self, reason, finished_s=None):
        self.last_reason = reason
        self.run_start = None
        if finished_s is not None and finished_s <= 0:
            self.walk([IDLE])
        else:
            self.walk([FINISHED, IDLE], delay_s=finished_s)

    def running_ms(self):
        if self.run_start is None or self.state not in HV_STATES:
            return 0
        return int((now() - self.run_start) * float(self.sc.get("time_factor", 1.0)) * 1000.0)

    def voltage_mv(self):
        if self.state not in HV_STATES:
            return 0
        if self.is_dac():
            return self.charge_mv if self.state == READY_SHOT else 0
        ramp = float(self.sc.get("ramp_s", 0.0))
        share = 1.0 if ramp <= 0 else min(1.0, self.running_ms() / 1000.0 / ramp)
        level = min(int(self.target_mv * share), int(self.sc.get("output_limit_mv", 1 << 31)))
        period = float(self.sc.get("swing_period_s", 0.0))
        if period > 0 and self.run_start is not None:
            phase = 2.0 * math.pi * (now() - self.run_start) / period
            return int(level * max(-1.0, min(1.0, 1.5 * math.sin(phase))))
        return level

    # -- answers ------------------------------------------------------------------------------
    def identify_payload(self):
        i = self.identity
        name = i["name"].encode("latin-1")[:32]
        record = bytearray(54)
        record[0:8] = b"SN000042"
        record[16:16 + len(name)] = name
        record[49] = i["subtype"] & 0xFF
        record[50] = i["sw"][0] & 0xFF
        record[51] = i["sw"][1] & 0xFF
        record[52] = i["hw"] & 0xFF
        record[53] = i["protocol"] & 0xFF
        return bytes(record)

    def params_payload(self):
        lim = self.limits
        return struct.pack("<BqiiHHH", self.identity["device_type"], lim["max_current_na"],
                           lim["min_voltage_mv"], lim["max_voltage_mv"],
                           lim["min_frequency_mhz"], lim["max_frequency_mhz"],
                           lim["mode_flags"])

    def state_payload(self):
        s = self.setup or {"voltage": 0, "frequency": 0, "third": 0, "mode": 0, "last": 0}
        frequency = self.sc.get("effect_frequency_mhz", s["frequency"]) if self.setup else 0
        return (struct.pack("<III", self.target_mv if self.setup else 0, frequency,
                            int(self.sc.get("capacitance_nf", 500))) + bytes(16) +
                struct.pack("<HHB", s["third"], s["mode"], s["last"]))

    def measurement_payload(self):
        voltage = self.voltage_mv()
        full = max(1, self.target_mv)
        current = int(self.sc.get("current_na", 2000000)) * voltage // full
        return struct.pack("<Iiiqq", self.running_ms(), voltage, int(voltage * 0.637),
                           current, int(current * 0.637)) + bytes(4)

    def listing(self, day=None):
        entries = sorted(self.files, key=lambda f: (f["time"], f["folder"], f["name"]))
        if day is not None:
            entries = [f for f in entries if day <= f["time"] < day + DAY]
        return entries

    def files_payload(self, request):
        day = request["time"] - request["time"] % DAY if request["day"] else None
        entries = self.listing(day)
        if request["name"] or request["folder"]:
            keys = [(f["folder"], f["name"]) for f in entries]
            key = (request["folder"], request["name"])
            entries = entries[keys.index(key) + 1:] if key in keys else []
        page = entries[:int(self.sc.get("list_page", 8))]
        return b"".join(encode_entry(f["name"], f["folder"], f["time"], 0, request["day"])
                        for f in page)

    def file_payload(self, request):
        for f in self.files:
            if f["name"] == request["name"] and f["folder"] == request["folder"]:
                size = int(self.sc.get("chunk", 1024))
                start = request["chunk"] * size
                return encode_entry(request["name"], request["folder"], request["time"],
                                    request["chunk"], request["day"],
                                    f["data"][start:start + size])
        return None

    def days_payload(self):
        days = sorted({f["time"] - f["time"] % DAY for f in self.files})
        return b"".join(encode_entry(b"", b"", d, 0, 1) for d in days)

    # -- requests -----------------------------------------------------------------------------
    def check_layout(self, command, data):
        """None, or (ack, reason) for a request that does not match the protocol."""
        if command in EMPTY_REQUESTS:
            return None if not data else (ACK_SIZE, "payload of %d bytes" % len(data))
        if command == STOP:
            return None if data == b"\x00" else (ACK_SIZE, "stop payload %s" % data.hex())
        if command == SETUP:
            if len(data) != 13:
                return (ACK_SIZE, "set-up of %d bytes" % len(data))
            voltage, _, _, mode, _ = struct.unpack("<IIHHB", data)
            if mode not in MODE_CODES:
                return (ACK_RANGE, "mode code %d" % mode)
            if not self.limits["min_voltage_mv"] <= voltage <= self.limits["max_voltage_mv"]:
                return (ACK_RANGE, "set-up voltage %d mV" % voltage)
            return None
        if command == MODIFY:
            if len(data) != 4:
                return (ACK_SIZE, "voltage of %d bytes" % len(data))
            if abs(struct.unpack("<i", data)[0]) > self.limits["max_voltage_mv"]:
                return (ACK_RANGE, "voltage %d mV" % struct.unpack("<i", data)[0])
            return None
        if command in (GET_FILES, GET_FILE):
            entry, error = decode_entry(data)
            if error:
                return (ACK_SIZE, error)
            if entry["data"]:
                return (ACK_SIZE, "request entry with data")
            return None
        return (ACK_NOT_SUPPORTED, "unknown command 0x%04x" % command)

    def fault_for(self, command):
        armed = self.armed_faults.get(command)
        if armed is not None:
            if armed["left"] is not None:
                armed["left"] -= 1
                if armed["left"] <= 0:
                    del self.armed_faults[command]
            return armed["ack"]
        for key, fault in self.sc.get("faults", {}).items():
            if command_number(key) != command:
                continue
            count = self.fault_counts.get(command, 0)
            self.fault_counts[command] = count + 1
            skip = int(fault.get("skip", 0))
            if count < skip:
                return None
            if "times" in fault and count >= skip + int(fault["times"]):
                return None
            return int(fault["ack"])
        return None

    def execute(self, command, data):
        """Acts on a well-formed request: (ack, payload)."""
        if command == REQUEST_CONTROL:
            self.conn.remote = True
            return ACK_OK, b""
        if command == IDENTIFY:
            return ACK_OK, self.identify_payload()
        if command == PARAMS:
            return ACK_OK, self.params_payload()
        if command == SAFETY:
            return ACK_OK, self.current_safety()
        if command == START:
            if self.state == IDLE and self.setup is not None:
                self.begin_test()
                return ACK_OK, b""
            if self.state in TEST_STATES:
                return ACK_OK, b""
            return ACK_ILLEGAL, b""
        if command == STOP:
            if self.state in TEST_STATES:
                self.end_test(self.reason if self.reason is not None else 2)
            return ACK_OK, b""
        if command == SETUP:
            voltage, frequency, third, mode, last = struct.unpack("<IIHHB", data)
            if self.state == IDLE:
                self.setup = {"voltage": voltage, "frequency": frequency, "third": third,
                              "mode": mode, "last": last}
                self.target_mv = voltage
                return ACK_OK, b""
            if self.state == CONFIRM:
                self.target_mv = voltage
                self.schedule(self.step(), self.confirmed)
                return ACK_OK, b""
            return ACK_ILLEGAL, b""
        if command == GET_STATE:
            return ACK_OK, self.state_payload()
        if command == RESULT:
            return ACK_OK, bytes([self.last_reason & 0xFF])
        if command == MEASURE:
            return ACK_OK, self.measurement_payload()
        if command == MODIFY:
            value = struct.unpack("<i", data)[0]
            if self.state not in HV_STATES:
                return ACK_ILLEGAL, b""
            if self.is_dac():
                self.charge_mv = abs(value)
                if self.state == RUNNING:
                    self.schedule(self.step(), self.charged)
            else:
                self.target_mv = abs(value)
            return ACK_OK, b""
        if command == SHOT:
            if self.state != READY_SHOT:
                return ACK_ILLEGAL, b""
            self.shots += 1
            self.state = SHOT_PAUSE
            self.schedule(self.step(), self.after_shot)
            return ACK_OK, b""
        if command == GET_FILES:
            entry, _ = decode_entry(data)
            return ACK_OK, self.files_payload(entry)
        if command == GET_FILE:
            entry, _ = decode_entry(data)
            payload = self.file_payload(entry)
            if payload is None:
                return ACK_RANGE, b""
            self.conn.chunks_sent += 1
            return ACK_OK, payload
        if command == DAYS:
            return ACK_OK, self.days_payload()
        return ACK_NOT_SUPPORTED, b""

    def charged(self):
        if self.state == RUNNING and self.is_dac():
            self.state = READY_SHOT

    def after_shot(self):
        if self.state == SHOT_PAUSE and not self.sc.get("stay_in_pause"):
            self.state = RUNNING

    def answer(self, command, ack, payload):
        lengths = {command_number(k): v for k, v in self.sc.get("lengths", {}).items()}
        if command in lengths:
            payload = payload[:int(lengths[command])]
        cuts = {command_number(k): v for k, v in self.sc.get("truncate", {}).items()}
        if command in cuts and payload:
            payload = payload[:max(0, len(payload) - int(cuts[command]))]
        payload = payload[:MAX_PAYLOAD]
        frame = struct.pack("<HHHH", 0x8000 | command, ack, self.state_word(),
                            len(payload)) + payload
        delays = {command_number(k): v for k, v in self.sc.get("delays", {}).items()}
        delay = float(delays.get(command, self.sc.get("answer_delay_ms", 0)))
        half = self.conn.number == 1 and \
            self.conn.frames == int(self.sc.get("drop_inside_frame", -1))
        moment = max(now() + delay / 1000.0, self.answer_at)
        self.answer_at = moment
        if moment <= now():
            self.emit(frame, half)
        else:
            self.pending.append((moment, frame, half))

    def emit(self, frame, half):
        if self.conn is None:
            return
        if half:
            self.conn.out += frame[:max(1, len(frame) // 2)]
            self.flush()
            self.drop("peer")
            return
        self.conn.out += frame
        chunks = self.sc.get("drop_after_chunks")
        if chunks is not None and self.conn.number == 1 and self.conn.chunks_sent >= int(chunks):
            self.flush()
            self.drop("peer")

    def muted(self, command):
        c = self.conn
        if self.silent:
            return True
        if "silence_after_ms" in self.sc and self.since_open_ms() >= self.sc["silence_after_ms"]:
            return True
        if "silence_after_frames" in self.sc and c.frames > int(self.sc["silence_after_frames"]):
            return True
        return command in {command_number(k) for k in self.sc.get("silent_commands", [])}

    def handle_frame(self, word, data):
        c = self.conn
        c.frames += 1
        command = word & 0x7FFF
        entry = {"cmd": command, "data": data.hex(), "state": self.state_word()}
        error = None
        if word & 0x8000:
            error = (ACK_NOT_SUPPORTED, "answer frame from the program")
        else:
            error = self.check_layout(command, data)
        if error:
            entry["refused"] = error[1]
        self.log(entry)
        if c.number == 1 and "drop_after_frames" in self.sc and \
                c.frames >= int(self.sc["drop_after_frames"]):
            self.drop("peer")
            return
        if self.muted(command):
            return
        if error:
            self.answer(command, error[0], b"")
            return
        fault = self.fault_for(command)
        if fault is not None:
            self.answer(command, fault, b"")
            return
        ack, payload = self.execute(command, data)
        self.answer(command, ack, payload)

    def parse(self):
        """Takes every complete frame out of the connection's buffer."""
        c = self.conn
        while self.conn is c and c.frames < MAX_FRAMES_PER_CONNECTION:
            if len(c.buffer) < 2:
                return
            word = struct.unpack_from("<H", c.buffer, 0)[0]
            header = 8 if word & 0x8000 else 4
            if len(c.buffer) < header:
                return
            length = struct.unpack_from("<H", c.buffer, header - 2)[0]
            if len(c.buffer) < header + length:
                return
            data = c.buffer[header:header + length]
            c.buffer = c.buffer[header + length:]
            self.handle_frame(word, data)

    # -- connections --------------------------------------------------------------------------
    def accept(self, sock):
        self.connections += 1
        sock.setblocking(False)
        self.conn = Connection(sock, self.connections)
        self.answer_at = 0.0
        self.pending = []
        self.log({"event": "accepted"})

    def drop(self, by):
        if self.conn is None:
            return
        self.log({"event": "closed", "by": by})
        try:
            self.conn.sock.close()
        except OSError:
            pass
        self.conn = None
        self.pending = []

    def flush(self):
        c = self.conn
        if c is None or not c.out:
            return
        try:
            sent = c.sock.send(c.out)
            c.out = c.out[sent:]
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            self.drop("program")

    # -- control ------------------------------------------------------------------------------
    def control_line(self, text):
        parts = text.split(" ", 1)
        word, rest = parts[0], parts[1] if len(parts) > 1 else ""
        if word == "booster":
            self.booster = rest == "on"
        elif word == "safety":
            self.safety = bytes.fromhex(rest)
            self.sc.pop("safety_script", None)
        elif word == "reason":
            self.reason = int(rest)
        elif word == "silent":
            self.silent = rest == "on"
        elif word == "drop":
            self.drop("peer")
        elif word == "end":
            args = rest.split()
            if self.state in TEST_STATES:
                self.end_test(int(args[0]),
                              float(args[1]) / 1000.0 if len(args) > 1 else None)
        elif word == "fault":
            args = rest.split()
            times = int(args[2]) if len(args) > 2 else None
            self.armed_faults[command_number(args[0])] = {"ack": int(args[1]), "left": times}
        else:
            return False
        self.flush()
        return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--record", default="")
    parser.add_argument("--scenario", default="")
    parser.add_argument("--option", action="append", default=[])
    args = parser.parse_args()

    scenario = {}
    if args.scenario:
        with open(args.scenario, encoding="utf-8") as f:
            scenario = json.load(f)
    for option in args.option:
        key, value = option.split("=", 1)
        scenario[key] = json.loads(value)
    peer = Peer(scenario, args.record)

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((HOST, 0))
    server.listen(1)
    server.setblocking(False)
    print(server.getsockname()[1], flush=True)

    max_connections = min(int(scenario.get("max_connections", MAX_CONNECTIONS)), MAX_CONNECTIONS)
    stdin_fd = sys.stdin.fileno()
    stdin_open = True
    deadline = peer.started + args.lifetime
    while now() < deadline:
        readers = []
        listening = peer.conn is None and peer.connections < max_connections
        if listening:
            readers.append(server)
        if peer.conn is not None:
            readers.append(peer.conn.sock)
        if stdin_open:
            readers.append(stdin_fd)
        writers = [peer.conn.sock] if peer.conn is not None and peer.conn.out else []
        waits = [e[0] for e in peer.events] + [p[0] for p in peer.pending]
        timeout = max(0.0, min([deadline - now(), 0.05] + [w - now() for w in waits]))
        ready, _, _ = select.select(readers, writers, [], timeout)

        if stdin_fd in ready:
            chunk = os.read(stdin_fd, 65536)
            if not chunk:
                stdin_open = False
            peer.control += chunk
            while b"\n" in peer.control:
                text, peer.control = peer.control.split(b"\n", 1)
                text = text.decode("utf-8").strip()
                if text and peer.control_line(text):
                    print("ok " + text, flush=True)
        if listening and server in ready:
            try:
                sock, _ = server.accept()
                peer.accept(sock)
            except (BlockingIOError, InterruptedError):
                pass
        if peer.conn is not None and peer.conn.sock in ready:
            try:
                chunk = peer.conn.sock.recv(262144)
            except (BlockingIOError, InterruptedError):
                chunk = None
            except OSError:
                chunk = b""
            if chunk == b"":
                peer.drop("program")
            elif chunk:
                peer.conn.buffer += chunk
                peer.parse()
        peer.run_due()
        peer.flush()

    peer.drop("peer")
    server.close()
    if peer.record:
        peer.record.close()


if __name__ == "__main__":
    main()
