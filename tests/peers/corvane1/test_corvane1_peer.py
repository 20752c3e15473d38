#!/usr/bin/env python3
"""Checks the first-generation PD device peer on its own: the answers it gives, its record and
its faults on request.

Run with the build folder as the only argument; CORVANE_SOURCE_DIR names the source tree.
"""

import math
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
                    "tests", "peers", "corvane1", "corvane1_peer.py")


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.buffer = b""
        self.reads = 0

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
                self.reads += 1
                self.buffer += chunk
        data, self.buffer = self.buffer[:count], self.buffer[count:]
        return data

    def frame(self, timeout=5.0):
        """(header, state, ack, payload) of a response, or the header alone of a command frame;
        None when nothing came within the timeout."""
        head = self.read_bytes(2, timeout)
        if len(head) < 2:
            return None
        header = struct.unpack("<H", head)[0]
        if not header & 0x8000:
            length = struct.unpack("<H", self.read_bytes(2))[0]
            return header, None, None, self.read_bytes(length)
        state, ack, length = struct.unpack("<HHH", self.read_bytes(6))
        return header, state, ack, self.read_bytes(length)

    def closed(self, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.sock], [], [], 0.1)
            if ready:
                try:
                    if not self.sock.recv(65536):
                        return True
                except OSError:
                    return True
        return False


def check_answers():
    """Measurement state, log pieces with their empty end, discard and any other command; the
    record holds every frame with its payload; a misshapen request is refused."""
    with tempfile.TemporaryDirectory() as directory:
        peer = PeerRun(PEER, directory, {"measurement_state": 3,
                                         "log_answers": [["616263", "6465", ""]],
                                         "ack_by_command": {"0f06": 2}})
        try:
            client = Client(peer.port)
            client.send(0x0F41)
            check(client.frame() == (0x8F41, 0, 0, b"\x03"), "measurement state answer")
            client.send(0x0F04)
            pieces = [client.frame()[3] for _ in range(3)]
            check(pieces == [b"abc", b"de", b""], "log pieces %r" % pieces)
            client.send(0x0F06)
            check(client.frame() == (0x8F06, 0, 2, b""), "discard answer")
            client.send(0x0F30, b"\x01\x00\x00\x00")
            check(client.frame() == (0x8F30, 0, 0, b""), "other commands answer empty")
            client.send(0x0F41, b"\x00")
            check(client.frame()[2] == 1, "a state request with a payload is refused")
            records = peer.records()
            check([r["hex"] for r in records] == ["0f41", "0f04", "0f06", "0f30", "0f41"],
                  "record %r" % records)
            check(records[3]["payload"] == "01000000", "payload recorded in hexadecimal")
            check("refused" in records[4] and "refused" not in records[0], "refusal recorded")
        finally:
            peer.end()


def check_blocks():
    """Identify, a set stored and read back in its get layout, a set refused for its layout and
    not stored, acknowledge codes by command and index, and the answer faults."""
    with tempfile.TemporaryDirectory() as directory:
        peer = PeerRun(PEER, directory, {"identify": {"descriptor": "X" * 31, "protocol": 3,
                                                      "firmware": 14, "serial": 77},
                                         "ack_by_index": {"0f27:2": 3, "0f27:4": 9},
                                         "short_answer": {"0f48": 7},
                                         "count_beyond": {"0f45": 9}})
        try:
            client = Client(peer.port)
            client.send(0x0100)
            _, _, ack, body = client.frame()
            check(ack == 0 and len(body) == 54, "identify of %d bytes" % len(body))
            product, serial = struct.unpack_from("<QQ", body)
            check(serial == 77 and body[16:48] == b"X" * 31 + b"\0", "identify fields")
            check(body[50] == 14 and body[53] == 3, "firmware at 50, protocol at 53")

            gain = struct.pack("<B3xf", 1, 2.5)
            client.send(0x0F27, gain)
            check(client.frame() == (0x8F27, 0, 0, gain), "set echoed")
            client.send(0x0F47, b"\x01")
            check(client.frame()[3] == gain, "set block read back")
            client.send(0x0F27, struct.pack("<B3xf", 2, 7.0))
            check(client.frame()[2] == 3, "acknowledge by index")
            client.send(0x0F47, b"\x02")
            check(client.frame()[3] == struct.pack("<B3xf", 2, 1.0), "refused set not stored")
            client.send(0x0F27, struct.pack("<B3xf", 4, 6.0))
            check(client.frame()[2] == 9, "acknowledge above 7")
            client.send(0x0F47, b"\x04")
            check(client.frame()[3] == struct.pack("<B3xf", 4, 6.0), "stored despite code 9")

            client.send(0x0F2C, b"\x00" * 7)
            refused = client.frame()
            check(refused[2] == 1 and refused[3] == b"\x00" * 7, "short set refused, echoed")
            client.send(0x0F26, struct.pack("<BBBx", 3, 1, 1))
            check(client.frame()[2] == 1, "gating count without its values refused")
            client.send(0x0F4C, b"")
            check(client.frame()[2] == 1, "get without its index refused")
            client.send(0x0F4C, b"\x08")
            check(client.frame()[2] == 1, "get of a block that does not exist refused")

            client.send(0x0F48, b"\x00")
            check(len(client.frame()[3]) == 7, "short answer")
            client.send(0x0F45, b"\x01")
            body = client.frame()[3]
            check(body[1] == 9 and len(body) == 12, "count beyond the values")
            records = peer.records()
            check([r["hex"] for r in records if "refused" in r] == ["0f2c", "0f26", "0f4c",
                                                                     "0f4c"], "refusals recorded")
        finally:
            peer.end()
    with tempfile.TemporaryDirectory() as directory:
        peer = PeerRun(PEER, directory, {"descriptor_unterminated": True})
        try:
            client = Client(peer.port)
            client.send(0x0100)
            body = client.frame()[3]
            check(len(body) == 54 and 0 not in body[16:48], "descriptor without a zero byte")
        finally:
            peer.end()


def check_faults():
    """Silence after n frames, a command frame slipped in, single-byte writes, a split answer,
    a dropped connection and a new connection after it."""
    with tempfile.TemporaryDirectory() as directory:
        peer = PeerRun(PEER, directory, {"silence_after_frames": 2,
                                         "slip_command_frame_before": [2]})
        try:
            client = Client(peer.port)
            client.send(0x0F41)
            check(client.frame()[0] == 0x8F41, "first frame answered")
            client.send(0x0F41)
            slipped = client.frame()
            check(slipped[0] == 0x0F41 and slipped[2] is None, "command frame slipped in")
            check(client.frame()[0] == 0x8F41, "answer after the slipped frame")
            client.send(0x0F41)
            check(client.frame(timeout=0.5) is None, "silent after two frames")
        finally:
            peer.end()
    with tempfile.TemporaryDirectory() as directory:
        peer = PeerRun(PEER, directory, {"split_bytes": True, "drop_after_frames": 2})
        try:
            client = Client(peer.port)
            client.send(0x0F41)
            check(client.frame() == (0x8F41, 0, 0, b"\x00"), "split answer whole")
            check(client.reads >= 3, "answer came in %d reads" % client.reads)
            client.send(0x0F41)
            check(client.closed(), "dropped after two frames")
            again = Client(peer.port)
            again.send(0x0F41)
            check(again.frame() is not None, "a new connection is served")
        finally:
            peer.end()
    with tempfile.TemporaryDirectory() as directory:
        peer = PeerRun(PEER, directory, {"split_answer": {"0f41": [4, 300]}})
        try:
            client = Client(peer.port)
            client.send(0x0F41)
            half = client.read_bytes(4, timeout=5.0)
            check(len(half) == 4, "first part of the answer")
            check(client.read_bytes(1, timeout=0.1) == b"", "rest held back")
            client.buffer = half + client.buffer
            check(client.frame() == (0x8F41, 0, 0, b"\x00"), "rest of the answer follows")
        finally:
            peer.end()


def check_hold():
    """A held command is recorded but answered only on release."""
    with tempfile.TemporaryDirectory() as directory:
        peer = PeerRun(PEER, directory)
        try:
            peer.control("hold 0f41")
            client = Client(peer.port)
            client.send(0x0F41)
            check(client.frame(timeout=0.5) is None, "held answer not sent")
            check([r["hex"] for r in peer.records()] == ["0f41"], "held frame recorded")
            peer.control("release 0f41")
            check(client.frame() is not None, "answer sent on release")
        finally:
            peer.end()


def state(client):
    client.send(0x0F41)
    return client.frame()[3][0]


def check_measurement():
    """Start, polls through waiting and running to preparing, the trigger stamps, a transfer
    whose packets follow the layouts, periods and pattern, the end packets, the next trigger,
    the end of the measurement and a stop; a refused start changes nothing."""
    with tempfile.TemporaryDirectory() as directory:
        scenario = {"blocks": {"0f42:1": struct.pack("<B7xQqQ", 1, 3 * 4096, -4096, 0).hex(),
                               "0f42:0": struct.pack("<B7xQqQ", 0, 2000000, 0, 0).hex(),
                               "0f40:0": struct.pack("<B3xI", 1, 2).hex()},
                    "measurement": {"pd": {"kind": "ramp", "start": 8190, "step": 1, "flags": 2},
                                    "qtv": {"kind": "constant", "value": -1, "flags": 0x81,
                                            "voltage": {"kind": "ramp", "start": 5}},
                                    "trigger_base_ns": 50000, "trigger_spacing_ns": 10000000}}
        peer = PeerRun(PEER, directory, scenario)
        try:
            client = Client(peer.port)
            check(state(client) == 0, "not initialised before a start")
            client.send(0x0F00)
            check(client.frame() == (0x8F00, 0, 0, b""), "start answer")
            check([state(client) for _ in range(3)] == [2, 3, 4], "waiting, running, preparing")
            client.send(0x0F5C, b"\x01")
            check(client.frame()[3] == struct.pack("<B3xQ", 1, 50000), "PD trigger stamp")
            client.send(0x0F02)
            check(client.frame() == (0x8F02, 0, 0, b""), "transfer answer")
            frames = [client.frame() for _ in range(3 + 1 + 2 + 1)]
            pd = [f for f in frames if f[0] == 0x8F5E]
            qtv = [f for f in frames if f[0] == 0x8F5F]
            check([len(f[3]) for f in pd] == [1032, 1032, 1032, 8], "PD packet lengths")
            stamps = [struct.unpack_from("<Q", f[3])[0] for f in pd]
            check(stamps == [45904, 50000, 54096, 58192], "PD stamps %r" % stamps)
            words = struct.unpack_from("<512H", pd[0][3], 8)
            check(words[0] == (8190 | 0x8000) and words[2] == (0x2000 | 0x8000),
                  "ramp wraps to 14 bits with flag bit 15: %x %x" % (words[0], words[2]))
            check([len(f[3]) for f in qtv] == [1208, 1208, 8], "Q/TV packet lengths")
            w0, w1, w2 = struct.unpack_from("<3I", qtv[0][3], 8)
            check(w0 == 0xFFFFFF81 and w1 == 0xFFFFFF81 and w2 == 5, "Q/TV record words")
            check(state(client) == 2, "second trigger waits")
            check([state(client) for _ in range(2)] == [3, 4], "second trigger recorded")
            client.send(0x0F5C, b"\x00")
            check(client.frame()[3] == struct.pack("<B3xQ", 0, 10050000), "Q/TV trigger stamp")
            client.send(0x0F06)
            client.frame()
            check(state(client) == 5, "terminated after two triggers")
            client.send(0x0F01)
            client.frame()
            check(state(client) == 1, "idle after a stop")
        finally:
            peer.end()
    with tempfile.TemporaryDirectory() as directory:
        peer = PeerRun(PEER, directory, {"measurement_state": 1, "ack_by_command": {"0f00": 3},
                                         "measurement": {"script": [{"poll": 2, "state": 3}]}})
        try:
            client = Client(peer.port)
            client.send(0x0F00)
            check(client.frame()[2] == 3, "refused start")
            check(state(client) == 1, "a refused start leaves the state")
            check(state(client) == 3, "scripted running out of turn")
        finally:
            peer.end()
    with tempfile.TemporaryDirectory() as directory:
        scenario = {"measurement": {"packets": {"pd": 50, "qtv": 0}, "drop_after_packets": 5}}
        peer = PeerRun(PEER, directory, scenario)
        try:
            client = Client(peer.port)
            client.send(0x0F00)
            client.frame()
            client.send(0x0F02)
            client.frame()
            got = [client.frame() for _ in range(5)]
            check(all(f is not None and f[0] == 0x8F5E for f in got), "five packets")
            check(client.closed(), "connection dropped mid-transfer")
        finally:
            peer.end()


def check_stream_scenario():
    """A damped sine as the test voltage, packets of a pulse pattern without their pulse sent
    from one packed copy, and triggers no closer than the trigger interval."""
    amplitude, frequency, decay = 4000000, 50.0, 2.0
    scenario = {"measurement": {
        "triggers": 2, "trigger_interval_ms": 300, "packets": {"pd": 3, "qtv": 2},
        "pd": {"kind": "pulse", "at": 600, "every": 1000, "value": 1000, "base": -3},
        "qtv": {"kind": "constant", "value": 0,
                "voltage": {"kind": "damped_sine", "amplitude": amplitude,
                            "frequency": frequency, "decay": decay}}}}
    with tempfile.TemporaryDirectory() as directory:
        peer = PeerRun(PEER, directory, scenario)
        try:
            client = Client(peer.port)
            client.send(0x0F00)
            client.frame()
            began = time.monotonic()
            check([state(client) for _ in range(3)] == [2, 3, 4], "first trigger at once")
            client.send(0x0F02)
            client.frame()
            frames = [client.frame() for _ in range(3 + 1 + 2 + 1)]
            pd = [struct.unpack_from("<512H", f[3], 8) for f in frames
                  if f[0] == 0x8F5E and len(f[3]) > 8]
            samples = [w & 0x3FFF for packet in pd for w in packet]
            samples = [s - 0x4000 if s & 0x2000 else s for s in samples]
            check([i for i, s in enumerate(samples) if s != -3] == [600], "pulses at 600 only")
            voltage = []
            for f in frames:
                if f[0] == 0x8F5F and len(f[3]) > 8:
                    words = struct.unpack_from("<300I", f[3], 8)
                    voltage += [w & 0xFFFFFF for w in words[2::3]]
            voltage = [v - (1 << 24) if v & 0x800000 else v for v in voltage]
            expected = [round(amplitude * math.exp(-decay * i / 1e5)
                              * math.sin(2 * math.pi * frequency * i / 1e5)) for i in range(200)]
            check(voltage == expected, "damped sine test voltage")
            # The second trigger waits until the interval has passed since the first began.
            running, deadline = None, time.monotonic() + 5.0
            while time.monotonic() < deadline:
                if state(client) == 3:
                    running = time.monotonic()
                    break
            check(running is not None and running - began >= 0.3,
                  "second trigger after the interval")
        finally:
            peer.end()


def check_firmware_write():
    """The write command takes the 4-byte transfer id; progress answers carry the bytes written
    at offset 8; after a successful write the peer can close the link as a restarting device;
    the first writes can be made to drop."""
    with tempfile.TemporaryDirectory() as directory:
        peer = PeerRun(PEER, directory, {"firmware": {"progress": [250], "restart": True,
                                                      "drop_first": 1}})
        try:
            client = Client(peer.port)
            client.send(0x0F03, b"\x01\x02\x03\x04\x05")
            check(client.frame()[2] == 1, "a write with a 5-byte payload is refused")
            client.send(0x0F03, b"\x01\x02\x03\x04")
            progress = client.frame()
            check(len(progress[3]) == 12 and struct.unpack_from("<I", progress[3], 8)[0] == 250,
                  "progress answer %r" % (progress,))
            check(client.closed(), "the first write drops after its progress")
            client = Client(peer.port)
            client.send(0x0F03, b"\x01\x02\x03\x04")
            check(client.frame()[3] != b"", "progress of the second write")
            check(client.frame() == (0x8F03, 0, 0, b""), "end of the write")
            check(client.closed(), "restart after a successful write")
            check("refused" in peer.records()[0], "refusal recorded")
        finally:
            peer.end()


def main():
    check_answers()
    check_firmware_write()
    check_measurement()
    check_stream_scenario()
    check_blocks()
    check_faults()
    check_hold()
    print("corvane1 peer: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
