#!/usr/bin/env python3
"""Checks the VLF source peer on its own, with a client of the frame protocol written here:
its answers and their layouts, its checks of what it receives, its test course, its faults on
request and its file store.

Run with the build folder as the only argument; CORVANE_SOURCE_DIR names the source tree.
"""

import os
import select
import socket
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from peerrun import PeerRun, check  # noqa: E402

PEER = os.path.join(os.environ.get("CORVANE_SOURCE_DIR", os.path.dirname(__file__) + "/../../.."),
                    "tests", "peers", "wavora", "wavora_peer.py")

REMOTE, BOOSTER = 0x8000, 0x4000


def Peer(directory, scenario=None):
    return PeerRun(PEER, directory, scenario, lifetime=30)


class Client:
    """Requests go out as header word, length and payload; answers come back with the
    acknowledge code and the state word between them."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.buffer = b""

    def send(self, command, payload=b""):
        self.sock.sendall(struct.pack("<HH", command, len(payload)) + payload)

    def receive(self, timeout=5.0):
        """(command, ack, state word, payload) of the next answer; None when none comes."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if len(self.buffer) >= 8:
                word, ack, state, length = struct.unpack_from("<HHHH", self.buffer)
                if len(self.buffer) >= 8 + length:
                    payload = self.buffer[8:8 + length]
                    self.buffer = self.buffer[8 + length:]
                    check(word & 0x8000, "answer without the response flag")
                    return word & 0x7FFF, ack, state, payload
            ready, _, _ = select.select([self.sock], [], [], 0.05)
            if ready:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return None
                self.buffer += chunk
        return None

    def ask(self, command, payload=b"", timeout=5.0):
        self.send(command, payload)
        answer = self.receive(timeout)
        check(answer is not None, "no answer to 0x%04x" % command)
        check(answer[0] == command, "answer 0x%04x to 0x%04x" % (answer[0], command))
        return answer

    def state_until(self, number, timeout=5.0):
        """The state numbers seen while polling until the state is reached."""
        seen = []
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            state = self.ask(0x0301)[2] & 0x3FFF
            if not seen or seen[-1] != state:
                seen.append(state)
            if state == number:
                return seen
            time.sleep(0.01)
        raise AssertionError("state %d not reached; seen %s" % (number, seen))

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


def setup(voltage_mv, mode=0, frequency=100):
    return struct.pack("<IIHHB", voltage_mv, frequency, 0, mode, 0)


def entry(name=b"", folder=b"", timestamp=0, chunk=0, day=0, data=b""):
    return (struct.pack("<I", len(name)) + name + struct.pack("<I", len(folder)) + folder +
            struct.pack("<IIBI", timestamp, chunk, day, len(data)) + data)


def entries(payload):
    result = []
    at = 0
    while at < len(payload):
        l1 = struct.unpack_from("<I", payload, at)[0]
        name = payload[at + 4:at + 4 + l1]
        at += 4 + l1
        l2 = struct.unpack_from("<I", payload, at)[0]
        folder = payload[at + 4:at + 4 + l2]
        at += 4 + l2
        timestamp, chunk, day, l3 = struct.unpack_from("<IIBI", payload, at)
        at += 13
        result.append({"name": name, "folder": folder, "time": timestamp, "chunk": chunk,
                       "day": day, "data": payload[at:at + l3]})
        at += l3
    check(at == len(payload), "entries end at %d of %d" % (at, len(payload)))
    return result


def with_peer(scenario, body):
    with tempfile.TemporaryDirectory() as d:
        peer = Peer(d, scenario)
        try:
            body(peer, Client(peer.port))
        finally:
            peer.end()


def check_identity_and_control():
    """Local until control is granted; identification, limits and safety bytes as laid out."""
    def body(peer, c):
        _, ack, state, _ = c.ask(0x0301)
        check(ack == 0 and state == BOOSTER | 1, "local idle before control: %x" % state)
        _, ack, state, payload = c.ask(0x0107)
        check(ack == 0 and state == REMOTE | BOOSTER | 1 and payload == b"", "control granted")
        payload = c.ask(0x0100)[3]
        check(len(payload) == 54, "identification of %d bytes" % len(payload))
        check(payload[16:48].rstrip(b"\0") == b"WAVORA 45", "name")
        check(tuple(payload[49:54]) == (1, 4, 2, 3, 4), "subtype and versions")
        payload = c.ask(0x0101)[3]
        check(len(payload) == 23, "parameters of %d bytes" % len(payload))
        check(struct.unpack("<BqiiHHH", payload) == (3, 5000000, 1000000, 45000000, 10, 100,
                                                       0x1081), "parameters")
        check(c.ask(0x0103)[3] == bytes.fromhex("c0c1c2"), "safety bytes")
        peer.control("booster off")
        check(c.ask(0x0301)[2] == REMOTE | 1, "booster bit off on control")
    with_peer({"identity": {"name": "WAVORA 45", "protocol": 4},
               "limits": {"max_current_na": 5000000, "max_voltage_mv": 45000000,
                          "mode_flags": 0x1081},
               "safety": "c0c1c2", "booster": True}, body)


def check_layout_refusals():
    """Wrong lengths, unknown commands and answer frames are refused and recorded as such."""
    def body(peer, c):
        c.ask(0x0107)
        cases = [(0x0105, b"", 2), (0x0105, b"\x01", 2), (0x0300, setup(5000000)[:12], 2),
                 (0x0300, setup(5000000, mode=3), 3), (0x0300, setup(99000000), 3),
                 (0x030A, b"\0\0", 2), (0x0303, b"\0", 2), (0x0199, b"", 1),
                 (0x031B, entry(name=b"a", data=b"x"), 2), (0x031A, entry()[:-1], 2)]
        for command, payload, ack in cases:
            answer = c.ask(command, payload)
            check(answer[1] == ack, "0x%04x %s: ack %d" % (command, payload.hex(), answer[1]))
        c.sock.sendall(struct.pack("<HHHH", 0x8301, 0, 0, 0))
        check(c.receive()[1] == 1, "answer frame refused")
        refused = [r for r in peer.records() if "refused" in r]
        check(len(refused) == len(cases) + 1, "refusals recorded: %s" % refused)
        check(c.ask(0x0301)[1] == 0, "well-formed requests still answered")
    with_peer({}, body)


def check_sine_test_course():
    """Set-up kept in idle, start walks to confirmation, the second set-up confirms, the voltage
    rises, follows 0x030A, a stop finishes the test with reason 2."""
    def body(peer, c):
        c.ask(0x0107)
        check(c.ask(0x0300, setup(20000000))[2] & 0x3FFF == 1, "set-up answered in idle")
        c.ask(0x0104)
        # Polled every 10 ms against 20 ms steps: a loaded machine may miss a step between two
        # polls, never see one out of order.
        walk = c.state_until(7)
        check(walk == sorted(set(walk)) and set(walk) <= {4, 5, 6, 7},
              "walk to confirmation: %s" % walk)
        state = c.ask(0x0301)[3]
        check(len(state) == 33 and struct.unpack_from("<II", state) == (20000000, 100) and
              struct.unpack_from("<HHB", state, 28) == (0, 0, 0), "state record")
        c.ask(0x0300, setup(18000000))
        c.state_until(8)
        # Measurements until the voltage is at the target, with the real time between
        # receiving one answer and asking for the next: at least that much passed at the peer.
        samples = []
        received = None
        deadline = time.monotonic() + 10.0
        while time.monotonic() < deadline:
            asked = time.monotonic()
            sample = struct.unpack("<Iiiqq", c.ask(0x0303)[3][:28])
            samples.append((sample, None if received is None else asked - received))
            received = time.monotonic()
            if sample[1] >= 18000000:
                break
            time.sleep(0.01)
        check(samples[-1][0][1] == 18000000, "at the target: %r" % (samples[-1][0],))
        voltages = [sample[1] for sample, _ in samples]
        check(voltages == sorted(voltages) and 0 <= voltages[0], "voltage rises: %s" % voltages)
        check(any(0 < v < 18000000 for v in voltages), "rises through %s" % voltages)
        # Four running seconds to a real one; two leave room for rounding to milliseconds.
        for (before, _), (after, gap) in zip(samples, samples[1:]):
            check(after[0] - before[0] >= 2000 * gap, "running time sped up: %s %s %.3f" %
                  (before, after, gap))
        c.ask(0x030A, struct.pack("<i", 15000000))
        check(struct.unpack_from("<i", c.ask(0x0303)[3], 4)[0] == 15000000, "follows 0x030A")
        c.ask(0x0105, b"\0")
        check(c.state_until(1)[0] in (9, 1), "finished, then idle")
        check(c.ask(0x0302)[3] == b"\x02", "cancelled by operator")
        check(c.ask(0x0104)[1] == 0 and c.state_until(7)[-1] == 7, "the kept set-up starts again")
    with_peer({"step_ms": 20, "ramp_s": 8.0, "time_factor": 4.0}, body)


def check_dac_course():
    """A DAC test charges on 0x030A, waits for the shot, pauses after it and runs again."""
    def body(peer, c):
        c.ask(0x0107)
        c.ask(0x0300, setup(8000000, mode=10))
        c.ask(0x0104)
        c.state_until(7)
        c.ask(0x0300, setup(8000000, mode=10))
        c.state_until(8)
        check(c.ask(0x0315)[1] == 4, "no shot before charging")
        c.ask(0x030A, struct.pack("<i", 8000000))
        c.state_until(12)
        check(struct.unpack_from("<i", c.ask(0x0303)[3], 4)[0] == 8000000, "charged voltage")
        c.ask(0x0315)
        check(c.state_until(8) == [13, 8], "shot pause, then running")
    with_peer({"step_ms": 20}, body)


def check_faults():
    """Busy twice, a code above 7, short payloads, a delay, a busy period with the booster bit,
    silence from a time on."""
    def body(peer, c):
        opened = time.monotonic()
        c.ask(0x0107)
        acks = [c.ask(0x0103)[1] for _ in range(4)]
        check(acks == [0, 5, 5, 0], "busy twice after one: %s" % acks)
        check(c.ask(0x0302)[1] == 9, "code above 7")
        check(len(c.ask(0x0100)[3]) == 20 and len(c.ask(0x0303)[3]) == 16, "short payloads")
        start = time.monotonic()
        c.ask(0x0101)
        check(time.monotonic() - start >= 0.2, "delayed answer")
        check(c.ask(0x0108)[1] == 1, "unknown command answered as not supported")
        words = []
        while time.monotonic() - opened < 2.0:
            words.append(c.ask(0x0301)[2])
            if REMOTE | BOOSTER | 11 in words and words[-1] != REMOTE | BOOSTER | 11:
                break
            time.sleep(0.02)
        check(REMOTE | BOOSTER | 11 in words and words[-1] == REMOTE | BOOSTER | 1,
              "a busy period with the booster bit: %s" % sorted(set(words)))
        while time.monotonic() - opened < 2.6:
            time.sleep(0.05)
        c.send(0x0303)
        check(c.receive(0.5) is None, "silent from 2.5 s on")
    with_peer({"faults": {"0x0103": {"ack": 5, "times": 2, "skip": 1}, "0x0302": {"ack": 9}},
               "lengths": {"0x0100": 20, "0x0303": 16}, "delays": {"0x0101": 250},
               "booster": True, "busy": [{"after_ms": 800, "for_ms": 300}],
               "silence_after_ms": 2500}, body)


def check_start_state_and_drops():
    """A source still running keeps running across connections; drops on request."""
    with tempfile.TemporaryDirectory() as d:
        peer = Peer(d, {"start_state": 8, "start_setup": {"voltage_mv": 12000000},
                        "drop_inside_frame": 3})
        try:
            c = Client(peer.port)
            check(c.ask(0x0301)[2] == 8, "running, local")
            c.ask(0x0107)
            c.send(0x0303)
            check(c.receive(1.0) is None and c.closed(), "dropped inside the third answer")
            c = Client(peer.port)
            check(c.ask(0x0301)[2] == 8, "still running after the drop")
            c.ask(0x0105, b"\0")
            check(c.ask(0x0301)[2] & 0x3FFF in (9, 1), "stopped")
            peer.control("drop")
            check(c.closed(), "drop on control")
            events = [r.get("event") for r in peer.records() if "event" in r]
            check(events == ["accepted", "closed", "accepted", "closed"], "events %s" % events)
            by = [r["by"] for r in peer.records() if r.get("event") == "closed"]
            check(by == ["peer", "peer"], "closed by %s" % by)
        finally:
            peer.end()


def check_ends_and_armed_faults():
    """A test ends by itself with a result, through test finished for the time given or straight
    to idle; a fault armed on control answers the next requests of that command only."""
    def body(peer, c):
        c.ask(0x0107)
        c.ask(0x0300, setup(20000000))
        for line, reason, seen_finished in (("end 6 400", 6, True), ("end 20 0", 20, False)):
            c.ask(0x0104)
            c.state_until(7)
            c.ask(0x0300, setup(20000000))
            c.state_until(8)
            peer.control(line)
            walk = c.state_until(1)
            check((9 in walk) == seen_finished, "%s: states %s" % (line, walk))
            check(c.ask(0x0302)[3] == bytes([reason]), "%s: result" % line)
        peer.control("fault 0x0103 4 2")
        acks = [c.ask(0x0103)[1] for _ in range(3)]
        check(acks == [4, 4, 0], "armed twice: %s" % acks)
        peer.control("fault 0x0301 6")
        check([c.ask(0x0301)[1] for _ in range(3)] == [6, 6, 6], "armed for good")
        check(c.ask(0x0103)[1] == 0, "other commands unharmed")
    with_peer({"step_ms": 20}, body)


def check_files():
    """Days, a paged listing continued from its last entry, chunked files, raw names, and a
    transfer cut after two chunks."""
    odd_name = "../x".encode()
    scenario = {"chunk": 100, "list_page": 2, "drop_after_chunks": 4, "files": [
        {"folder": "d1", "name": "a.bin", "time": 86400 * 10 + 5, "size": 250},
        {"folder": "d1", "name": "b.bin", "time": 86400 * 10 + 50, "size": 100},
        {"folder": "", "name_hex": odd_name.hex(), "time": 86400 * 12, "hex": "00ff"},
    ]}

    def body(peer, c):
        days = entries(c.ask(0x031C)[3])
        check([(e["time"], e["day"], e["name"]) for e in days] ==
              [(86400 * 10, 1, b""), (86400 * 12, 1, b"")], "days %s" % days)
        page = entries(c.ask(0x031A, entry())[3])
        check([e["name"] for e in page] == [b"a.bin", b"b.bin"], "first page")
        rest = entries(c.ask(0x031A, entry(page[-1]["name"], page[-1]["folder"],
                                           page[-1]["time"]))[3])
        check([e["name"] for e in rest] == [odd_name], "raw name in the second page")
        check(c.ask(0x031A, entry(odd_name, b"", 86400 * 12))[3] == b"", "end of listing")
        day = entries(c.ask(0x031A, entry(timestamp=86400 * 12 + 7, day=1))[3])
        check([e["name"] for e in day] == [odd_name] and day[0]["day"] == 1, "one day")
        content = b""
        for index in range(4):
            got = entries(c.ask(0x031B, entry(b"a.bin", b"d1", page[0]["time"], index))[3])
            check(len(got) == 1 and got[0]["chunk"] == index, "chunk %d" % index)
            content += got[0]["data"]
            if not got[0]["data"]:
                break
        check(len(content) == 250 and c.closed(), "whole file, then the drop after 4 chunks")
    with_peer(scenario, body)


def check_output_limit_abort_and_pause():
    """The voltage stops at the output limit; a start walk can fall back to idle from a state;
    a shot pause can last."""
    def limited(peer, c):
        c.ask(0x0107)
        c.ask(0x0300, setup(20000000))
        c.ask(0x0104)
        c.state_until(7)
        c.ask(0x0300, setup(20000000))
        c.state_until(8)
        check(struct.unpack_from("<i", c.ask(0x0303)[3], 4)[0] == 19000000, "held at the limit")
    with_peer({"step_ms": 20, "output_limit_mv": 19000000}, limited)

    def aborted(peer, c):
        c.ask(0x0107)
        c.ask(0x0300, setup(20000000))
        c.ask(0x0104)
        check(c.state_until(1) == [4, 5, 1], "falls back from 5 to idle")
    with_peer({"step_ms": 20, "abort_in_state": 5}, aborted)

    def pausing(peer, c):
        c.ask(0x0107)
        c.ask(0x0300, setup(8000000, mode=10))
        c.ask(0x0104)
        c.state_until(7)
        c.ask(0x0300, setup(8000000, mode=10))
        c.state_until(8)
        c.ask(0x030A, struct.pack("<i", 8000000))
        c.state_until(12)
        c.ask(0x0315)
        c.state_until(13)
        time.sleep(0.2)
        check(c.ask(0x0301)[2] & 0x3FFF == 13, "still in the shot pause")
    with_peer({"step_ms": 20, "stay_in_pause": True}, pausing)


def check_swinging_voltage():
    """A swinging voltage reaches both peaks, never beyond the voltage, and follows 0x030A."""
    def body(peer, c):
        c.ask(0x0107)
        c.ask(0x0300, setup(10000000))
        c.ask(0x0104)
        c.state_until(7)
        c.ask(0x0300, setup(10000000))
        c.state_until(8)

        def extremes(seconds):
            voltages = []
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                voltages.append(struct.unpack_from("<i", c.ask(0x0303)[3], 4)[0])
                time.sleep(0.02)
            return min(voltages), max(voltages)

        low, high = extremes(1.2)
        check((low, high) == (-10000000, 10000000), "swings to both peaks: %d %d" % (low, high))
        c.ask(0x030A, struct.pack("<i", 15000000))
        low, high = extremes(1.2)
        check((low, high) == (-15000000, 15000000), "follows 0x030A: %d %d" % (low, high))
    with_peer({"step_ms": 20, "swing_period_s": 1.0}, body)


def main():
    checks = [check_identity_and_control, check_layout_refusals, check_sine_test_course,
              check_dac_course, check_faults, check_start_state_and_drops,
              check_ends_and_armed_faults, check_files,
              check_output_limit_abort_and_pause, check_swinging_voltage]
    for item in checks:
        item()
        print("ok", item.__name__, flush=True)


if __name__ == "__main__":
    main()
