#!/usr/bin/env python3
"""The damped-AC source's controller for tests: node 17 on subnet 8 behind the LON network
interface of tests/peers/lon/lon_interface_peer.py, which this peer loads as a module and whose
options, scenario keys, control lines and record it keeps (see there).

Network variables of the controller (selector high/low as the host names its own NVs):
  0x11/0x01  alive packet, controller -> PC, 13 bytes: 0 alive value (changes with every packet),
             1 -, 2 firmware major, 3 firmware minor, 4 -, 5 device variant, 6 fatal-error flag,
             7 controller state, 8-9 -, 10 firmware build, 11-12 -
  0x12/0x02  alive reply, PC -> controller, 12 bytes: 0 the alive value, 1 0x12, 2 0, 3 14,
             4-5 0, 6 byte 7 of the alive packet, 7-11 0
  0x12/0x11  event packet PC -> controller, 20 bytes: 0 type (1 event, 2 state request),
             1 the controller state last known to the PC, 2 0, 3 0x12, 4 PC event code (0-25),
             5-14 data, 15 flags and 16 class of the code, 17 sequence number (1, 2, ... 255, 0,
             ...), 18-19 0
  0x11/0x12  event packet controller -> PC, 20 bytes: 0 type (4 state change, 1 event), 1 state,
             2 previous state, 3 event group (0x11 controller event, 0x12 PC event), 4 code,
             5-14 data, 17 a number that rises with every packet
  0x11/0x22  asynchronous data, controller -> PC, 29 bytes: 0 kind; kind 1 a log record (1-2
             position in 8-byte words, big-endian, 3-26 24 log bytes); kind 2 console text (1
             length n, 2.. the text)
Multi-byte numbers in event data are big-endian, but the charge current of a charge-progress
event is low byte first.

Controller states: 0 NONE, 1 FATALERR, 2 STARTUP, 3 UNCONNECTED, 4 SYSCONFIG, 5 DISCHARGED,
6 MODECONFIG, 7 REGACC, 8 MODECONFIG_DAC, 9 PREPARE, 10 HV_READY, 11 HV_PREPARE, 12 HV_CONFIG,
13 HV_CHARGE, 14 HV_CHARGED, 15 HV_CALIB, 16 HV_DAC, 17 DISCHARGE.
PC requests and the states that take them: 7 REGWR, 8 REGRD, 9 REGRDALL, 15 MODECONFRDY in 6;
10 CALIBRD, 11 CALIBWR, 22 CALIBSTORE in 14; 12 CONNECT in 3; 13 SYSCONFRDY in 4; 14 DISCONNECT
in 4-10; 16 SWHVOFF in 9-16; 17 HVCONFRDY in 12; 18 DAC in 6, 12, 13, 14; 19 DISCHARGED in 17;
20 RESET in 1; 23 REGACC_ABORT in 7. Events (type 1): 6 MASTERCONSOLE_MISO (data 0 one
character), 21 MEASUREMENT_STARTED (data 0 = 0, 1-2 count of periods, 3-4 voltage code).
Class and flags of every PC code are checked against the protocol's table.

The controller's working where the protocol leaves it open (this peer's choices):
  - Each new connection of the interface starts the controller in UNCONNECTED, come from
    STARTUP. Alive packets begin "alive_start_ms" after the host has written its interface's
    address table (the end of its start-up) and follow every "alive_ms".
  - A request in a state that does not take it, or whose code is listed in "refuse", is answered
    with the event EVCTRL_STATEREQUESTIGNORED (17, 2), data 2 = 0x12 and data 3 = the code.
  - Each state change is a type-4 packet whose key names the cause: the PC's request (18, code)
    or the controller's own event (17, code).
  - CONNECT: SYSCONFIG. SYSCONFRDY (its variant is checked against the alive packets'):
    DISCHARGED, then by itself MODECONFIG (17, 14 ENTERMODECONF).
  - REGRD: REGACC, then back to MODECONFIG with the register in the change packet's key
    (17, 15 REGCONTENT): data 0-1 the address, 2-9 the eight bytes ("registers", eight zero
    bytes for one not listed).
  - REGRDALL: REGACC; the log records follow every "log_period_ms" (positions 0, 3, 6, ...;
    "log_records" of them, "log_out_of_order_at" sends that record at a wrong position), then
    back to MODECONFIG with the key (17, 18 REGRDALL_RDY); with "log_hold_at" the controller
    stays in REGACC after that many records and sends no more. REGACC_ABORT ends it early
    (MODECONFIG, key (18, 23)).
  - MODECONFRDY: PREPARE, then HV_READY (17, 5 RDY); HV is switched on at the source
    "hv_on_ms" later (never when null, but on the control line "ctl hv-on"): HV_PREPARE, then
    HV_CONFIG.
  - HVCONFRDY: HV_CHARGE with a charge-progress event (17, 33) every "progress_ms", the voltage
    (data 6-7, 1/64 kV) rising to the requested code, the current (data 4-5) "current_ua";
    after "charge_ms" HV_CHARGED (17, 34). DAC: HV_DAC, after "dac_ms" back to HV_CONFIG
    (17, 56); each such return is recorded as a "shot-return".
  - SWHVOFF: DISCHARGE "discharge_start_ms" later (at once by default; never when null, but on
    the control line "ctl state 17 18 16"); after "discharge_ms" (never when null) DISCHARGED by
    itself, else on DISCHARGED from the PC; then MODECONFIG again. DISCONNECT: UNCONNECTED.
    RESET: STARTUP, then UNCONNECTED.
  - MASTERCONSOLE_MISO is echoed as console text "echo <character>".
  - Any later request restarts the course from the new state: what was scheduled is dropped.
  - With "keep_state" a new connection of the interface finds the controller as the last one
    left it, high voltage and the course under way included (a controller whose PC went away
    during a test); its alive packets begin again after the new start-up. Left by its PC, it
    starts over as after a RESET once it holds no high voltage (at once when the kept state
    holds none, else when it has discharged): STARTUP (17, 1 CONNECTIONLOST), then UNCONNECTED
    (17, 47), where it waits for a new connect. A FATALERR stays until RESET.

Scenario (the interface peer's JSON with one more key, "controller"), all keys optional:
  controller: {variant, firmware [major, minor, build], alive_ms (500), alive_start_ms (300),
               alive_stop_ms (alive packets end that long after they began), step_ms (100),
               hv_on_ms (300 or null), progress_ms (100), charge_ms (400), dac_ms (200),
               discharge_start_ms (0 or null), discharge_ms (500 or null), current_ua (1234),
               refuse [codes], keep_state (false),
               registers {"0x2001": "16 hex digits", ...}, log_records (2731),
               log_period_ms (2), log_out_of_order_at (record index), log_hold_at (records
               sent before the log holds), nv_tables ("nominal" or
               "differing": the controller's NV configuration before the host's start-up),
               background {progress_hz, event_hz}: besides everything else, charge-progress
               events (17, 33) and service information events (17, 6) at these rates once the
               alive packets have begun}
The controller node itself is added to "nodes" unless a node 17 on subnet 8 is given.

Control lines, besides the interface peer's, answered "ok <line>" like those:
  ctl hv-on                 HV is switched on at the source now
  ctl safety S R            EVCTRL_SAFETY_STATE_UPDATE with state S, relaxation R seconds
  ctl event G C [HEX]       an event packet (type 1) with the key (G, C) and data
  ctl state S [G C]         a state change to S with the key (G, C), default (17, 3)
  ctl console N TEXT        console text with length byte N
  ctl alive on|off          alive packets resume or stop
  ctl fatal                 FATALERR (17, 62), the fatal-error flag set in alive packets
  ctl raw SELECTOR HEX      an NV update of any bytes
Record, besides the interface peer's: {"kind": "pc-packet", type, state (byte 1), ctrl_state,
code, data (hex of bytes 5-14), flags, class, seq, t}, {"kind": "alive-reply", value,
delay_ms (since its alive packet)}, {"kind": "state", state, previous, key [group, code]},
{"kind": "shot-return", t}, {"kind": "error", error}.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lon"))
import lon_interface_peer as lon  # noqa: E402

SUBNET, NODE = 8, 17
SEL_ALIVE, SEL_ALIVE_REPLY = 0x1101, 0x1202
SEL_PC_EVENT, SEL_CTRL_EVENT, SEL_ASYNC = 0x1211, 0x1112, 0x1122

(NONE, FATALERR, STARTUP, UNCONNECTED, SYSCONFIG, DISCHARGED, MODECONFIG, REGACC,
 MODECONFIG_DAC, PREPARE, HV_READY, HV_PREPARE, HV_CONFIG, HV_CHARGE, HV_CHARGED, HV_CALIB,
 HV_DAC, DISCHARGE) = range(18)
# The states in which the controller holds high voltage or is on its way to or from it.
HV_HOLDING = set(range(PREPARE, DISCHARGE + 1))

# PC codes: (class, flags)
PC_CODES = [(0, 0), (6, 1), (5, 17), (6, 17), (5, 17), (6, 17), (1, 0), (1, 0), (1, 0), (1, 0),
            (1, 0), (1, 0), (2, 17), (2, 17), (3, 1), (2, 17), (3, 1), (3, 0), (3, 0), (2, 1),
            (3, 1), (3, 17), (2, 1), (1, 0), (2, 17), (2, 1)]
ALLOWED = {7: {6}, 8: {6}, 9: {6}, 10: {14}, 11: {14}, 12: {3}, 13: {4},
           14: set(range(4, 11)), 15: {6}, 16: set(range(9, 17)), 17: {12},
           18: {6, 12, 13, 14}, 19: {17}, 20: {1}, 22: {14}, 23: {7}}
# Data bytes each PC code may set; the others must be zero.
DATA_BYTES = {6: 1, 8: 2, 12: 4, 13: 1, 15: 1, 17: 2, 21: 5}

DEFAULT_REGISTERS = {
    0x2000: "0000000000000000",
    0x2001: "01001e0500000000",
    0x0090: "000001f40a000000",
    0x2010: "03e8000000000000",
    0x0050: "4142313233343536",
    0x0051: "3738000000000000",
}

NOMINAL_NV = ["510100", "12020f", "12110f", "511200", "512200"]


def controller_node(nv_tables):
    differing = nv_tables == "differing"
    return {"subnet": SUBNET, "node": NODE, "neuron_id": "0a0b0c0d0e11",
            "program_id": "081100E1", "nv_count": 5,
            "nv_config": ["00000f"] * 5 if differing else NOMINAL_NV,
            "address_table": [] if differing else ["0112439708"], "state": 4}


class Controller:
    def __init__(self, peer, options):
        self.peer = peer
        self.o = options
        self.registers = dict(DEFAULT_REGISTERS)
        for key, value in options.get("registers", {}).items():
            self.registers[int(key, 0)] = value
        self.refuse = set(options.get("refuse", []))
        fw = options.get("firmware", [2, 7, 11])
        self.firmware = (fw[0], fw[1], fw[2])
        self.variant = options.get("variant", 3)
        self.node = None
        self.reset()

    # -- time and scheduling -------------------------------------------------------------------
    def ms(self, key, default):
        value = self.o.get(key, default)
        return None if value is None else value / 1000.0

    def reset(self):
        self.state, self.previous = UNCONNECTED, STARTUP
        self.alive_on = True
        self.alive_value = 0
        self.fatal = False
        self.numbering = 0
        self.epoch = 0
        self.jobs = []
        self.ever_linked = False
        self.relink()
        self.orphaned = False

    def relink(self):
        """A new connection of the interface: the link to the PC starts over."""
        self.linked = False
        self.alive_next = None
        self.alive_began = None
        self.alive_sent = {}
        self.last_pc_seq = None
        self.background_next = {}
        self.orphaned = self.ever_linked

    def new_connection(self):
        if self.o.get("keep_state", False) and self.ever_linked:
            self.relink()
        else:
            self.reset()

    def after(self, seconds, action):
        epoch = self.epoch
        self.jobs.append((time.monotonic() + seconds, epoch, action))

    def tick(self):
        # Nothing goes out before the PC's start-up is through, not even a course kept from an
        # earlier connection.
        if not self.linked:
            return
        now = time.monotonic()
        if (self.orphaned and self.alive_began is not None and now >= self.alive_began
                and self.state not in HV_HOLDING and self.state != FATALERR):
            self.orphaned = False
            self.epoch += 1
            self.change(STARTUP, (17, 1))
            self.later(UNCONNECTED, (17, 47))
        due = [job for job in self.jobs if job[0] <= now]
        self.jobs = [job for job in self.jobs if job[0] > now]
        for _, epoch, action in sorted(due, key=lambda job: job[0]):
            if epoch == self.epoch:
                action()
        if self.alive_began is not None and now >= self.alive_began:
            for key, code in (("progress_hz", 33), ("event_hz", 6)):
                rate = self.o.get("background", {}).get(key, 0)
                if rate <= 0:
                    continue
                due = self.background_next.get(key, now)
                if now >= due:
                    self.background_next[key] = max(due + 1.0 / rate, now)
                    data = bytes([0, 0, 0, 0, 0xD2, 0x04, 0x02, 0x80]) if code == 33 else b""
                    self.event(17, code, data)
        if self.alive_next is not None and now >= self.alive_next:
            self.alive_next = now + self.ms("alive_ms", 500)
            stop = self.ms("alive_stop_ms", None)
            if self.alive_on and (stop is None or now - self.alive_began < stop):
                self.send_alive()

    def link_up(self):
        if self.linked:
            return
        self.linked = True
        self.ever_linked = True
        self.alive_began = time.monotonic() + self.ms("alive_start_ms", 300)
        self.alive_next = self.alive_began

    # -- output --------------------------------------------------------------------------------
    def nv(self, selector, value):
        self.peer.nv_update(self.node, selector, value)

    def send_alive(self):
        self.alive_value = (self.alive_value + 1) & 0xFF
        packet = bytes([self.alive_value, 0, self.firmware[0], self.firmware[1], 0,
                        self.variant & 0xFF, 1 if self.fatal else 0, self.state, 0, 0,
                        self.firmware[2], 0, 0])
        self.alive_sent[self.alive_value] = (time.monotonic(), self.state)
        self.nv(SEL_ALIVE, packet)

    def packet(self, kind, group, code, data=b""):
        self.numbering = (self.numbering + 1) & 0xFF
        body = bytes(data[:10]) + bytes(10 - min(10, len(data)))
        value = bytes([kind, self.state, self.previous, group, code]) + body + \
            bytes([0, 0, self.numbering, 0, 0])
        self.nv(SEL_CTRL_EVENT, value)

    def change(self, state, key=(17, 3), data=b""):
        self.previous, self.state = self.state, state
        self.peer.record({"kind": "state", "state": state, "previous": self.previous,
                          "key": list(key)})
        self.packet(4, key[0], key[1], data)

    def event(self, group, code, data=b""):
        self.packet(1, group, code, data)

    def ignored(self, code):
        self.event(17, 2, bytes([0, 0, 18, code]))

    def async_data(self, value):
        self.nv(SEL_ASYNC, bytes(value[:29]) + bytes(29 - min(29, len(value))))

    def step(self):
        return self.ms("step_ms", 100)

    # -- the course ----------------------------------------------------------------------------
    def later(self, state, key=(17, 3), seconds=None, then=None):
        def go():
            self.change(state, key)
            if then:
                then()
        self.after(self.step() if seconds is None else seconds, go)

    def hv_on(self):
        if self.state != HV_READY:
            return
        self.change(HV_PREPARE, (17, 3))
        self.later(HV_CONFIG, (17, 3))

    def charge(self, code):
        steps = max(1, int(self.ms("charge_ms", 400) / max(0.01, self.ms("progress_ms", 100))))
        current = int(self.o.get("current_ua", 1234))
        period = self.ms("progress_ms", 100)

        def progress(n):
            if self.state != HV_CHARGE:
                return
            raw = code * n // steps
            data = bytes([0, 0, 0, 0, current & 0xFF, (current >> 8) & 0xFF,
                          (raw >> 8) & 0xFF, raw & 0xFF])
            self.event(17, 33, data)
            if n < steps:
                self.after(period, lambda: progress(n + 1))
            else:
                self.change(HV_CHARGED, (17, 34))
        self.after(period, lambda: progress(1))

    def discharge(self, key):
        self.change(DISCHARGE, key)
        delay = self.ms("discharge_ms", 500)
        if delay is not None:
            self.after(delay, self.discharged)

    def discharged(self):
        self.change(DISCHARGED, (17, 3))
        self.later(MODECONFIG, (17, 14))

    def read_log(self):
        total = int(self.o.get("log_records", 2731))
        wrong = self.o.get("log_out_of_order_at")
        period = self.ms("log_period_ms", 2)
        hold = self.o.get("log_hold_at")

        def record(i):
            if self.state != REGACC or (hold is not None and i >= hold):
                return
            if i >= total:
                self.change(MODECONFIG, (17, 18))
                return
            position = i * 3 + (1 if wrong is not None and i == wrong else 0)
            content = bytes((i * 24 + k) & 0xFF for k in range(24))
            self.async_data(bytes([1, (position >> 8) & 0xFF, position & 0xFF]) + content)
            self.after(period, lambda: record(i + 1))
        self.after(period, lambda: record(0))

    # -- input ---------------------------------------------------------------------------------
    def received(self, selector, value):
        if selector == SEL_ALIVE_REPLY:
            self.alive_reply(value)
        elif selector == SEL_PC_EVENT:
            self.pc_packet(value)

    def alive_reply(self, value):
        if len(value) != 12:
            self.peer.error("alive reply of %d bytes" % len(value))
            return
        sent = self.alive_sent.get(value[0])
        if sent is None:
            self.peer.error("alive reply to value %d never sent" % value[0])
            return
        expected = bytes([value[0], 0x12, 0, 14, 0, 0, sent[1], 0, 0, 0, 0, 0])
        if bytes(value) != expected:
            self.peer.error("alive reply %s, not %s" % (value.hex(), expected.hex()))
        self.peer.record({"kind": "alive-reply", "value": value[0],
                          "delay_ms": round((time.monotonic() - sent[0]) * 1000.0, 2)})

    def check_layout(self, value):
        if len(value) != 20:
            return "event packet of %d bytes" % len(value)
        kind, _, previous, group, code = value[0:5]
        if kind not in (1, 2):
            return "type %d" % kind
        if previous != 0 or group != 0x12:
            return "bytes 2-3 %02x %02x" % (previous, group)
        if code >= len(PC_CODES):
            return "code %d" % code
        cls, flags = PC_CODES[code]
        if value[15] != flags or value[16] != cls:
            return "code %d with flags %d class %d" % (code, value[15], value[16])
        if value[18] or value[19]:
            return "reserved bytes %02x %02x" % (value[18], value[19])
        used = DATA_BYTES.get(code, 0)
        if any(value[5 + used:15]):
            return "code %d sets data beyond its %d bytes: %s" % (code, used, value[5:15].hex())
        if code == 21 and value[5] != 0:
            return "measurement started with data 0 = %d" % value[5]
        if self.last_pc_seq is not None and value[17] != (self.last_pc_seq + 1) & 0xFF:
            return "sequence %d after %d" % (value[17], self.last_pc_seq)
        return None

    def pc_packet(self, value):
        fault = self.check_layout(value)
        if len(value) >= 18:
            self.last_pc_seq = value[17]
        entry = {"kind": "pc-packet", "ctrl_state": self.state}
        if len(value) == 20:
            entry.update(type=value[0], state=value[1], code=value[4], data=bytes(value[5:15]).hex(),
                         flags=value[15], **{"class": value[16]}, seq=value[17])
        self.peer.record(entry)
        if fault:
            self.peer.error(fault)
            return
        kind, code, data = value[0], value[4], bytes(value[5:15])
        if kind == 1:
            if code == 6:
                text = b"echo " + data[:1]
                self.async_data(bytes([2, len(text)]) + text)
            return
        if code in self.refuse or self.state not in ALLOWED.get(code, set()):
            self.ignored(code)
            return
        self.epoch += 1
        self.request(code, data)

    def request(self, code, data):
        key = (18, code)
        if code == 12:
            seconds = int.from_bytes(data[0:4], "big")
            if abs(seconds - time.time()) > 60:
                self.peer.error("connect with the time %d" % seconds)
            self.change(SYSCONFIG, key)
        elif code == 13:
            if data[0] != self.variant:
                self.peer.error("system configuration with variant %d, not %d" %
                                (data[0], self.variant))
            self.change(DISCHARGED, key)
            self.later(MODECONFIG, (17, 14))
        elif code == 8:
            address = int.from_bytes(data[0:2], "big")
            self.change(REGACC, key)
            content = bytes.fromhex(self.registers.get(address, "00" * 8))
            reply = bytes([address >> 8, address & 0xFF]) + content

            def back():
                self.change(MODECONFIG, (17, 15), reply)
            self.after(self.step(), back)
        elif code == 9:
            self.change(REGACC, key)
            self.read_log()
        elif code == 23:
            self.change(MODECONFIG, key)
        elif code == 15:
            if data[0] not in (0, 1, 2):
                self.peer.error("mode configuration with mode %d" % data[0])
            self.change(PREPARE, key)
            hv = self.ms("hv_on_ms", 300)

            def ready():
                self.change(HV_READY, (17, 5))
                if hv is not None:
                    self.after(hv, self.hv_on)
            self.after(self.step(), ready)
        elif code == 17:
            self.change(HV_CHARGE, key)
            self.charge(int.from_bytes(data[0:2], "big"))
        elif code == 18:
            self.change(HV_DAC, key)

            def returned():
                # Recorded first: whoever sees the change finds the record.
                self.peer.record({"kind": "shot-return"})
                self.change(HV_CONFIG, (17, 56))
            self.after(self.ms("dac_ms", 200), returned)
        elif code == 16:
            start = self.ms("discharge_start_ms", 0)
            if start == 0:
                self.discharge(key)
            elif start is not None:
                self.after(start, lambda: self.discharge(key))
        elif code == 19:
            self.change(DISCHARGED, key)
            self.later(MODECONFIG, (17, 14))
        elif code == 14:
            self.change(UNCONNECTED, key)
        elif code == 20:
            self.fatal = False
            self.change(STARTUP, key)
            self.later(UNCONNECTED, (17, 47))
        else:
            self.change(self.state, key)

    # -- control -------------------------------------------------------------------------------
    def control(self, words):
        cmd = words[0] if words else ""
        if cmd == "hv-on":
            self.hv_on()
        elif cmd == "safety":
            self.event(17, 21, bytes([int(words[2]) if len(words) > 2 else 0, int(words[1])]))
        elif cmd == "event":
            self.event(int(words[1], 0), int(words[2], 0),
                       bytes.fromhex(words[3]) if len(words) > 3 else b"")
        elif cmd == "state":
            key = (int(words[2], 0), int(words[3], 0)) if len(words) > 3 else (17, 3)
            self.epoch += 1
            self.change(int(words[1]), key)
        elif cmd == "console":
            text = " ".join(words[2:]).encode("latin-1")
            self.async_data(bytes([2, int(words[1])]) + text)
        elif cmd == "alive":
            self.alive_on = words[1] == "on"
        elif cmd == "fatal":
            self.fatal = True
            self.epoch += 1
            self.change(FATALERR, (17, 62))
        elif cmd == "raw":
            self.nv(int(words[1], 0), bytes.fromhex(words[2]))
        else:
            self.peer.error("control " + " ".join(words))


class ControllerPeer(lon.Peer):
    def __init__(self, args, scenario):
        scenario = dict(scenario)
        options = scenario.get("controller", {})
        nodes = list(scenario.get("nodes", []))
        if not any(n.get("subnet") == SUBNET and n.get("node") == NODE for n in nodes):
            nodes.append(controller_node(options.get("nv_tables", "nominal")))
        scenario["nodes"] = nodes
        scenario.setdefault("interface", {"state": 4, "subnet": SUBNET, "node": 18})
        super().__init__(args, scenario)
        self.controller = Controller(self, options)
        self.controller.node = next(n for n in self.nodes
                                    if n.subnet == SUBNET and n.node == NODE)
        self.seen_conn = None

    def message(self, buf, seq):
        super().message(buf, seq)
        if (len(buf) > 16 and buf[0] == 0x22 and buf[1] >= 15 and buf[16] == 0x66
                and self.conn is not None):
            self.controller.link_up()

    def transact(self, targets, service, tag, data):
        super().transact(targets, service, tag, data)
        node = self.controller.node
        if data and data[0] & 0x80 and not data[0] & 0x40 and node in targets:
            selector = ((data[0] & 0x3F) << 8) | (data[1] if len(data) > 1 else 0)
            self.controller.received(selector, bytes(data[2:]))

    def tick(self):
        if self.conn is not self.seen_conn:
            self.seen_conn = self.conn
            self.controller.new_connection()
        super().tick()
        if self.conn is not None and not self.is_silent():
            self.controller.tick()

    def control(self, text):
        words = text.split()
        if words and words[0] == "ctl":
            self.record({"kind": "control", "line": text})
            self.controller.control(words[1:])
            return
        super().control(text)


def main():
    parser = lon.argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--framing", choices=["rni", "slta"], default="rni")
    parser.add_argument("--scenario")
    parser.add_argument("--record")
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--keepalive-ms", type=int, default=1000)
    args = parser.parse_args()
    scenario = {}
    if args.scenario:
        with open(args.scenario, encoding="utf-8") as source:
            scenario = lon.json.load(source)
    ControllerPeer(args, scenario).serve()


if __name__ == "__main__":
    main()
