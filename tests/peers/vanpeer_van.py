"""The test van's control system, played for the tests of the program's test-van link.

Started as  vanpeer.py [--lifetime S] [--record FILE] [--scenario FILE] [--option KEY=JSON ...]
It listens on 127.0.0.1 on a port it chooses, prints that port as its first line, serves one
connection at a time (a new one after the previous ended) and ends by itself after its
lifetime (60 s by default, at most 600 s).

Written from the description of the van's JSON messages and of the framed protocol alone; it
shares nothing with the program but the wire.

Transports (scenario "transport"):
  "framed" (default)  every JSON document is the payload of one frame (framing of vanpeer.py:
                      '#', lower-case hex of [u8 cmd][u32 id][u8 type][u16 n][n bytes], '\\n').
                      The program first registers: request cmd 1, type 0, id 0, no payload,
                      answered with type 1, same cmd and id. The van sends its documents as
                      requests of cmd 16 with rising ids (from 1) and expects each answered with
                      type 1, cmd 16, the same id and no payload. The program's documents come
                      as requests of cmd 16 with id 0; each is answered with type 1, no payload.
  "raw"               compact JSON text without any delimiter, both ways.

Documents the van sends (one main object; its key is the message name):
  DeviceInfo  {"Name", "SerialNumber", "Versions": {"Software", "Protocol"},
               "HvDevices": [{"Name", "Modes": [...]}, ...] (or one object)}
  ModeInfo    {"HvDevice", "Mode", "Name", "Voltage", "Current", "Time", "Frequency"
               (each {"Min", "Max", "Stepsize"}), "TimeControlled"}
  DeviceState {"HvDevice", "Mode", "State"[, "Substate"]}
  Measuring   {"Voltage", "Current", "VoltageMean", "CurrentMean", "Frequency",
               "Capacitance", "Charging"[, "Time"]}
  SafetyCircuit {"OpenElements": [{"ID", "Code", "Message", "Translation"}, ...]}
  TestResult  {"Success", "Message"}      Error {"Identifier", "Message", "Command"}

Commands the van takes (anything else is refused, i.e. recorded with "refused"):
  get DeviceInfo: null  -> DeviceInfo, then one ModeInfo document per offered mode
  get DeviceState: null -> DeviceState      get ModeInfo: {"HvDevice","Mode"} -> that ModeInfo
  set Mode: {"HvDevice","Mode"} -> DeviceState with that mode, or Error "Command":"set Mode"
  do Start: {"HvDevice","Mode","Phase","Voltage":{"Value","Max"}[,"Current":{...}][,"Time"]}
            -> Configure, ReadyForHvOn, PreparingMode, ModeActive, "step_ms" apart (or Error)
  set Voltage: {"Value"}   the new target; in damped-AC charging the van is ready for the shot
                           "charge_ms" later
  do Shot: null            ReadyForShot -> ShotPause, "shot_pause_ms" later Charging again
  do HvOff: null           Discharging, "discharge_ms" later ReadyForStart
  get SafetyCircuit, get UserData, set History, set UserData, do Stop: known, not acted on
While ModeActive it sends Measuring every "measuring_ms" ("Time" counts down in a
time-controlled mode; at 0 the van discharges by itself unless "auto_end" is false).

Scenario (a JSON object, every key optional; --option sets one key):
  transport: "framed"|"raw"
  name, serial, software, protocol    the DeviceInfo texts ("software": null leaves it out)
  hv_devices: [{"Name": s, "Modes": [...] or a text}, ...]   (default Wavora with CosRect,
              CosRectTest, Sinus, SinusTest, DAC+, DAC+Test; Ostra with DAC+, DAC-)
  hv_devices_object: bool        send the first HV device as one object instead of a list
  modes: {"Device/Mode": {"Voltage": [min, max], "Current": [min, max], "Time": [min, max],
          "Frequency": [min, max], "TimeControlled": b}}   per-mode limits (defaults below)
  state: {"HvDevice", "Mode", "State"}   the van's state at the start
  step_ms (50), charge_ms (100), shot_pause_ms (100), discharge_ms (100), measuring_ms (100;
  0: none), hv_off_ms (0: the time before do HvOff is followed), auto_end (true), time_factor (1), capacitance (4.7e-8), current (0.004),
  frequency (0.1), voltage_factor (1.0: Measuring's Voltage is the target times this)
  errors: {"set Mode": {"Identifier", "Message"}, "do Start": {...}}   answer with an Error
  fall_back: true                do Start goes back from ReadyForHvOn to ReadyForStart
  silence_after_ms: t, silence_after_docs: n   nothing sent from then on (connection kept)
  drop_after_docs: n             close the connection after receiving n documents
  hv_without_client: true        a test keeps its state when the connection goes (default: the
                                 van switches the high voltage off without its client)
  handshake: "ok" | "refuse:T" (frame type T) | "wrong_cmd" | "wrong_id" | "silent"
  standard: {"3": {"type": t, "hex": s}, "4": {"type": t, "name": s},
             "5": {"type": t, "failure": b, "name": s}, "6": {"type": t, "failure": b,
             "hex": s}}       answers to the standard requests (default: type 1, empty)
  steps: [{"wait_ms": t}, {"send": DOC} | {"send_text": s}, {"expect": NAME,
           "content": {...}, "timeout_ms": t}, ...]   run on each connection once it is up;
           a failed expectation is recorded ("expect_failed") and makes the exit code 1

Record: one JSON line per event, {"n", "conn", "t" (monotonic seconds since start), ...}:
  {"event": "accepted"} {"event": "closed", "by": "program"|"peer"}
  {"frame": {"cmd", "id", "type", "data" (hex)}}   every frame received (framed transport)
  {"doc": DOC}                                    every document received
  {"text": s, "refused": reason}                  what did not pass the checks
  {"sent": DOC}                                   every document the van sent

Control lines on standard input, each answered with "ok <line>" once done:
  send JSON | sendsplit POS JSON | sendmany JSON-LIST | sendtext TEXT
  frame CMD TYPE HEX           (framed: a frame of any command, id rising)
  safety JSON                  SafetyCircuit with these OpenElements
  state STATE [SUBSTATE]       set and send the DeviceState
  error JSON | result JSON     send an Error / TestResult content
  silent on|off | drop | end   (end: discharge a running test)
"""

import argparse
import json
import os
import select
import socket
import sys
import time

import vanpeer as framing

HOST = "127.0.0.1"
MAX_LIFETIME = 600.0
MAX_CONNECTIONS = 100
MAX_TIMED = 100000
MAX_DOCUMENT = 1 << 20

JSON_CMD, SILENT_CMD = 16, 13

COMMANDS = ["get DeviceInfo", "get DeviceState", "get SafetyCircuit", "get ModeInfo",
            "get UserData", "set History", "set Mode", "set Voltage", "set UserData",
            "do HvOff", "do Shot", "do Start", "do Stop"]
BARE = {"get DeviceInfo", "get DeviceState", "get SafetyCircuit", "get UserData", "do HvOff",
        "do Shot", "do Stop"}
MODES = ["CosRect", "CosRectTest", "DAC+", "DAC+Test", "DAC-", "DAC-Test", "Sinus",
         "SinusTest", "Undefined"]
DAC_MODES = {"DAC+", "DAC-", "DAC+Test", "DAC-Test"}
TIMED_MODES = {"CosRectTest", "SinusTest", "DAC+Test", "DAC-Test"}
HV_STATES = {"PreparingMode", "ModeActive", "Discharging"}
TEST_STATES = {"Configure", "ReadyForHvOn", "PreparingMode", "ModeActive"}

DEFAULT_DEVICES = [
    {"Name": "Wavora", "Modes": ["CosRect", "CosRectTest", "Sinus", "SinusTest", "DAC+",
                                 "DAC+Test"]},
    {"Name": "Ostra", "Modes": ["DAC+", "DAC-"]},
]
DEFAULT_LIMITS = {"Voltage": [1000, 36000], "Current": [0, 0.02], "Time": [60, 5400],
                  "Frequency": [0.01, 0.1]}


def now():
    return time.monotonic()


def compact(doc):
    return json.dumps(doc, separators=(",", ":"), sort_keys=True).encode("utf-8")


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


class Refused(Exception):
    pass


def check_keys(content, name, allowed):
    if not isinstance(content, dict):
        raise Refused("%s: content is not an object" % name)
    for key in content:
        if key not in allowed:
            raise Refused("%s: unknown key %r" % (name, key))
    for key, (kind, required) in allowed.items():
        if key not in content:
            if required:
                raise Refused("%s: %s missing" % (name, key))
            continue
        value = content[key]
        if kind == "text" and not isinstance(value, str):
            raise Refused("%s: %s is not a text" % (name, key))
        if kind == "number" and not is_number(value):
            raise Refused("%s: %s is not a number" % (name, key))
        if kind == "mode" and value not in MODES:
            raise Refused("%s: %r is no operation mode" % (name, value))
        if kind == "set":
            check_keys(value, name + ":" + key, {"Value": ("number", True),
                                                 "Max": ("number", True)})


def check_command(name, content, devices):
    """Refuses what the message vocabulary does not know, in the program's direction."""
    if name not in COMMANDS:
        raise Refused("unknown message %r" % name)
    if name in BARE:
        if content is not None:
            raise Refused("%s: content is not null" % name)
        return
    if name in ("get ModeInfo", "set Mode"):
        check_keys(content, name, {"HvDevice": ("text", True), "Mode": ("mode", True)})
    elif name == "set Voltage":
        check_keys(content, name, {"Value": ("number", True)})
    elif name == "do Start":
        check_keys(content, name, {"HvDevice": ("text", True), "Mode": ("mode", True),
                                   "Voltage": ("set", True), "Current": ("set", False),
                                   "Time": ("number", False), "Phase": ("number", False),
                                   "Frequency": ("any", False)})
        if "Frequency" in content:
            check_keys(content["Frequency"], "do Start:Frequency",
                       {"Value": ("number", True), "Mode": ("text", False)})
    if name in ("get ModeInfo", "set Mode", "do Start") and content["HvDevice"] not in devices:
        raise Refused("%s: unknown HV device %r" % (name, content["HvDevice"]))


def json_texts(buffer):
    """Cuts complete JSON texts off the front of the buffer: (texts, rest, stray bytes)."""
    texts, stray = [], b""
    position, depth, start, in_string, escaped = 0, 0, -1, False, False
    for position in range(len(buffer)):
        c = buffer[position:position + 1]
        if start < 0:
            if c in (b"{", b"["):
                start, depth = position, 1
            elif c not in (b" ", b"\t", b"\r", b"\n"):
                stray += c
            continue
        if in_string:
            if escaped:
                escaped = False
            elif c == b"\\":
                escaped = True
            elif c == b'"':
                in_string = False
        elif c == b'"':
            in_string = True
        elif c in (b"{", b"["):
            depth += 1
        elif c in (b"}", b"]"):
            depth -= 1
            if depth == 0:
                texts.append(buffer[start:position + 1])
                start = -1
    rest = buffer[start:] if start >= 0 else b""
    return texts, rest, stray


class Connection:
    def __init__(self, sock, number):
        self.sock = sock
        self.number = number
        self.opened = now()
        self.buffer = b""
        self.out = b""
        self.up = False           # framed: registered; raw: at once
        self.next_id = 1
        self.pending_ids = set()
        self.received = 0
        self.sent = 0
        self.step_index = 0
        self.step_until = None
        self.expect_from = 0
        # While the rest of a split document waits, later writes queue behind it.
        self.held = None


class Van:
    def __init__(self, scenario, record_path):
        self.sc = scenario
        self.framed = scenario.get("transport", "framed") != "raw"
        self.record = open(record_path, "a", encoding="utf-8") if record_path else None
        self.started = now()
        self.ordinal = 0
        self.conn = None
        self.connections = 0
        self.silent = False
        self.control = b""
        self.failed = False
        self.events = []
        self.event_order = 0
        self.walk = 0
        self.devices = scenario.get("hv_devices", DEFAULT_DEVICES)
        first = self.devices[0] if self.devices else {"Name": "Undefined", "Modes": []}
        first_modes = first.get("Modes") if isinstance(first.get("Modes"), list) else []
        initial = dict({"HvDevice": first.get("Name", "Undefined"),
                        "Mode": first_modes[0] if first_modes else "Undefined",
                        "State": "ReadyForStart"}, **scenario.get("state", {}))
        self.hv_device, self.mode, self.state = initial["HvDevice"], initial["Mode"], \
            initial["State"]
        self.substate = None
        self.target = 0.0
        self.remaining = None
        self.last_tick = None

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
    def ms(self, key, default):
        return float(self.sc.get(key, default)) / 1000.0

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

    # -- the van's documents ------------------------------------------------------------------
    def names(self):
        return {d.get("Name") for d in self.devices} | {"Ostra", "Wavora"}

    def offered(self):
        for device in self.devices:
            modes = device.get("Modes")
            for mode in modes if isinstance(modes, list) else [modes]:
                yield device.get("Name"), mode

    def limits(self, device, mode):
        spec = dict(DEFAULT_LIMITS, **self.sc.get("modes", {}).get("%s/%s" % (device, mode), {}))
        spec.setdefault("TimeControlled", mode in TIMED_MODES)
        return spec

    def device_info(self):
        versions = {"Protocol": self.sc.get("protocol", "0.1.0")}
        if self.sc.get("software", "v6.4.0") is not None:
            versions["Software"] = self.sc.get("software", "v6.4.0")
        devices = self.devices[0] if self.sc.get("hv_devices_object") and self.devices \
            else self.devices
        return {"DeviceInfo": {"Name": self.sc.get("name", "Verrun"),
                               "SerialNumber": self.sc.get("serial", "VR-3-0042"),
                               "Versions": versions, "HvDevices": devices}}

    def mode_info(self, device, mode):
        spec = self.limits(device, mode)
        content = {"HvDevice": device, "Mode": mode, "Name": "%s %s" % (device, mode),
                   "TimeControlled": bool(spec["TimeControlled"])}
        for key in ("Voltage", "Current", "Time", "Frequency"):
            low, high = spec[key]
            content[key] = {"Min": low, "Max": high, "Stepsize": 1}
        return {"ModeInfo": content}

    def device_state(self):
        content = {"HvDevice": self.hv_device, "Mode": self.mode, "State": self.state}
        if self.substate is not None:
            content["Substate"] = self.substate
        return {"DeviceState": content}

    def measuring(self):
        spec = self.limits(self.hv_device, self.mode)
        voltage = self.target * float(self.sc.get("voltage_factor", 1.0))
        content = {"Voltage": voltage, "VoltageMean": voltage,
                   "Current": self.sc.get("current", 0.004),
                   "CurrentMean": self.sc.get("current", 0.004),
                   "Frequency": self.sc.get("frequency", 0.1),
                   "Capacitance": self.sc.get("capacitance", 4.7e-8),
                   "Charging": self.substate == "Charging"}
        if spec["TimeControlled"] and self.remaining is not None:
            content["Time"] = max(0, int(round(self.remaining)))
        return {"Measuring": content}

    # -- sending ------------------------------------------------------------------------------
    def muted(self):
        c = self.conn
        if c is None or not c.up or self.silent:
            return True
        if "silence_after_ms" in self.sc and (now() - c.opened) * 1000 >= self.sc[
                "silence_after_ms"]:
            return True
        return "silence_after_docs" in self.sc and c.sent >= self.sc["silence_after_docs"]

    def wrap(self, payload):
        if not self.framed:
            return payload
        c = self.conn
        frame_id = c.next_id
        c.next_id += 1
        c.pending_ids.add(frame_id)
        return framing.encode_frame(JSON_CMD, frame_id, 0, payload)

    def send(self, doc, split=None):
        """One document (or any text given as bytes) in one write, or cut at a byte."""
        if self.muted():
            return
        payload = doc if isinstance(doc, bytes) else compact(doc)
        self.conn.sent += 1
        self.log({"sent": doc if not isinstance(doc, bytes) else doc.decode("utf-8", "replace")})
        data = self.wrap(payload)
        if split is not None and 0 < split < len(data) and self.conn.held is None:
            self.write(data[:split])
            self.flush()
            self.conn.held = [data[split:]]
            self.schedule(0.05, lambda c=self.conn: self.release(c))
            return
        self.write(data)

    def write(self, data):
        if self.conn.held is not None:
            self.conn.held.append(data)
        else:
            self.conn.out += data

    def release(self, conn):
        if self.conn is conn and conn.held is not None:
            conn.out += b"".join(conn.held)
            conn.held = None

    def send_many(self, docs):
        if self.muted():
            return
        data = b""
        for doc in docs:
            payload = compact(doc)
            self.conn.sent += 1
            self.log({"sent": doc})
            data += self.wrap(payload)
        self.write(data)

    def frame(self, cmd, frame_type, payload, frame_id=None):
        c = self.conn
        if c is None:
            return
        if frame_id is None:
            frame_id = c.next_id
            c.next_id += 1
        self.write(framing.encode_frame(cmd, frame_id, frame_type, payload))

    # -- the van's working --------------------------------------------------------------------
    def set_state(self, state, substate=None):
        self.state, self.substate = state, substate
        self.send(self.device_state())

    def walk_states(self, states, then=None):
        self.walk += 1
        number = self.walk

        def step(index):
            if number != self.walk:
                return
            state = states[index]
            if isinstance(state, tuple):
                self.set_state(*state)
            else:
                self.set_state(state)
            if index + 1 < len(states):
                self.schedule(self.ms("step_ms", 50), lambda: step(index + 1))
            elif then:
                then()
        step(0)

    def start_test(self, content):
        self.hv_device, self.mode = content["HvDevice"], content["Mode"]
        self.target = float(content["Voltage"]["Value"])
        spec = self.limits(self.hv_device, self.mode)
        self.remaining = float(content["Time"]) if spec["TimeControlled"] and "Time" in content \
            else None
        if self.sc.get("fall_back"):
            self.walk_states(["Configure", "ReadyForHvOn", "ReadyForStart"])
            return
        active = ("ModeActive", "Charging") if self.mode in DAC_MODES else "ModeActive"
        self.walk_states(["Configure", "ReadyForHvOn", "PreparingMode", active],
                         self.mode_active)

    def mode_active(self):
        self.last_tick = now()
        self.measure(self.walk)

    def measure(self, number):
        if number != self.walk or self.state != "ModeActive":
            return
        if self.remaining is not None:
            moment = now()
            self.remaining -= (moment - self.last_tick) * float(self.sc.get("time_factor", 1))
            self.last_tick = moment
            if self.remaining <= 0 and self.sc.get("auto_end", True):
                self.remaining = 0
                self.send(self.measuring())
                self.hv_off()
                return
        period = self.ms("measuring_ms", 100)
        if period > 0:
            self.send(self.measuring())
            self.schedule(period, lambda: self.measure(number))
        elif self.remaining is not None:
            self.schedule(0.1, lambda: self.measure(number))

    def hv_off(self):
        if self.state not in TEST_STATES and self.state != "Discharging":
            self.send(self.device_state())
            return
        self.walk += 1
        number = self.walk
        self.set_state("Discharging")

        def done():
            if number == self.walk:
                self.remaining = None
                self.set_state("ReadyForStart")
        self.schedule(self.ms("discharge_ms", 100), done)

    def error(self, command, fallback):
        spec = self.sc.get("errors", {}).get(command)
        if spec is None:
            return False
        content = dict({"Identifier": "E1", "Message": fallback}, **spec)
        content["Command"] = command
        self.send({"Error": content})
        return True

    def execute(self, name, content):
        if name == "get DeviceInfo":
            self.send(self.device_info())
            for device, mode in self.offered():
                self.send(self.mode_info(device, mode))
        elif name == "get DeviceState":
            self.send(self.device_state())
        elif name == "get ModeInfo":
            self.send(self.mode_info(content["HvDevice"], content["Mode"]))
        elif name == "set Mode":
            if not self.error(name, "Mode not available"):
                if (content["HvDevice"], content["Mode"]) in set(self.offered()):
                    self.hv_device, self.mode = content["HvDevice"], content["Mode"]
                    self.send(self.device_state())
                else:
                    self.send({"Error": {"Identifier": "E2", "Message": "Mode not offered",
                                         "Command": name}})
        elif name == "do Start":
            if self.state != "ReadyForStart":
                self.send({"Error": {"Identifier": "E3", "Message": "Not ready for start",
                                     "Command": name}})
            elif not self.error(name, "Start refused"):
                self.start_test(content)
        elif name == "set Voltage":
            self.target = float(content["Value"])
            if self.state == "ModeActive" and self.substate == "Charging":
                number = self.walk
                self.schedule(self.ms("charge_ms", 100),
                              lambda: number == self.walk and self.substate == "Charging" and
                              self.set_state("ModeActive", "ReadyForShot"))
        elif name == "do Shot":
            if self.state == "ModeActive" and self.substate == "ReadyForShot":
                number = self.walk
                self.set_state("ModeActive", "ShotPause")
                self.schedule(self.ms("shot_pause_ms", 100),
                              lambda: number == self.walk and self.substate == "ShotPause" and
                              self.set_state("ModeActive", "Charging"))
        elif name == "do HvOff":
            # A van may take a while before it reports the discharge; its test goes on meanwhile.
            delay = self.ms("hv_off_ms", 0)
            if delay > 0:
                self.schedule(delay, self.hv_off)
            else:
                self.hv_off()

    # -- receiving ----------------------------------------------------------------------------
    def document(self, text):
        c = self.conn
        try:
            doc = json.loads(text.decode("utf-8"))
        except (UnicodeDecodeError, ValueError) as error:
            self.log({"text": text.decode("utf-8", "replace"), "refused": "no JSON: %s" % error})
            return
        c.received += 1
        if not isinstance(doc, dict):
            self.log({"doc": doc, "refused": "not a main object"})
            return
        try:
            for name, content in doc.items():
                check_command(name, content, self.names())
        except Refused as reason:
            self.log({"doc": doc, "refused": str(reason)})
            return
        self.log({"doc": doc})
        for name, content in sorted(doc.items()):
            self.execute(name, content)
        if "drop_after_docs" in self.sc and c.received >= self.sc["drop_after_docs"]:
            self.drop("peer")

    def handshake(self, cmd, frame_id):
        how = self.sc.get("handshake", "ok")
        if how == "silent":
            return
        if how.startswith("refuse:"):
            self.frame(cmd, int(how.split(":", 1)[1]), b"", frame_id)
        elif how == "wrong_cmd":
            self.frame(cmd + 1, 1, b"", frame_id)
        elif how == "wrong_id":
            self.frame(cmd, 1, b"", frame_id + 7)
        else:
            self.frame(cmd, 1, b"", frame_id)
            self.conn.up = True

    def standard(self, cmd, frame_id, data):
        spec = self.sc.get("standard", {}).get(str(cmd), {})
        frame_type = int(spec.get("type", 1))
        payload = b""
        if frame_type == 1 and cmd == 4:
            payload = framing.utf16_string(spec.get("name", "Verrun control"))
        elif frame_type == 1 and cmd in (5, 6):
            part = data[:1] if data else b"\x00"
            payload = part + bytes([int(spec.get("failure", 0)) & 0xFF])
            if spec.get("failure", 0) == 0:
                payload += framing.utf16_string(spec.get("name", "Verrun")) if cmd == 5 else \
                    bytes.fromhex(spec.get("hex", "00010000"))
        elif frame_type == 1:
            payload = bytes.fromhex(spec.get("hex", ""))
        self.frame(cmd, frame_type, payload, frame_id)

    def frame_received(self, line):
        try:
            cmd, frame_id, frame_type, data = framing.decode_line(line)
        except framing.Mismatch as error:
            self.log({"text": line.decode("latin-1"), "refused": str(error)})
            return
        self.log({"frame": {"cmd": cmd, "id": frame_id, "type": frame_type,
                            "data": data.hex()}})
        c = self.conn
        if frame_type == 0 and cmd in (1, 2):
            if frame_id != 0 or data:
                self.log({"text": line.decode("latin-1"), "refused": "bad start-up request"})
            self.handshake(cmd, frame_id)
            return
        if not c.up:
            self.log({"text": line.decode("latin-1"), "refused": "frame before the start-up"})
            return
        if frame_type == 0 and cmd == JSON_CMD:
            if frame_id != 0:
                self.log({"text": line.decode("latin-1"), "refused": "JSON request id not 0"})
            self.frame(JSON_CMD, 1, b"", frame_id)
            self.document(data)
        elif frame_type == 0 and cmd in (3, 4, 5, 6):
            self.standard(cmd, frame_id, data)
        elif frame_type == 0:
            self.log({"text": line.decode("latin-1"), "refused": "unknown request"})
        elif frame_id in c.pending_ids and frame_type == 1 and not data:
            c.pending_ids.discard(frame_id)
        else:
            self.log({"text": line.decode("latin-1"),
                      "refused": "answer without a request, a payload or not positive"})

    def parse(self):
        c = self.conn
        if self.framed:
            for _ in range(100000):
                if c is not self.conn:
                    return
                newline = c.buffer.find(b"\n")
                if newline < 0:
                    if len(c.buffer) > framing.MAX_FRAME_CHARS:
                        self.log({"text": "", "refused": "over-long line"})
                        c.buffer = b""
                    return
                line, c.buffer = c.buffer[:newline], c.buffer[newline + 1:]
                self.frame_received(line)
            return
        texts, c.buffer, stray = json_texts(c.buffer)
        if stray:
            self.log({"text": stray.decode("utf-8", "replace"), "refused": "bytes outside JSON"})
        if len(c.buffer) > MAX_DOCUMENT:
            self.log({"text": "", "refused": "over-long JSON text"})
            c.buffer = b""
        for text in texts:
            if c is not self.conn:
                return
            self.document(text)

    # -- scripted steps -----------------------------------------------------------------------
    def run_steps(self):
        c = self.conn
        steps = self.sc.get("steps", [])
        for _ in range(len(steps) + 1):
            if c is None or not c.up or c.step_index >= len(steps):
                return
            step = steps[c.step_index]
            if "wait_ms" in step:
                if c.step_until is None:
                    c.step_until = now() + step["wait_ms"] / 1000.0
                if now() < c.step_until:
                    return
            elif "send" in step:
                self.send(step["send"], step.get("split"))
            elif "send_text" in step:
                self.send(step["send_text"].encode("utf-8"))
            elif "expect" in step:
                if c.step_until is None:
                    c.step_until = now() + step.get("timeout_ms", 5000) / 1000.0
                if not self.expected(step):
                    if now() < c.step_until:
                        return
                    self.failed = True
                    self.log({"expect_failed": step})
            c.step_index += 1
            c.step_until = None
            c.expect_from = self.ordinal

    def expected(self, step):
        if not self.record:
            return False
        with open(self.record.name, encoding="utf-8") as f:
            for line in f:
                entry = json.loads(line)
                if entry.get("conn") != self.conn.number or \
                        entry.get("n", 0) <= self.conn.expect_from or "refused" in entry:
                    continue
                doc = entry.get("doc")
                if isinstance(doc, dict) and step["expect"] in doc:
                    want = step.get("content")
                    got = doc[step["expect"]]
                    if want is None or (isinstance(got, dict) and all(
                            got.get(k) == v for k, v in want.items())):
                        return True
        return False

    # -- connections --------------------------------------------------------------------------
    def accept(self, sock):
        self.connections += 1
        sock.setblocking(False)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.conn = Connection(sock, self.connections)
        self.conn.up = not self.framed
        self.events = []
        self.walk += 1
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
        self.events = []
        self.walk += 1
        if self.sc.get("hv_without_client"):
            # This van holds its test until a client switches it off.
            return
        if self.state in TEST_STATES or self.state == "Discharging":
            # Without its client the van switches the high voltage off by itself.
            self.state, self.substate, self.remaining = "ReadyForStart", None, None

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
        if word == "send":
            self.send(json.loads(rest))
        elif word == "sendsplit":
            position, doc = rest.split(" ", 1)
            self.send(json.loads(doc), int(position))
        elif word == "sendmany":
            self.send_many(json.loads(rest))
        elif word == "sendtext":
            self.send(rest.encode("utf-8"))
        elif word == "frame":
            cmd, frame_type, hex_data = (rest.split(" ") + ["", "", ""])[:3]
            self.frame(int(cmd), int(frame_type), bytes.fromhex(hex_data))
        elif word == "safety":
            self.send({"SafetyCircuit": {"OpenElements": json.loads(rest)}})
        elif word == "state":
            words = rest.split(" ")
            self.set_state(words[0], words[1] if len(words) > 1 else None)
        elif word == "error":
            self.send({"Error": json.loads(rest)})
        elif word == "result":
            self.send({"TestResult": json.loads(rest)})
        elif word == "silent":
            self.silent = rest == "on"
        elif word == "drop":
            self.drop("peer")
        elif word == "end":
            self.hv_off()
        else:
            return False
        self.flush()
        return True


def main(argv):
    parser = argparse.ArgumentParser(prog="vanpeer.py")
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--record", default="")
    parser.add_argument("--scenario", default="")
    parser.add_argument("--option", action="append", default=[])
    args = parser.parse_args(argv)

    scenario = {}
    if args.scenario:
        with open(args.scenario, encoding="utf-8") as f:
            scenario = json.load(f)
    for option in args.option:
        key, value = option.split("=", 1)
        scenario[key] = json.loads(value)
    van = Van(scenario, args.record)

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((HOST, 0))
    server.listen(1)
    server.setblocking(False)
    print(server.getsockname()[1], flush=True)

    stdin_fd = sys.stdin.fileno()
    stdin_open = True
    deadline = van.started + min(args.lifetime, MAX_LIFETIME)
    while now() < deadline:
        readers = []
        listening = van.conn is None and van.connections < MAX_CONNECTIONS
        if listening:
            readers.append(server)
        if van.conn is not None:
            readers.append(van.conn.sock)
        if stdin_open:
            readers.append(stdin_fd)
        writers = [van.conn.sock] if van.conn is not None and van.conn.out else []
        waits = [e[0] for e in van.events]
        timeout = max(0.0, min([deadline - now(), 0.02] + [w - now() for w in waits]))
        ready, _, _ = select.select(readers, writers, [], timeout)

        if stdin_fd in ready:
            chunk = os.read(stdin_fd, 65536)
            if not chunk:
                stdin_open = False
            van.control += chunk
            while b"\n" in van.control:
                text, van.control = van.control.split(b"\n", 1)
                text = text.decode("utf-8").strip()
                if text and van.control_line(text):
                    print("ok " + text, flush=True)
        if listening and server in ready:
            try:
                sock, _ = server.accept()
                van.accept(sock)
            except (BlockingIOError, InterruptedError):
                pass
        if van.conn is not None and van.conn.sock in ready:
            try:
                chunk = van.conn.sock.recv(262144)
            except (BlockingIOError, InterruptedError):
                chunk = None
            except OSError:
                chunk = b""
            if chunk == b"":
                van.drop("program")
            elif chunk:
                van.conn.buffer += chunk
                van.parse()
        van.run_due()
        van.run_steps()
        van.flush()

    van.drop("peer")
    server.close()
    if van.record:
        van.record.close()
    return 1 if van.failed else 0
