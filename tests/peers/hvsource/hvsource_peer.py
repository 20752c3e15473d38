#!/usr/bin/env python3
"""Generic HV test source peer, for tests only.

It listens on 127.0.0.1 on a port it chooses, prints that port as its first line, serves one
connection at a time (a new one after the previous ended) and ends by itself after its lifetime.

Line protocol: one JSON object per line, UTF-8, each line ended by "\\n".

Requests (program to source):
  {"op": "requestState"}           answered with the device state
  {"op": "requestDeviceState"}     the same
  {"op": "requestSafetyCircuit"}   answered with the safety circuit
  {"op": "requestMeasurement"}     answered with one measurement
  {"op": "requestTestResult"}      recorded only
  {"op": "setupTest", "mode": MODE, "maximalVoltage": V, "voltage": V, "current": A,
   "duration": DURATION, "frequency": HZ}
                                   set up and start a test (only while ready for start)
  {"op": "prepareMode", "mode": MODE}
  {"op": "prepareOperationMode", "mode": MODE}
                                   make the mode the current one; the parameters are sent anew
  {"op": "setFrequency", "hertz": HZ}
  {"op": "triggerShot"}            fire one shot (while ready for shot)
  {"op": "stopTest"}               switch the high voltage off and discharge
  {"op": "modifyVoltage", "voltage": V, "second": X, "third": X}
                                   new target voltage of the running test
  {"op": "inspectRequest", "id": int, "hash": object}
  {"op": "close"}                  the source ends the connection

  MODE      {"operationMode": int -1..11, "deviceModeName": string, "hvSourceType": int}
  DURATION  {"type": 0 undefined | 1 time | 2 shot count, "seconds": int >= 0,
             "shotCount": int >= 0}
  V, A, HZ, X are finite JSON numbers (volts, amperes, hertz).

Reports (source to program):
  {"state": n}                     device state: 0 undefined, 1 unconnected, 2 connected,
                                   3 ready for start, 4 prepare, 5 ready for HV on,
                                   6 activating HV source, 7 parameter confirmation,
                                   8 HV source active, 9 ready for shot, 10 shot pause,
                                   11 discharging, 12 intermediate
  {"safety": n, "text": s}         safety circuit: -1 undefined, 0 closed, 1 interlock open,
                                   2 emergency switch open, 3 open for another reason
  {"measured": {"voltage", "current", "voltageMean", "currentMean", "frequency",
                "remainingSeconds", "capacitance": number or null (not delivered),
                "charging", "chargingStopped": bool}}
  {"message": s, "error": bool}    with optional "language" and "translated" strings
  {"parameters": {"version": s, "currentMode": MODE,
                  "modes": [{"mode": MODE, "voltageRange": [min, max],
                             "currentRange": [min, max], "frequencyRange": [min, max],
                             "timeRange": [TIME, TIME]}, ...]}}
                                   TIME "hh:mm:ss" or null
  {"inspect": id, "hash": object}

Default course of a connection: state 2, the parameters, state 3. A test set up while ready for
start walks the states 4, 5, 6, 7 to 8 (one step each "step_ms") or jumps to 8 in one report
("jump"); shot modes (0 and 1) go on to 9, and each trigger passes 10 back to 9. While the high
voltage is on the source reports, every "measure_ms", a sine of the set voltage, a current and
the remaining time of a timed test; it discharges (11, then 3) on stopTest, when the time has run
out or when the shot count is reached.

Usage:
  hvsource_peer.py [--lifetime S] [--record FILE] [--scenario FILE]

Scenario (a JSON object; every key optional):
  parameters: object             the parameters report (default: three modes, see DEFAULT_MODES)
  step_ms: int                   delay between the states of a walk (default 50)
  jump: bool                     report 8 at once after setupTest
  measure_ms: int                interval of the measurements while the HV is on (default 100)
  sine_hz: float                 frequency of the reported sine (default: the test's frequency,
                                 else 1.0)
  current_a: float               amplitude of the reported current (default 0.002)
  capacitance_f: float           reported capacitance (default 1e-6)
  null_fields: [name, ...]       measured values sent as null
  safety: {"state": n, "text": s}   the safety circuit (default 0, "")
  refuse: bool                   bind the port but never listen: every connection is refused
  stay_connected: bool           never report ready for start
  ready_before_parameters_ms: int   report 3 first and the parameters that much later
  no_parameters: bool            never send the parameters
  fallback: {"state": n, "after_ms": t}   report 2 (connected) t ms after state n was reached
  silence_after_ms: int          send nothing from that time after the connection opened
  silence_after_lines: int       send nothing after that many received lines
  drop_after_ms: int             close the connection that long after it opened
  drop_after_lines: int          close the connection after that many received lines
  timed: [{"after_ms": t, "line": object}, ...]   sent that long after the connection opened
  on_state: {"n": [object, ...]}   sent each time state n is reached
  max_connections: int           connections served before the peer stops listening
  hold_before: n                 a test's walk waits before reporting state n until "go"

Every received line is appended to the record file as one JSON line:
  {"n": ordinal, "conn": connection number, "t": seconds since start, "line": object,
   "last_sent": seconds since start when bytes last went out to the program, or null}
with "refused": the reason when the line does not match the request layout above (it is then
answered with an error message and otherwise ignored); "raw": the text when it is no JSON.
A line {"n", "conn", "t", "event": "accepted"} marks the start of each connection.
A line {"n", "conn", "t", "event": "closed"} marks the program closing it; every request the
program wrote before is recorded above it.

Control lines on standard input, each answered on standard output with "ok <line>" once done:
  send <json>          send the object to the connected program
  state <n>            take and report state n
  safety <n> <text>    take and report the safety circuit
  silent on|off        stop or resume sending
  drop                 close the current connection
  go                   let a walk held by "hold_before" go on
"""

import argparse
import json
import math
import os
import select
import socket
import sys
import time

HOST = "127.0.0.1"
MAX_CONNECTIONS = 200
MAX_LINES_PER_CONNECTION = 200000
MAX_LINE_BYTES = 1 << 20
MAX_TIMED = 10000

DEFAULT_MODES = [
    {"mode": {"operationMode": 3, "deviceModeName": "VLF", "hvSourceType": 1},
     "voltageRange": [1000.0, 40000.0], "currentRange": [0.0, 0.05],
     "frequencyRange": [0.01, 0.1], "timeRange": ["00:01:00", "02:00:00"]},
    {"mode": {"operationMode": 7, "deviceModeName": "VLF", "hvSourceType": 1},
     "voltageRange": [1000.0, 30000.0], "currentRange": [0.0, 0.05],
     "frequencyRange": [0.1, 0.1], "timeRange": ["00:01:00", "02:00:00"]},
    {"mode": {"operationMode": 0, "deviceModeName": "DAC", "hvSourceType": 2},
     "voltageRange": [1000.0, 28000.0], "currentRange": [0.0, 0.01],
     "frequencyRange": [20.0, 500.0], "timeRange": [None, None]},
]
DEFAULT_PARAMETERS = {"version": "HV peer 1.0", "currentMode": DEFAULT_MODES[0]["mode"],
                      "modes": DEFAULT_MODES}

NUMBER_FIELDS = {"voltage", "current", "voltageMean", "currentMean", "frequency",
                 "remainingSeconds", "capacitance"}
SHOT_MODES = {0, 1}
ACTIVE_STATES = {8, 9, 10}


def now():
    return time.monotonic()


def is_number(value):
    return (isinstance(value, (int, float)) and not isinstance(value, bool)
            and math.isfinite(value))


def is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def mode_error(mode):
    if not isinstance(mode, dict):
        return "mode is not an object"
    if set(mode) != {"operationMode", "deviceModeName", "hvSourceType"}:
        return "mode keys %s" % sorted(mode)
    if not is_int(mode["operationMode"]) or not -1 <= mode["operationMode"] <= 11:
        return "operationMode %r" % (mode["operationMode"],)
    if not isinstance(mode["deviceModeName"], str):
        return "deviceModeName is not a string"
    if not is_int(mode["hvSourceType"]):
        return "hvSourceType is not an int"
    return None


def duration_error(duration):
    if not isinstance(duration, dict) or set(duration) != {"type", "seconds", "shotCount"}:
        return "duration keys"
    if duration["type"] not in (0, 1, 2) or isinstance(duration["type"], bool):
        return "duration type %r" % (duration["type"],)
    for key in ("seconds", "shotCount"):
        if not is_int(duration[key]) or duration[key] < 0:
            return "duration %s %r" % (key, duration[key])
    return None


# Keys each request carries besides "op", with a check of each value.
LAYOUTS = {
    "requestState": {}, "requestDeviceState": {}, "requestSafetyCircuit": {},
    "requestMeasurement": {}, "requestTestResult": {}, "triggerShot": {}, "stopTest": {},
    "close": {},
    "setupTest": {"mode": mode_error,
                  "maximalVoltage": lambda v: None if is_number(v) else "maximalVoltage",
                  "voltage": lambda v: None if is_number(v) else "voltage",
                  "current": lambda v: None if is_number(v) else "current",
                  "duration": duration_error,
                  "frequency": lambda v: None if is_number(v) else "frequency"},
    "prepareMode": {"mode": mode_error},
    "prepareOperationMode": {"mode": mode_error},
    "setFrequency": {"hertz": lambda v: None if is_number(v) else "hertz"},
    "modifyVoltage": {"voltage": lambda v: None if is_number(v) else "voltage",
                      "second": lambda v: None if is_number(v) else "second",
                      "third": lambda v: None if is_number(v) else "third"},
    "inspectRequest": {"id": lambda v: None if is_int(v) else "id",
                       "hash": lambda v: None if isinstance(v, dict) else "hash"},
}


def layout_error(line):
    if not isinstance(line, dict):
        return "not an object"
    op = line.get("op")
    if op not in LAYOUTS:
        return "unknown op %r" % (op,)
    checks = LAYOUTS[op]
    keys = set(line) - {"op"}
    if keys != set(checks):
        return "%s keys %s, not %s" % (op, sorted(keys), sorted(checks))
    for key, check in checks.items():
        error = check(line[key])
        if error:
            return "%s: %s" % (op, error)
    return None


class Connection:
    def __init__(self, sock, number):
        self.sock = sock
        self.number = number
        self.opened = now()
        self.buffer = b""
        self.lines = 0
        self.out = b""


class Peer:
    def __init__(self, scenario, record_path):
        self.sc = scenario
        self.record = open(record_path, "a", encoding="utf-8") if record_path else None
        self.started = now()
        self.ordinal = 0
        self.last_sent = None
        self.conn = None
        self.connections = 0
        self.silent = False
        self.control = b""
        self.parameters = json.loads(json.dumps(scenario.get("parameters", DEFAULT_PARAMETERS)))
        safety = scenario.get("safety", {})
        self.safety = (int(safety.get("state", 0)), str(safety.get("text", "")))
        self.reset_test()
        self.state = 1
        self.events = []  # (deadline, order, action) of this connection
        self.event_order = 0
        self.test_id = 0

    # -- test state ---------------------------------------------------------------------------
    def reset_test(self):
        self.held = None
        self.released = False
        self.test = None
        self.amplitude = 0.0
        self.phase_start = now()
        self.shots = 0
        self.walk = []

    # -- output -------------------------------------------------------------------------------
    def muted(self):
        c = self.conn
        if c is None or self.silent:
            return True
        if "silence_after_ms" in self.sc and (now() - c.opened) * 1000 >= self.sc["silence_after_ms"]:
            return True
        if "silence_after_lines" in self.sc and c.lines >= self.sc["silence_after_lines"]:
            return True
        return False

    def send(self, obj):
        if self.muted():
            return
        self.conn.out += (json.dumps(obj, allow_nan=False) + "\n").encode("utf-8")

    def flush(self):
        c = self.conn
        if c is None or not c.out:
            return
        try:
            sent = c.sock.send(c.out)
            c.out = c.out[sent:]
            if sent > 0:
                self.last_sent = now()
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            self.drop()

    def report_state(self, state):
        self.state = state
        self.send({"state": state})
        for line in self.sc.get("on_state", {}).get(str(state), []):
            self.send(line)
        fallback = self.sc.get("fallback")
        if fallback and state == fallback.get("state"):
            self.schedule(fallback.get("after_ms", 0) / 1000.0, lambda: self.fall_back())

    def fall_back(self):
        self.walk = []
        self.test = None
        self.report_state(2)

    def report_safety(self):
        self.send({"safety": self.safety[0], "text": self.safety[1]})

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

    # -- connection course --------------------------------------------------------------------
    def accept(self, sock):
        self.connections += 1
        sock.setblocking(False)
        self.conn = Connection(sock, self.connections)
        self.log({"event": "accepted"})
        self.events = []
        self.reset_test()
        self.state = 2
        self.report_state(2)
        if self.sc.get("stay_connected"):
            if not self.sc.get("no_parameters"):
                self.send({"parameters": self.parameters})
        elif "ready_before_parameters_ms" in self.sc:
            self.report_state(3)
            if not self.sc.get("no_parameters"):
                self.schedule(self.sc["ready_before_parameters_ms"] / 1000.0,
                              lambda: self.send({"parameters": self.parameters}))
        else:
            if not self.sc.get("no_parameters"):
                self.send({"parameters": self.parameters})
            self.report_state(3)
        for item in self.sc.get("timed", [])[:MAX_TIMED]:
            line = item["line"]
            self.schedule(item.get("after_ms", 0) / 1000.0, lambda line=line: self.send(line))
        if "drop_after_ms" in self.sc:
            conn = self.conn
            self.schedule(self.sc["drop_after_ms"] / 1000.0,
                          lambda: self.drop() if self.conn is conn else None)

    def drop(self):
        if self.conn is None:
            return
        try:
            self.conn.sock.close()
        except OSError:
            pass
        self.conn = None
        self.events = []
        self.reset_test()
        self.state = 1

    # -- requests -----------------------------------------------------------------------------
    def log(self, entry):
        self.ordinal += 1
        entry["n"] = self.ordinal
        entry["conn"] = self.conn.number if self.conn else 0
        entry["t"] = round(now() - self.started, 4)
        if self.last_sent is not None:
            entry["last_sent"] = round(self.last_sent - self.started, 4)
        if self.record:
            self.record.write(json.dumps(entry) + "\n")
            self.record.flush()

    def handle_line(self, raw):
        c = self.conn
        c.lines += 1
        try:
            line = json.loads(raw.decode("utf-8"))
        except (ValueError, UnicodeDecodeError):
            self.log({"raw": raw.decode("utf-8", "replace"), "refused": "no JSON"})
            self.send({"message": "line is no JSON", "error": True})
            return
        error = layout_error(line)
        if error is None:
            error = self.consistency_error(line)
        entry = {"line": line}
        if error:
            entry["refused"] = error
        self.log(entry)
        if error:
            self.send({"message": "refused: " + error, "error": True})
        else:
            self.execute(line)
        if self.conn is c and "drop_after_lines" in self.sc and c.lines >= self.sc["drop_after_lines"]:
            self.drop()

    def consistency_error(self, line):
        op = line["op"]
        if op == "setupTest" and abs(line["voltage"]) > abs(line["maximalVoltage"]):
            return "setupTest: voltage %g above maximalVoltage %g" % (
                line["voltage"], line["maximalVoltage"])
        if op == "modifyVoltage" and self.test is not None and \
                abs(line["voltage"]) > abs(self.test["maximalVoltage"]):
            return "modifyVoltage: voltage %g above maximalVoltage %g" % (
                line["voltage"], self.test["maximalVoltage"])
        return None

    def execute(self, line):
        op = line["op"]
        if op in ("requestState", "requestDeviceState"):
            self.send({"state": self.state})
        elif op == "requestSafetyCircuit":
            self.report_safety()
        elif op == "requestMeasurement":
            self.send({"measured": self.measurement()})
        elif op in ("prepareMode", "prepareOperationMode"):
            self.parameters["currentMode"] = line["mode"]
            self.send({"parameters": self.parameters})
        elif op == "setupTest":
            self.setup_test(line)
        elif op == "triggerShot":
            if self.state == 9:
                self.shots += 1
                self.report_state(10)
                self.schedule(self.step(), self.after_shot)
        elif op == "stopTest":
            if self.state in (4, 5, 6, 7, 8, 9, 10):
                self.discharge()
            else:
                self.send({"state": self.state})
        elif op == "modifyVoltage":
            if self.test is not None:
                self.amplitude = float(line["voltage"])
        elif op == "close":
            self.drop()

    def step(self):
        return self.sc.get("step_ms", 50) / 1000.0

    def setup_test(self, line):
        if self.state != 3:
            self.send({"message": "setupTest refused in state %d" % self.state, "error": True})
            return
        self.test = line
        self.test_id += 1
        self.held = None
        self.released = False
        self.amplitude = float(line["voltage"])
        self.shots = 0
        duration = line["duration"]
        self.remaining = float(duration["seconds"]) if duration["type"] == 1 else None
        states = [8] if self.sc.get("jump") else [4, 5, 6, 7, 8]
        self.walk_to(states, self.hv_active)

    def walk_to(self, states, done):
        generation = object()
        self.walk = [generation]

        def next_state(index=0):
            if not self.walk or self.walk[0] is not generation:
                return
            if states[index] == self.sc.get("hold_before") and not self.released:
                # The walk waits here until the control line "go".
                self.held = lambda: next_state(index)
                return
            self.report_state(states[index])
            if index + 1 < len(states):
                self.schedule(self.step(), lambda: next_state(index + 1))
            elif done:
                done()
        next_state()

    def hv_active(self):
        self.phase_start = now()
        self.last_tick = now()
        if self.test["mode"]["operationMode"] in SHOT_MODES:
            self.schedule(self.step(), self.ready_for_shot)
        test_id = self.test_id
        self.schedule(self.sc.get("measure_ms", 100) / 1000.0, lambda: self.measure_tick(test_id))

    def ready_for_shot(self):
        if self.state == 8 and self.test is not None:
            self.report_state(9)

    def after_shot(self):
        if self.state != 10 or self.test is None:
            return
        duration = self.test["duration"]
        if duration["type"] == 2 and 0 < duration["shotCount"] <= self.shots:
            self.discharge()
            return
        self.report_state(8)
        self.schedule(self.step(), self.ready_for_shot)

    def measure_tick(self, test_id):
        if self.test is None or self.test_id != test_id or self.state not in ACTIVE_STATES:
            return
        t = now()
        if self.remaining is not None:
            self.remaining = max(0.0, self.remaining - (t - self.last_tick))
        self.last_tick = t
        self.send({"measured": self.measurement()})
        if self.remaining is not None and self.remaining <= 0.0:
            self.discharge()
            return
        self.schedule(self.sc.get("measure_ms", 100) / 1000.0, lambda: self.measure_tick(test_id))

    def sine_hz(self):
        if "sine_hz" in self.sc:
            return float(self.sc["sine_hz"])
        if self.test is not None and self.test["frequency"] > 0:
            return float(self.test["frequency"])
        return 1.0

    def measurement(self):
        active = self.test is not None and self.state in ACTIVE_STATES
        angle = 2.0 * math.pi * self.sine_hz() * (now() - self.phase_start)
        amplitude = self.amplitude if active else 0.0
        current = self.sc.get("current_a", 0.002) if active else 0.0
        values = {
            "voltage": amplitude * math.sin(angle),
            "current": current * math.cos(angle),
            "voltageMean": amplitude * 2.0 / math.pi,
            "currentMean": current * 2.0 / math.pi,
            "frequency": self.sine_hz(),
            "remainingSeconds": self.remaining if active and self.remaining is not None else None,
            "capacitance": self.sc.get("capacitance_f", 1e-6),
            "charging": False,
            "chargingStopped": False,
        }
        for name in self.sc.get("null_fields", []):
            if name in NUMBER_FIELDS:
                values[name] = None
        return values

    def discharge(self):
        self.test = None
        self.walk_to([11, 3], None)

    # -- control ------------------------------------------------------------------------------
    def control_line(self, text):
        parts = text.split(" ", 1)
        word, rest = parts[0], parts[1] if len(parts) > 1 else ""
        if word == "send":
            self.send(json.loads(rest))
        elif word == "state":
            self.report_state(int(rest))
        elif word == "safety":
            fields = rest.split(" ", 1)
            self.safety = (int(fields[0]), fields[1] if len(fields) > 1 else "")
            self.report_safety()
        elif word == "silent":
            self.silent = rest == "on"
        elif word == "drop":
            self.drop()
        elif word == "go":
            held, self.held = self.held, None
            self.released = True
            if held:
                held()
        else:
            return False
        self.flush()
        return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--record", default="")
    parser.add_argument("--scenario", default="")
    args = parser.parse_args()

    scenario = {}
    if args.scenario:
        with open(args.scenario, encoding="utf-8") as f:
            scenario = json.load(f)
    peer = Peer(scenario, args.record)

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((HOST, 0))
    refuse = bool(scenario.get("refuse"))
    if not refuse:
        server.listen(1)
        server.setblocking(False)
    print(server.getsockname()[1], flush=True)

    max_connections = min(int(scenario.get("max_connections", MAX_CONNECTIONS)), MAX_CONNECTIONS)
    stdin_fd = sys.stdin.fileno()
    stdin_open = True
    deadline = peer.started + args.lifetime
    while now() < deadline:
        readers = []
        listening = not refuse and peer.conn is None and peer.connections < max_connections
        if listening:
            readers.append(server)
        if peer.conn is not None:
            readers.append(peer.conn.sock)
        if stdin_open:
            readers.append(stdin_fd)
        writers = [peer.conn.sock] if peer.conn is not None and peer.conn.out else []
        timeout = max(0.0, min([deadline - now(), 0.05] +
                               [e[0] - now() for e in peer.events]))
        ready, writable, _ = select.select(readers, writers, [], timeout)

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
                chunk = peer.conn.sock.recv(65536)
            except (BlockingIOError, InterruptedError):
                chunk = None
            except OSError:
                chunk = b""
            if chunk == b"":
                peer.log({"event": "closed"})
                peer.drop()
            elif chunk:
                c = peer.conn
                c.buffer += chunk
                while peer.conn is c and b"\n" in c.buffer and c.lines < MAX_LINES_PER_CONNECTION:
                    raw, c.buffer = c.buffer.split(b"\n", 1)
                    if raw.strip():
                        peer.handle_line(raw)
                if peer.conn is c and len(c.buffer) > MAX_LINE_BYTES:
                    peer.drop()
        peer.run_due()
        peer.flush()

    peer.drop()
    server.close()
    if peer.record:
        peer.record.close()


if __name__ == "__main__":
    main()
