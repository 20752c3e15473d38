#!/usr/bin/env python3
"""Script test of the LON interface peer: it speaks both framings as the protocol lays them out,
answers management commands with the request's tag, records what it receives and leaves
connection attempts pending in its backlog mode."""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lon_interface_peer.py")


class PeerRun:
    def __init__(self, framing="rni", scenario=None):
        self.dir = tempfile.TemporaryDirectory()
        self.record = os.path.join(self.dir.name, "record.jsonl")
        args = [sys.executable, PEER, "--framing", framing, "--lifetime", "20",
                "--record", self.record, "--keepalive-ms", "0"]
        if scenario is not None:
            path = os.path.join(self.dir.name, "scenario.json")
            with open(path, "w", encoding="utf-8") as out:
                json.dump(scenario, out)
            args += ["--scenario", path]
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        self.port = int(self.process.stdout.readline())

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        sock.settimeout(5)
        return sock

    def records(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record, encoding="utf-8") as source:
            return [json.loads(line) for line in source if line.strip()]

    def close(self):
        self.process.kill()
        self.process.wait(5)
        self.process.stdout.close()
        self.process.stdin.close()
        self.dir.cleanup()


def read_exact(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def read_rni(sock):
    """The next type-0x0010 payload; keep-alives are skipped (at most 20)."""
    for _ in range(20):
        header = read_exact(sock, 4)
        length = int.from_bytes(header[2:4], "little")
        payload = read_exact(sock, length)
        if int.from_bytes(header[0:2], "little") == 0x10:
            return payload
    raise AssertionError("no message")


def request(cmd, tag, address, data, service=3):
    body = bytes([(service << 5) | tag, 0x08, len(data)]) + bytes(address) + bytes(data)
    return bytes([cmd, len(body)]) + body


def rni(buf):
    return b"\x10\x00" + len(buf).to_bytes(2, "little") + buf


def slta(buf, seq, good=True):
    body = buf[2:]
    n = len(body) + 1
    checksum = (-(buf[0] + sum(body))) & 0xFF
    if not good:
        checksum ^= 1
    return bytes([1, seq, n, (~n) & 0xFF, buf[0]]) + body + bytes([checksum])


LOCAL = bytes([2]) + bytes(10)


class LonInterfacePeerTest(unittest.TestCase):
    def setUp(self):
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.close()

    def start(self, *args, **kwargs):
        run = PeerRun(*args, **kwargs)
        self.runs.append(run)
        return run

    def test_rni_reset_echo_and_local_query_status(self):
        run = self.start("rni", {"interface": {"state": 4, "neuron_id": "112233445566"}})
        sock = run.connect()
        sock.sendall(rni(b"\x50\x00"))
        self.assertEqual(read_rni(sock), b"\x50\x00")
        sock.sendall(rni(request(0x22, 9, LOCAL, b"\x51")))
        response = read_rni(sock)
        self.assertEqual(response[0], 0x16)
        self.assertEqual(response[2] & 0x0F, 9)          # the request's tag
        self.assertEqual((response[3] >> 4) & 3, 0)      # a response
        self.assertEqual(response[16], 0x31)             # success code of Query Status
        self.assertEqual(response[16 + 12], 4)           # state in byte 12
        completion = read_rni(sock)
        self.assertEqual((completion[3] >> 4) & 3, 1)
        sock.sendall(rni(request(0x22, 8, LOCAL, b"\x6d\x01\x00\x00\x06")))
        memory = read_rni(sock)
        self.assertEqual(memory[17:23], bytes.fromhex("112233445566"))
        sock.close()
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and len(run.records()) < 4:
            time.sleep(0.05)
        messages = [r for r in run.records() if r["kind"] == "message"]
        self.assertEqual([m["cmd"] for m in messages], [0x50, 0x22, 0x22])
        self.assertEqual(messages[1]["code"], 0x51)
        self.assertFalse([r for r in run.records() if r["kind"] == "error"])

    def test_node_answers_query_id_until_cleared(self):
        nodes = [{"neuron_id": "0a0b0c0d0e0f", "program_id": "ABCDEFGH", "subnet": 1, "node": 7}]
        run = self.start("rni", {"nodes": nodes})
        sock = run.connect()
        broadcast = bytes([3, 0, 0x43, 0x07, 0]) + bytes(6)
        sock.sendall(rni(request(0x12, 15, broadcast, b"\x61\x01")))
        answer = read_rni(sock)
        self.assertEqual(answer[16], 0x21)
        self.assertEqual(answer[17:23], bytes.fromhex("0a0b0c0d0e0f"))
        self.assertEqual(answer[23:31], b"ABCDEFGH")
        self.assertEqual((read_rni(sock)[3] >> 4) & 3, 1)
        by_nid = bytes([2, 0, 0x43, 0x07, 0]) + bytes.fromhex("0a0b0c0d0e0f")
        sock.sendall(rni(request(0x12, 14, by_nid, b"\x62\x00")))
        self.assertEqual(read_rni(sock)[16], 0x22)
        self.assertEqual((read_rni(sock)[3] >> 4) & 3, 1)
        sock.sendall(rni(request(0x12, 13, broadcast, b"\x61\x01")))
        failure = read_rni(sock)
        self.assertEqual(failure[2] & 0x0F, 13)
        self.assertEqual((failure[3] >> 4) & 3, 2)  # nobody answers any more
        sock.close()

    def test_faulty_node_answers_updates_but_keeps_its_configuration(self):
        nodes = [{"neuron_id": "0a0b0c0d0e0f", "subnet": 1, "node": 7, "nv_count": 1,
                  "nv_config": ["51010f"], "state": 6, "fixed_tables": True,
                  "fixed_state": True, "ignore_domain_update": True}]
        run = self.start("rni", {"nodes": nodes})
        sock = run.connect()
        by_nid = bytes([2, 0, 0x43, 0x07, 0]) + bytes.fromhex("0a0b0c0d0e0f")
        updates = [b"\x6b\x00\x51\x01\x00", b"\x66\x00\x01\x12\x43\x97\x08",
                   b"\x6c\x03\x04", b"\x63" + bytes(7) + b"\x08\x92" + bytes(7)]
        queries = [(b"\x68\x00", bytes.fromhex("51010f")), (b"\x67\x00", bytes(5)),
                   (b"\x51", None), (b"\x6a\x00", bytes(6) + b"\x01\x87\x00")]
        for tag, (update, (query, expected)) in enumerate(zip(updates, queries)):
            sock.sendall(rni(request(0x12, tag, by_nid, update)))
            self.assertEqual(read_rni(sock)[16], 0x20 | (update[0] & 0x1F))  # success
            read_rni(sock)
            sock.sendall(rni(request(0x12, tag, by_nid, query)))
            answer = read_rni(sock)
            read_rni(sock)
            if expected is None:
                self.assertEqual(answer[16 + 12], 6)  # the state stays
            else:
                self.assertEqual(answer[17:17 + len(expected)], expected)
        sock.close()

    def test_slta_checksum_acknowledgement_and_retransmission(self):
        run = self.start("slta")
        sock = run.connect()
        buf = request(0x22, 3, LOCAL, b"\x51")
        sock.sendall(slta(buf, 0, good=False))
        self.assertEqual(read_exact(sock, 1), b"\x15")
        sock.sendall(slta(buf, 1))
        self.assertEqual(read_exact(sock, 1), b"\x06")
        header = read_exact(sock, 4)
        self.assertEqual(header[0], 1)
        self.assertEqual(header[3], (~header[2]) & 0xFF)
        rest = read_exact(sock, header[2] + 1)
        self.assertEqual(sum(rest) & 0xFF, 0)
        self.assertEqual(rest[0], 0x16)
        # A NAK brings the last frame again under the next sequence number.
        completion_header = read_exact(sock, 4)
        completion = read_exact(sock, completion_header[2] + 1)
        sock.sendall(b"\x15")
        again = read_exact(sock, 4 + len(completion))
        self.assertEqual(again[1], (completion_header[1] + 1) & 0xFF)
        self.assertEqual(again[4:], completion)
        sock.close()

    def test_spaced_responses_and_address_layout(self):
        nodes = [{"neuron_id": "0a0b0c0d0e01", "subnet": 1, "node": 7},
                 {"neuron_id": "0a0b0c0d0e02", "subnet": 1, "node": 8}]
        run = self.start("rni", {"nodes": nodes, "faults": {"response_spacing_ms": 300}})
        sock = run.connect()
        broadcast = bytes([3, 0, 0x43, 0x07, 0]) + bytes(6)
        asked = time.monotonic()
        sock.sendall(rni(request(0x12, 15, broadcast, b"\x61\x01")))
        arrivals = []
        for _ in range(3):
            arrivals.append((read_rni(sock), time.monotonic()))
        self.assertEqual([(a[3] >> 4) & 3 for a, _ in arrivals], [0, 0, 1])
        self.assertEqual({a[22] for a, _ in arrivals[:2]}, {1, 2})  # both nodes answer
        # The peer sent them a spacing apart. Gaps between arrivals would also measure how late
        # this process read each one on a busy machine; the time since the request cannot be
        # shortened by that.
        sent = [r["t"] for r in run.records() if r["kind"] == "spaced-sent"]
        self.assertEqual(len(sent), 3, sent)
        for earlier, later in zip(sent, sent[1:]):
            self.assertGreaterEqual(later - earlier, 0.3 - 0.001, sent)
        self.assertGreaterEqual(arrivals[1][1] - asked, 0.3)
        self.assertGreaterEqual(arrivals[2][1] - asked, 0.6)
        # A message whose address lacks the fixed timer bytes is named as a layout error.
        sock.sendall(rni(request(0x12, 14, bytes([3]) + bytes(10), b"\x61\x01")))
        read_rni(sock)
        sock.sendall(rni(request(0x22, 13, bytes([2, 0, 0x43]) + bytes(8), b"\x51")))
        read_rni(sock)
        errors = [r["error"] for r in run.records() if r["kind"] == "error"]
        self.assertEqual(len(errors), 2, errors)
        self.assertIn("timers", errors[0])
        self.assertIn("interface itself", errors[1])
        sock.close()

    def test_backlog_leaves_attempts_pending(self):
        run = self.start("rni", {"faults": {"backlog": True}})
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.settimeout(1.5)
        with self.assertRaises(socket.timeout):
            sock.connect(("127.0.0.1", run.port))
        sock.close()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
