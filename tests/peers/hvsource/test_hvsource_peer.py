#!/usr/bin/env python3
"""Checks the generic HV source peer on its own: its course, its checks of what it receives and
its faults on request.

Run with the build folder as the only argument; CORVANE_SOURCE_DIR names the source tree.
"""

import json
import os
import select
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from peerrun import PeerRun, check  # noqa: E402

PEER = os.path.join(os.environ.get("CORVANE_SOURCE_DIR", os.path.dirname(__file__) + "/../../.."),
                    "tests", "peers", "hvsource", "hvsource_peer.py")

MODE = {"operationMode": 3, "deviceModeName": "VLF", "hvSourceType": 1}
DAC = {"operationMode": 0, "deviceModeName": "DAC", "hvSourceType": 2}


def Peer(directory, scenario=None):
    return PeerRun(PEER, directory, scenario, lifetime=20)


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.buffer = b""

    def send(self, obj):
        self.sock.sendall((json.dumps(obj) + "\n").encode("utf-8"))

    def send_raw(self, data):
        self.sock.sendall(data)

    def line(self, timeout=5.0):
        """The next report, or None when none comes in time or the connection ended."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer and time.monotonic() < deadline:
            ready, _, _ = select.select([self.sock], [], [], 0.05)
            if ready:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return None
                self.buffer += chunk
        if b"\n" not in self.buffer:
            return None
        raw, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(raw)

    def until(self, predicate, timeout=5.0):
        """Reports up to and including the first that matches."""
        seen = []
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            report = self.line(max(0.0, deadline - time.monotonic()))
            if report is None:
                break
            seen.append(report)
            if predicate(report):
                return seen
        raise AssertionError("no matching report; seen %s" % seen[-5:])

    def closed(self, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.sock], [], [], 0.05)
            if ready:
                try:
                    if not self.sock.recv(65536):
                        return True
                except OSError:
                    return True
        return False


def setup(voltage=12000.0, maximal=20000.0, mode=MODE, duration=None):
    return {"op": "setupTest", "mode": mode, "maximalVoltage": maximal, "voltage": voltage,
            "current": 0.01, "frequency": 0.1,
            "duration": duration or {"type": 0, "seconds": 0, "shotCount": 0}}


def voltages(client, seconds):
    """The voltages measured within the time."""
    values = []
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        report = client.line(max(0.0, deadline - time.monotonic()))
        if report and "measured" in report:
            values.append(report["measured"]["voltage"])
    return values


def states(reports):
    return [r["state"] for r in reports if "state" in r]


def check_default_course():
    """Connected, the parameters, ready; every state request answered."""
    with tempfile.TemporaryDirectory() as d:
        peer = Peer(d)
        try:
            c = Client(peer.port)
            check(c.line() == {"state": 2}, "first report")
            parameters = c.line()["parameters"]
            check(set(parameters) == {"version", "currentMode", "modes"}, "parameter keys")
            for mode in parameters["modes"]:
                check(set(mode) == {"mode", "voltageRange", "currentRange", "frequencyRange",
                                    "timeRange"}, "mode keys")
                check(len(mode["voltageRange"]) == 2 and len(mode["timeRange"]) == 2, "ranges")
            check(c.line() == {"state": 3}, "ready")
            c.send({"op": "requestState"})
            c.send({"op": "requestDeviceState"})
            check(c.line() == {"state": 3} and c.line() == {"state": 3}, "state answers")
            c.send({"op": "requestSafetyCircuit"})
            check(c.line() == {"safety": 0, "text": ""}, "safety answer")
        finally:
            peer.end()


def check_test_course():
    """A walk to active with measurements of the set voltage, a new amplitude, a discharge."""
    with tempfile.TemporaryDirectory() as d:
        peer = Peer(d, {"step_ms": 20, "measure_ms": 20, "sine_hz": 5})
        try:
            c = Client(peer.port)
            c.until(lambda r: r == {"state": 3})
            c.send(setup(12000.0))
            seen = c.until(lambda r: "measured" in r)
            check(states(seen) == [4, 5, 6, 7, 8], "walk %s" % states(seen))
            measured = seen[-1]["measured"]
            check(set(measured) == {"voltage", "current", "voltageMean", "currentMean",
                                    "frequency", "remainingSeconds", "capacitance", "charging",
                                    "chargingStopped"}, "nine fields")
            check(11000 < max(abs(v) for v in voltages(c, 1.0)) <= 12000, "sine amplitude")
            c.send({"op": "modifyVoltage", "voltage": 6000.0, "second": 0.01, "third": 0.0})
            voltages(c, 0.1)
            check(5000 < max(abs(v) for v in voltages(c, 1.0)) <= 6000, "modified amplitude")
            c.send({"op": "stopTest"})
            seen = c.until(lambda r: r == {"state": 3})
            check(states(seen) == [11, 3], "discharge %s" % states(seen))
        finally:
            peer.end()


def check_timed_and_shot_tests():
    """A timed test runs out by itself; a shot test passes ready for shot and shot pause."""
    with tempfile.TemporaryDirectory() as d:
        peer = Peer(d, {"step_ms": 20, "measure_ms": 50, "jump": True})
        try:
            c = Client(peer.port)
            c.until(lambda r: r == {"state": 3})
            c.send(setup(duration={"type": 1, "seconds": 1, "shotCount": 0}))
            check(c.line() == {"state": 8}, "jump")
            seen = c.until(lambda r: r == {"state": 3}, 5.0)
            remaining = [r["measured"]["remainingSeconds"] for r in seen if "measured" in r]
            check(remaining and remaining[0] <= 1.0 and remaining[-1] <= 0.1,
                  "remaining %s" % remaining)
            c.send(setup(mode=DAC, duration={"type": 2, "seconds": 0, "shotCount": 2}))
            c.until(lambda r: r == {"state": 9})
            c.send({"op": "triggerShot"})
            seen = c.until(lambda r: r == {"state": 9})
            check(states(seen) == [10, 8, 9], "shot %s" % states(seen))
            c.send({"op": "triggerShot"})
            seen = c.until(lambda r: r == {"state": 3})
            check(states(seen) == [10, 11, 3], "last shot %s" % states(seen))
        finally:
            peer.end()


def check_refusals():
    """Requests outside the layout, and voltages above the maximum, are refused and recorded."""
    with tempfile.TemporaryDirectory() as d:
        peer = Peer(d)
        try:
            c = Client(peer.port)
            c.until(lambda r: r == {"state": 3})
            bad = [
                {"op": "fly"},
                {"op": "requestState", "extra": 1},
                setup(voltage=25000.0, maximal=20000.0),
                dict(setup(), mode={"operationMode": 12, "deviceModeName": "", "hvSourceType": 0}),
                dict(setup(), duration={"type": 1, "seconds": -5, "shotCount": 0}),
                dict(setup(), voltage=None),
            ]
            for request in bad:
                c.send(request)
                report = c.line()
                check(report.get("error") is True and report["message"].startswith("refused"),
                      "refusal of %s: %s" % (request, report))
            c.send_raw(b"not json\n")
            check(c.line()["error"] is True, "no JSON")
            c.send({"op": "requestState"})
            check(c.line() == {"state": 3}, "still ready: nothing refused was executed")
            records = [r for r in peer.records() if "event" not in r]
            check(peer.records()[0]["event"] == "accepted", "connection marked")
            check(len(records) == 8, "every line recorded: %d" % len(records))
            check(all("refused" in r for r in records[:7]), "refusals recorded")
            check("above maximalVoltage" in records[2]["refused"], records[2]["refused"])
            check("raw" in records[6], "raw text kept")
            check(all({"n", "conn", "t"} <= set(r) for r in records), "record fields")
        finally:
            peer.end()


def check_control_and_faults():
    """Control lines and the faults of a scenario."""
    with tempfile.TemporaryDirectory() as d:
        peer = Peer(d, {"silence_after_lines": 2, "null_fields": ["frequency", "capacitance"]})
        try:
            c = Client(peer.port)
            c.until(lambda r: r == {"state": 3})
            peer.control('send {"message": "Door open", "error": false}')
            check(c.line() == {"message": "Door open", "error": False}, "sent line")
            peer.control("safety 1 Interlock open")
            check(c.line() == {"safety": 1, "text": "Interlock open"}, "safety change")
            c.send({"op": "requestMeasurement"})
            measured = c.line()["measured"]
            check(measured["frequency"] is None and measured["capacitance"] is None, "nulls")
            c.send({"op": "requestState"})
            check(c.line(0.5) is None, "silent after two lines")
            peer.control("drop")
            check(c.closed(), "dropped")
            # The next connection is served from the start again.
            c = Client(peer.port)
            check(c.line() == {"state": 2}, "second connection")
        finally:
            peer.end()

    with tempfile.TemporaryDirectory() as d:
        peer = Peer(d, {"refuse": True})
        try:
            try:
                socket.create_connection(("127.0.0.1", peer.port), timeout=5).close()
                raise AssertionError("connection not refused")
            except ConnectionRefusedError:
                pass
        finally:
            peer.end()

    with tempfile.TemporaryDirectory() as d:
        peer = Peer(d, {"ready_before_parameters_ms": 100, "jump": True,
                        "fallback": {"state": 8, "after_ms": 50}})
        try:
            c = Client(peer.port)
            check(c.line() == {"state": 2} and c.line() == {"state": 3}, "ready first")
            check("parameters" in c.line(), "parameters later")
            c.send(setup())
            check(c.line() == {"state": 8}, "active")
            c.until(lambda r: r == {"state": 2})
        finally:
            peer.end()

    with tempfile.TemporaryDirectory() as d:
        peer = Peer(d, {"stay_connected": True, "drop_after_ms": 300})
        try:
            c = Client(peer.port)
            check(c.line() == {"state": 2}, "connected")
            check("parameters" in c.line(), "parameters")
            c.send({"op": "requestState"})
            check(c.line() == {"state": 2}, "stays connected")
            check(c.closed(2.0), "dropped after its time")
        finally:
            peer.end()


def check_held_walk():
    """A walk held before a state goes on only on "go"; the next test is held again."""
    with tempfile.TemporaryDirectory() as d:
        peer = Peer(d, {"step_ms": 20, "hold_before": 6})
        try:
            c = Client(peer.port)
            c.until(lambda r: r == {"state": 3})
            for _ in range(2):
                c.send(setup(12000.0))
                seen = c.until(lambda r: r.get("state") == 5)
                check(states(seen) == [4, 5], "walk %s" % states(seen))
                check(c.line(0.5) is None, "the walk went on without go")
                peer.control("go")
                seen = c.until(lambda r: r.get("state") == 8)
                check(states(seen) == [6, 7, 8], "walk after go %s" % states(seen))
                c.send({"op": "stopTest"})
                c.until(lambda r: r.get("state") == 3)
        finally:
            peer.end()


def main():
    for check_function in (check_default_course, check_test_course, check_timed_and_shot_tests,
                           check_refusals, check_control_and_faults, check_held_walk):
        check_function()
        print("ok", check_function.__name__)


if __name__ == "__main__":
    main()
