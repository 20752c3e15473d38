#!/usr/bin/env python3
"""Checks the damped-AC controller peer on its own, with a host written here that speaks the
interface's RNI framing: the alive packets and their answers, a connect request and the state
change it brings, refusals, layout checks of the PC's packets, the course of a shot and the
control lines."""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "branteldampex_peer.py")
CONTROLLER = bytes([1, 17, 0x43, 0x07, 8]) + bytes(6)
INTERFACE = bytes([2]) + bytes(10)
# Class and flags of the PC codes used here.
PC_CODES = {12: (2, 17), 13: (2, 17), 8: (1, 0), 9: (1, 0), 15: (2, 17), 17: (3, 0), 18: (3, 0),
            16: (3, 1), 23: (1, 0)}


class PeerRun:
    def __init__(self, scenario=None):
        self.dir = tempfile.TemporaryDirectory()
        self.record = os.path.join(self.dir.name, "record.jsonl")
        path = os.path.join(self.dir.name, "scenario.json")
        with open(path, "w", encoding="utf-8") as out:
            json.dump(scenario or {}, out)
        self.process = subprocess.Popen(
            [sys.executable, PEER, "--lifetime", "30", "--record", self.record,
             "--keepalive-ms", "0", "--scenario", path],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def control(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        assert answer == "ok " + line, answer

    def records(self, kind=None):
        if not os.path.exists(self.record):
            return []
        with open(self.record, encoding="utf-8") as source:
            lines = [json.loads(line) for line in source if line.strip()]
        return [r for r in lines if kind is None or r.get("kind") == kind]

    def close(self):
        self.process.kill()
        self.process.wait(5)
        self.process.stdout.close()
        self.process.stdin.close()
        self.dir.cleanup()


class Host:
    """The PC's side: NV updates to the controller, and the updates that come from it."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.sock.settimeout(5)
        self.buffer = b""
        self.tag = 0

    def send(self, cmd, address, data):
        self.tag = (self.tag + 1) & 0x0F
        body = bytes([self.tag, 0x08, len(data)]) + address + bytes(data)
        buf = bytes([cmd, len(body)]) + body
        self.sock.sendall(b"\x10\x00" + len(buf).to_bytes(2, "little") + buf)

    def start_up_done(self):
        # The host's last step of its start-up: the interface's address table.
        self.send(0x22, INTERFACE, bytes([0x66, 0]) + bytes(5))

    def update(self, selector, value):
        self.send(0x12, CONTROLLER, bytes([0x80 | (selector >> 8), selector & 0xFF]) + value)

    def updates(self, selector, count=1, timeout=5.0):
        """The values of the next NV updates from the controller on the selector."""
        found = []
        deadline = time.monotonic() + timeout
        while len(found) < count and time.monotonic() < deadline:
            while len(self.buffer) >= 4:
                length = int.from_bytes(self.buffer[2:4], "little")
                if len(self.buffer) < 4 + length:
                    break
                payload = self.buffer[4:4 + length]
                self.buffer = self.buffer[4 + length:]
                if payload[0] == 0x18 and len(payload) > 18:
                    data = payload[16:]
                    got = ((data[0] & 0x3F) << 8) | data[1]
                    if got == selector:
                        found.append(bytes(data[2:]))
            if len(found) >= count:
                break
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                break
            self.buffer += chunk
        return found


def pc_packet(msg_type, state, code, data=b"", seq=1, flags=None, cls=None):
    default_cls, default_flags = PC_CODES.get(code, (0, 0))
    body = bytes(data) + bytes(10 - len(data))
    return bytes([msg_type, state, 0, 0x12, code]) + body + bytes([
        default_flags if flags is None else flags, default_cls if cls is None else cls, seq, 0, 0])


class ControllerPeerTest(unittest.TestCase):
    def setUp(self):
        self.runs = []
        self.hosts = []

    def tearDown(self):
        for host in self.hosts:
            host.sock.close()
        for run in self.runs:
            run.close()

    def start(self, options=None):
        run = PeerRun({"controller": dict({"alive_ms": 100, "alive_start_ms": 50}, **(options or {}))})
        self.runs.append(run)
        host = Host(run.port)
        self.hosts.append(host)
        host.start_up_done()
        return run, host

    def test_alive_packets_and_their_answers(self):
        run, host = self.start()
        alive = host.updates(0x1101, 3)
        self.assertEqual(len(alive), 3)
        for packet in alive:
            self.assertEqual(len(packet), 13)
            self.assertEqual((packet[2], packet[3], packet[10]), (2, 7, 11))  # firmware
            self.assertEqual(packet[5], 3)                                    # variant
            self.assertEqual(packet[7], 3)                                    # UNCONNECTED
        self.assertEqual(len({packet[0] for packet in alive}), 3)             # values change
        reply = bytes([alive[-1][0], 0x12, 0, 14, 0, 0, 3]) + bytes(5)
        host.update(0x1202, reply)
        deadline = time.monotonic() + 5
        while not run.records("alive-reply") and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(run.records("alive-reply")[0]["value"], alive[-1][0])
        self.assertGreaterEqual(run.records("alive-reply")[0]["delay_ms"], 0)
        host.update(0x1202, bytes([alive[-1][0], 0x12, 0, 13]) + bytes(8))
        deadline = time.monotonic() + 5
        while not run.records("error") and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertIn("alive reply", run.records("error")[0]["error"])

    def test_connect_brings_the_system_configuration(self):
        run, host = self.start()
        host.updates(0x1101, 1)
        seconds = int(time.time()).to_bytes(4, "big")
        host.update(0x1211, pc_packet(2, 3, 12, seconds, seq=1))
        change = host.updates(0x1112, 1)[0]
        self.assertEqual(len(change), 20)
        self.assertEqual(tuple(change[0:5]), (4, 4, 3, 18, 12))
        # A request the state does not take is refused with its code.
        host.update(0x1211, pc_packet(2, 4, 18, seq=2))
        refusal = host.updates(0x1112, 1)[0]
        self.assertEqual(tuple(refusal[0:5]), (1, 4, 3, 17, 2))
        self.assertEqual((refusal[7], refusal[8]), (18, 18))
        self.assertGreater(refusal[17], change[17])                       # numbered
        # The system configuration: discharged, then mode configuration by itself.
        host.update(0x1211, pc_packet(2, 4, 13, b"\x03", seq=3))
        changes = host.updates(0x1112, 2)
        self.assertEqual([tuple(c[0:5]) for c in changes], [(4, 5, 4, 18, 13), (4, 6, 5, 17, 14)])
        host.update(0x1211, pc_packet(2, 6, 8, b"\x20\x01", seq=4))
        changes = host.updates(0x1112, 2)
        self.assertEqual(tuple(changes[0][0:5]), (4, 7, 6, 18, 8))
        self.assertEqual(tuple(changes[1][0:5]), (4, 6, 7, 17, 15))
        self.assertEqual(changes[1][5:15], bytes.fromhex("200101001e0500000000"))
        self.assertEqual(run.records("error"), [])
        self.assertEqual([r["code"] for r in run.records("pc-packet")], [12, 18, 13, 8])

    def test_layout_of_the_pc_packets_is_checked(self):
        run, host = self.start()
        host.updates(0x1101, 1)
        host.update(0x1211, pc_packet(2, 3, 12, seq=1, cls=3))
        host.update(0x1211, pc_packet(2, 3, 12, b"\0\0\0\0\1", seq=2))
        host.update(0x1211, pc_packet(2, 3, 12, seq=7))
        deadline = time.monotonic() + 5
        while len(run.records("error")) < 3 and time.monotonic() < deadline:
            time.sleep(0.02)
        errors = [r["error"] for r in run.records("error")]
        self.assertIn("code 12 with flags 17 class 3", errors[0])
        self.assertIn("sets data beyond its 4 bytes", errors[1])
        self.assertIn("sequence 7 after 2", errors[2])

    def test_a_shot_and_the_discharge(self):
        run, host = self.start({"step_ms": 20, "charge_ms": 100, "progress_ms": 25,
                                "dac_ms": 50, "discharge_ms": 50})
        host.updates(0x1101, 1)
        run.control("ctl state 12")
        self.assertEqual(tuple(host.updates(0x1112, 1)[0][0:3]), (4, 12, 3))
        host.update(0x1211, pc_packet(2, 12, 17, b"\x02\x80", seq=1))
        events = host.updates(0x1112, 6)
        self.assertEqual(tuple(events[0][0:5]), (4, 13, 12, 18, 17))
        progress = [e for e in events if e[4] == 33]
        self.assertTrue(progress)
        self.assertEqual(progress[-1][11:13], b"\x02\x80")                # voltage code reached
        self.assertEqual(progress[-1][9:11], (1234).to_bytes(2, "little"))  # current, low first
        self.assertEqual(tuple(events[-1][0:5]), (4, 14, 13, 17, 34))
        host.update(0x1211, pc_packet(2, 14, 18, seq=2))
        changes = host.updates(0x1112, 2)
        self.assertEqual([tuple(c[0:3]) for c in changes], [(4, 16, 14), (4, 12, 16)])
        self.assertEqual(len(run.records("shot-return")), 1)
        host.update(0x1211, pc_packet(2, 12, 16, seq=3))
        changes = host.updates(0x1112, 3)
        self.assertEqual([tuple(c[0:3]) for c in changes], [(4, 17, 12), (4, 5, 17), (4, 6, 5)])
        self.assertEqual(run.records("error"), [])

    def test_a_new_connection_finds_the_controller_as_kept(self):
        # With keep_state a controller left by its PC during a charge still charges on the next
        # connection; once discharged it drops the old binding. Without it every connection
        # starts in UNCONNECTED.
        for keep, state_found in ((True, 13), (False, 3)):
            run, host = self.start({"keep_state": keep, "step_ms": 20, "charge_ms": 60000,
                                    "discharge_ms": 50})
            host.updates(0x1101, 1)
            run.control("ctl state 12")
            host.updates(0x1112, 1)
            host.update(0x1211, pc_packet(2, 12, 17, b"\x02\x80", seq=1))
            self.assertEqual(tuple(host.updates(0x1112, 1)[0][0:3]), (4, 13, 12))
            host.sock.close()
            self.hosts.remove(host)
            host = Host(run.port)
            self.hosts.append(host)
            host.start_up_done()
            self.assertEqual(host.updates(0x1101, 1)[0][7], state_found)
            if keep:
                host.update(0x1211, pc_packet(2, 13, 16, seq=2))
                changes = host.updates(0x1112, 4)
                self.assertEqual([tuple(c[0:5]) for c in changes],
                                 [(4, 17, 13, 18, 16), (4, 5, 17, 17, 3), (4, 2, 5, 17, 1),
                                  (4, 3, 2, 17, 47)])
            self.assertEqual(run.records("error"), [])

    def test_log_read_whole_or_held(self):
        # Read whole: every record at its position, then back to mode configuration.
        run, host = self.start({"log_records": 5, "log_period_ms": 1})
        host.updates(0x1101, 1)
        run.control("ctl state 6")
        host.updates(0x1112, 1)
        host.update(0x1211, pc_packet(2, 6, 9, seq=1))
        self.assertEqual(tuple(host.updates(0x1112, 1)[0][0:5]), (4, 7, 6, 18, 9))
        records = host.updates(0x1122, 5)
        self.assertEqual([int.from_bytes(r[1:3], "big") for r in records], [0, 3, 6, 9, 12])
        self.assertEqual(tuple(host.updates(0x1112, 1)[0][0:5]), (4, 6, 7, 17, 18))
        # Held: the records before the hold, then none while the controller stays in REGACC,
        # until the PC aborts.
        run, host = self.start({"log_records": 5, "log_period_ms": 1, "log_hold_at": 2})
        host.updates(0x1101, 1)
        run.control("ctl state 6")
        host.updates(0x1112, 1)
        host.update(0x1211, pc_packet(2, 6, 9, seq=1))
        self.assertEqual(tuple(host.updates(0x1112, 1)[0][0:5]), (4, 7, 6, 18, 9))
        self.assertEqual(len(host.updates(0x1122, 2)), 2)
        self.assertEqual(host.updates(0x1122, 1, timeout=0.3), [])
        self.assertEqual(host.updates(0x1112, 1, timeout=0.3), [])
        host.update(0x1211, pc_packet(2, 7, 23, seq=2))
        self.assertEqual(tuple(host.updates(0x1112, 1)[0][0:5]), (4, 6, 7, 18, 23))
        self.assertEqual(run.records("error"), [])

    def test_control_lines(self):
        run, host = self.start()
        host.updates(0x1101, 1)
        run.control("ctl safety 4 2")
        safety = host.updates(0x1112, 1)[0]
        self.assertEqual(tuple(safety[3:7]), (17, 21, 2, 4))
        run.control("ctl console 40 hello")
        console = host.updates(0x1122, 1)[0]
        self.assertEqual(len(console), 29)
        self.assertEqual(console[0:7], b"\x02\x28hello")
        run.control("ctl fatal")
        self.assertEqual(tuple(host.updates(0x1112, 1)[0][0:5]), (4, 1, 3, 17, 62))
        self.assertEqual(host.updates(0x1101, 1)[0][6], 1)
        run.control("ctl alive off")
        host.updates(0x1101, 5, timeout=0.3)
        self.assertEqual(host.updates(0x1101, 1, timeout=0.5), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
