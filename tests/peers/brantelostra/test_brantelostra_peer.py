#!/usr/bin/env python3
"""Checks the Ostra source peer on its own, with a host written here that speaks the
interface's RNI framing: it prints its port, sends watches with a rising count, answers requests
as configured (acknowledged, refused, held with xe_requ_on, late), runs a prepare through its
states, records what it received in order, checks layouts, and ends by itself within its
lifetime."""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "brantelostra_peer.py")
NODE18 = bytes([1, 18, 0x43, 0x07, 6]) + bytes(6)
NODE20 = bytes([1, 20, 0x43, 0x07, 6]) + bytes(6)
INTERFACE = bytes([2]) + bytes(10)
WATCH, REPLY, MDATA = 0x1201, 0x1642, 0x1644


class PeerRun:
    def __init__(self, scenario=None, lifetime=30):
        self.dir = tempfile.TemporaryDirectory()
        self.record = os.path.join(self.dir.name, "record.jsonl")
        path = os.path.join(self.dir.name, "scenario.json")
        with open(path, "w", encoding="utf-8") as out:
            json.dump(scenario or {}, out)
        self.process = subprocess.Popen(
            [sys.executable, PEER, "--lifetime", str(lifetime), "--record", self.record,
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
    """The PC's side: NV updates to the source's nodes, and the updates that come from them."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.sock.settimeout(5)
        self.buffer = b""
        self.tag = 0
        self.transaction = 0

    def send(self, cmd, address, data):
        self.tag = (self.tag + 1) & 0x0F
        body = bytes([self.tag, 0x08, len(data)]) + address + bytes(data)
        buf = bytes([cmd, len(body)]) + body
        self.sock.sendall(b"\x10\x00" + len(buf).to_bytes(2, "little") + buf)

    def start_up_done(self):
        self.send(0x22, INTERFACE, bytes([0x66, 0]) + bytes(5))

    def update(self, address, selector, value):
        self.send(0x12, address, bytes([0x80 | (selector >> 8), selector & 0xFF]) + bytes(value))

    def request(self, xrnum, rest=b""):
        self.transaction = self.transaction % 255 + 1
        value = bytes([self.transaction, xrnum]) + bytes(rest) + bytes(6 - len(rest))
        self.update(NODE18, 0x1641, value)
        return self.transaction

    def updates(self, selector, count=1, timeout=5.0):
        """The values of the next NV updates from the source on the selector."""
        values = []
        deadline = time.monotonic() + timeout
        while len(values) < count and time.monotonic() < deadline:
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                break
            if not chunk:
                break
            self.buffer += chunk
            while len(self.buffer) >= 4:
                kind = int.from_bytes(self.buffer[0:2], "little")
                length = int.from_bytes(self.buffer[2:4], "little")
                if len(self.buffer) < 4 + length:
                    break
                payload, self.buffer = self.buffer[4:4 + length], self.buffer[4 + length:]
                # An incoming NV update: command 0x1 on queue 8, data behind the address.
                if kind == 0x10 and len(payload) > 18 and payload[0] == 0x18:
                    data = payload[16:]
                    got = ((data[0] & 0x3F) << 8) | data[1]
                    if got == selector:
                        values.append(data[2:])
        return values

    def close(self):
        self.sock.close()


class OstraPeerTest(unittest.TestCase):
    def setUp(self):
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.close()

    def start(self, scenario=None, lifetime=30):
        run = PeerRun(scenario, lifetime)
        self.runs.append(run)
        host = Host(run.port)
        host.start_up_done()
        return run, host

    def test_watches_count_up_and_carry_the_configuration(self):
        run, host = self.start({"source": {"version": [2, 47], "svar": 0x41, "sopt": 0x09,
                                           "watch_ms": 100, "watch_start_ms": 50}})
        watches = host.updates(WATCH, 3)
        self.assertEqual(len(watches), 3)
        self.assertEqual([w[1] for w in watches], [1, 2, 3])
        self.assertEqual(watches[0][2:7], bytes([0x09, 2, 47, 1, 0x41]))
        host.close()

    def test_requests_are_answered_as_configured(self):
        run, host = self.start({"source": {"answers": {"14": "on 2", "10": "no"},
                                           "watch_start_ms": 10000, "step_ms": 50}})
        poll = host.request(14)
        replies = host.updates(REPLY, 3)
        self.assertEqual([r[2] for r in replies], [1, 1, 3])  # requ_on, requ_on, requ_ok
        self.assertTrue(all(r[0] == poll and r[1] == 14 for r in replies))
        self.assertEqual(replies[-1][7], 5)  # st_setpar
        self.assertEqual(replies[-1][9], 35)  # kvlim
        clear = host.request(10)
        self.assertEqual(host.updates(REPLY)[0][:3], bytes([clear, 10, 2]))
        host.request(8)  # a shot in st_setpar: refused by the source's state
        self.assertEqual(host.updates(REPLY)[0][2], 2)
        requests = run.records("ostra")
        self.assertEqual([r["xrnum"] for r in requests], [14, 10, 8])
        host.close()

    def test_a_prepare_runs_the_source_up_to_charged(self):
        run, host = self.start({"source": {"watch_start_ms": 10000, "step_ms": 30,
                                           "charge_ms": 60, "mdata_ms": 40}})
        host.update(NODE20, 0x1643, bytes([0x06, 0xD6, 0x1B, 0x58]))  # 17500 V, 7 mA
        host.request(5, bytes([0x20, 11, 18, 10, 18, 0]))
        events = []
        deadline = time.monotonic() + 10
        while 18 not in [e[2] for e in events] and time.monotonic() < deadline:
            events += host.updates(REPLY, 1, 1.0)
        self.assertEqual([e[2] for e in events][:7], [3, 21, 21, 15, 12, 16, 18])
        self.assertEqual([e[7] for e in events][1:5], [10, 11, 12, 13])
        self.assertEqual(events[5][6], 29)  # um_dchrge with xe_hv_act in the DAC modes
        self.assertEqual(events[-1][7], 14)
        measured = host.updates(MDATA, 2)
        self.assertTrue(measured)
        self.assertTrue(measured[0][14] & 0x04)  # DAC-: the actual voltage is negative
        host.request(8)
        shot = host.updates(REPLY, 2)
        self.assertEqual([r[2] for r in shot], [3, 17])
        self.assertEqual(len(run.records("shot")), 1)
        host.close()

    def test_a_new_connection_finds_the_source_as_kept(self):
        # With keep_state the source still holds the high voltage of a test whose PC went away;
        # without it every connection starts in st_setpar.
        for keep, state_found in ((True, 14), (False, 5)):
            run, host = self.start({"source": {"watch_start_ms": 10000, "step_ms": 30,
                                               "charge_ms": 60, "keep_state": keep}})
            host.request(5, bytes([0x20, 11, 18, 10, 18, 0]))
            deadline = time.monotonic() + 10
            events = []
            while 18 not in [e[2] for e in events] and time.monotonic() < deadline:
                events += host.updates(REPLY, 1, 1.0)
            self.assertEqual(events[-1][7], 14)
            host.close()
            host = Host(run.port)
            host.start_up_done()
            host.request(14)
            self.assertEqual(host.updates(REPLY, 1)[0][7], state_found)
            if keep:
                host.request(6)
                states = []
                deadline = time.monotonic() + 10
                while 5 not in states and time.monotonic() < deadline:
                    states += [r[7] for r in host.updates(REPLY, 1, 1.0)]
                self.assertEqual(states[-2:], [15, 5])
            host.close()

    def test_layouts_are_checked(self):
        run, host = self.start({"source": {"watch_start_ms": 10000}})
        host.update(NODE18, 0x1641, bytes([0, 14]) + bytes(6))  # transaction 0
        host.update(NODE18, 0x1641, bytes([1, 14, 0, 0, 9]) + bytes(3))  # byte 4 set by a poll
        host.update(NODE20, 0x1643, bytes([0x10, 0, 0, 0]))  # 40960 V above 35 kV
        host.update(NODE18, 0x1602, bytes(5))  # an alive answer of 5 bytes
        deadline = time.monotonic() + 5
        while len(run.records("error")) < 4 and time.monotonic() < deadline:
            time.sleep(0.05)
        errors = [e["error"] for e in run.records("error")]
        self.assertEqual(len(errors), 4, errors)
        host.close()

    def test_control_lines_and_a_bounded_lifetime(self):
        run, host = self.start({"source": {"watch_ms": 50, "watch_start_ms": 10}}, lifetime=3)
        self.assertTrue(host.updates(WATCH, 1))
        run.control("src watch off")
        run.control("src record 2 12 0 0")
        record = host.updates(REPLY, 1)[0]
        self.assertEqual(record[2:5], bytes([6, 2, 12]))
        run.control("src state 17")
        self.assertEqual(host.updates(REPLY, 1)[0][7], 17)
        start = time.monotonic()
        run.process.wait(10)
        self.assertLess(time.monotonic() - start, 5)
        host.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
