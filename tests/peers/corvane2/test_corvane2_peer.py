#!/usr/bin/env python3
"""Checks the PD device peer on its own: the layouts it answers with and its fault injection.

Run with the build folder as the only argument; CORVANE_SOURCE_DIR names the source tree.
"""

import json
import os
import select
import socket
import struct
import subprocess
import sys
import tempfile
import time

PEER = os.path.join(os.environ.get("CORVANE_SOURCE_DIR", os.path.dirname(__file__) + "/../../.."),
                    "tests", "peers", "corvane2", "corvane2_peer.py")


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.buffer = b""

    def send(self, command, payload=b""):
        self.sock.sendall(struct.pack("<HH", command, len(payload)) + payload)

    def read_bytes(self, count, timeout=5.0):
        deadline = time.monotonic() + timeout
        while len(self.buffer) < count and time.monotonic() < deadline:
            ready, _, _ = select.select([self.sock], [], [], 0.1)
            if ready:
                chunk = self.sock.recv(65536)
                if not chunk:
                    break
                self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def response(self):
        head = self.read_bytes(8)
        assert len(head) == 8, "no answer"
        header, state, ack, length = struct.unpack("<HHHH", head)
        return header, state, ack, self.read_bytes(length)


def run_peer(scenario, directory):
    path = os.path.join(directory, "scenario.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(scenario, f)
    record = os.path.join(directory, "record.jsonl")
    process = subprocess.Popen([sys.executable, PEER, "--lifetime", "20", "--scenario", path,
                                "--record", record], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    port = int(process.stdout.readline())
    return process, port, record


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def waiting_kinds(client):
    client.send(0x0F41)
    _, _, _, payload = client.response()
    return payload[0], {c & 0x0F for c in payload[2:] if c & 0x40}


def check_block_rate():
    """Blocks of one kind come no faster than the scripted interval."""
    with tempfile.TemporaryDirectory() as directory:
        scenario = {"measurement": {"blocks": {"1": {"repeat": 3}}, "interval_ms": 400}}
        process, port, _ = run_peer(scenario, directory)
        try:
            client = Client(port)
            client.send(0x0F00)
            client.response()
            state, waiting = waiting_kinds(client)
            check(state == 2 and not waiting, "starting is read once, before any block")
            state, waiting = waiting_kinds(client)
            check(state == 3 and waiting == {1}, "first block waits once running")
            client.send(0x0F06, b"\x01")
            client.response()
            began = time.monotonic()
            while time.monotonic() - began < 2.0:
                state, waiting = waiting_kinds(client)
                if waiting:
                    break
                time.sleep(0.02)
            waited = time.monotonic() - began
            check(waiting == {1} and 0.3 <= waited < 1.5, "next block after the interval: %.2f s"
                  % waited)
            client.send(0x0F01)
            client.response()
            states = [waiting_kinds(client)[0] for _ in range(3)]
            check(states == [8, 9, 9], "stopping is read once, then stopped: %s" % states)
        except AssertionError as error:
            print("FAIL:", error)
            return 1
        finally:
            process.kill()
            process.wait(10)
    return 0


def control(process, line):
    process.stdin.write(line + "\n")
    process.stdin.flush()
    answer = process.stdout.readline().strip()
    check(answer == "ok " + line, "control answer %r" % answer)


def check_strict_layouts_and_holds():
    """Malformed set payloads are refused and recorded; held answers wait for their release."""
    with tempfile.TemporaryDirectory() as directory:
        process, port, record = run_peer({}, directory)
        try:
            client = Client(port)
            cases = [
                (0x0F27, bytes([3]) + struct.pack("<f", 2.0), 1),           # reserved bytes lost
                (0x0F27, bytes([3, 0, 0, 0]) + struct.pack("<f", 2.0), 0),
                (0x0F27, bytes([9, 0, 0, 0]) + struct.pack("<f", 2.0), 1),  # no gain 9
                (0x0F24, struct.pack("<BB2xIfI", 0, 2, 1, 0.5, 100) + struct.pack("<I", 7), 1),
                (0x0F26, bytes([0, 1, 0, 0]) + struct.pack("<fI", 0.5, 0), 1),  # level on source 0
                (0x0F26, bytes([3, 1, 0, 0]) + struct.pack("<fI", 0.5, 20), 0),
                (0x0F2B, bytes([1, 2]), 1),
                (0x0F2A, bytes([0, 1, 2]), 1),
                (0x0F63, bytes([3, 1, 2]), 1),                                 # read-only entry
                (0x0F47, b"", 1),                                              # get without index
            ]
            for command, payload, want in cases:
                client.send(command, payload)
                header, _, ack, echoed = client.response()
                check(ack == want, "%04x %s: ack %d" % (command, payload.hex(), ack))
                if command != 0x0F47:
                    check(echoed == payload, "%04x: the payload is echoed" % command)
            client.send(0x0F47, b"\x03")
            _, _, _, payload = client.response()
            check(struct.unpack_from("<f", payload, 4)[0] == 2.0, "only the good gain was stored")
            with open(record, encoding="utf-8") as f:
                lines = [json.loads(line) for line in f]
            refused = [bool(line.get("refused")) for line in lines[:len(cases)]]
            check(refused == [want != 0 for _, _, want in cases], "refusals recorded %s" % refused)

            control(process, "hold 0f46")
            client.send(0x0F46, b"\x03")
            client.send(0x0F41)
            header, _, _, _ = client.response()
            check(header == 0x8F41, "the later command is answered first: %04x" % header)
            control(process, "release 0f46")
            header, _, _, payload = client.response()
            check(header == 0x8F46 and payload[0] == 3, "the held answer follows its release")
        except AssertionError as error:
            print("FAIL:", error)
            return 1
        finally:
            process.kill()
            process.wait(10)
    return 0


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as directory:
        scenario = {
            "identify": {"protocol": 3, "descriptor": "X" * 40},
            "ack_by_index": {"0f26:3": 4},
            "trigger_count": 9,
            "data_packets": [{"source": 1, "gain": [1536, 0], "trigger": 5, "packet": 6,
                              "samples": [-2147483647, 1]}, {"source": 3}],
            "slip_command_frame_before": [7],
        }
        process, port, record = run_peer(scenario, directory)
        try:
            client = Client(port)
            client.send(0x0100)
            header, _, ack, payload = client.response()
            check(header == 0x8100 and ack == 0 and len(payload) == 54, "identify layout")
            check(payload[16:48] == b"X" * 32 and payload[53] == 3, "identify fields")

            client.send(0x0F26, bytes([3, 1, 0, 0]) + struct.pack("<fI", 0.5, 20))
            _, _, ack, payload = client.response()
            check(ack == 4 and payload[0] == 3, "refused set echoes the block")
            client.send(0x0F46, b"\x03")
            _, _, _, payload = client.response()
            check(payload[1] == 0, "a refused set is not stored")

            client.send(0x0F44, b"\x00")
            _, _, _, payload = client.response()
            check(payload[1] == 9 and len(payload) == 24, "trigger count beyond the payload")

            client.send(0x0F5B, b"\x01")
            _, _, _, payload = client.response()
            source, layout, g0, _, trigger, packet = struct.unpack_from("<BB2xhhQQ", payload)
            check((source, g0, trigger, packet) == (1, 1536, 5, 6), "data packet header")
            check(struct.unpack_from("<2i", payload, 24) == (-2147483647, 1), "32-bit samples")
            client.send(0x0F5B, b"\x01")
            _, _, _, payload = client.response()
            check(len(payload) == 24 and payload[0] == 3, "packet without samples ends the block")

            client.send(0x0F41)
            raw = client.read_bytes(5)
            check(raw == struct.pack("<HH", 0x0F41, 1) + b"\x00", "slipped command frame")
            header, _, _, payload = client.response()
            check(header == 0x8F41 and payload[1] == len(payload) - 2, "measurement state")

            with open(record, encoding="utf-8") as f:
                lines = [json.loads(line) for line in f]
            check([line["hex"] for line in lines][:3] == ["0100", "0f26", "0f46"], "record order")
            check(lines[1]["payload"].startswith("03010000"), "record payload")
        except AssertionError as error:
            print("FAIL:", error)
            failures += 1
        finally:
            process.kill()
            process.wait(10)
    failures += check_block_rate()
    failures += check_strict_layouts_and_holds()
    print("ok" if failures == 0 else "failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
