#!/usr/bin/env python3
"""Checks the test-van peer's listening mode on its own, with a client written here: the
framed registration and JSON frames, the plain link, its record, its refusals, a reconnect, a
test course, scripted expectations and its lifetime.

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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peerrun import PeerRun, check  # noqa: E402

PEER = os.path.join(os.environ.get("CORVANE_SOURCE_DIR", os.path.dirname(__file__) + "/../.."),
                    "tests", "peers", "vanpeer.py")


def frame(cmd, frame_id, frame_type, data=b""):
    block = struct.pack(">BIBH", cmd, frame_id, frame_type, len(data)) + data
    return b"#" + block.hex().encode() + b"\n"


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.buffer = b""

    def fill(self, deadline):
        ready, _, _ = select.select([self.sock], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            return False
        chunk = self.sock.recv(65536)
        if not chunk:
            raise ConnectionResetError("closed by the peer")
        self.buffer += chunk
        return True

    def frame(self, timeout=5.0):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            if not self.fill(deadline):
                return None
        line, self.buffer = self.buffer.split(b"\n", 1)
        check(line.startswith(b"#"), "frame without '#': %r" % line[:20])
        block = bytes.fromhex(line[1:].decode())
        cmd, frame_id, frame_type, length = struct.unpack(">BIBH", block[:8])
        check(len(block) - 8 == length, "length field does not match the data")
        return cmd, frame_id, frame_type, block[8:]

    def documents(self, count, timeout=5.0):
        """The next JSON documents of the plain link, cut out by bracket depth here."""
        deadline = time.monotonic() + timeout
        docs = []
        decoder = json.JSONDecoder()
        while len(docs) < count:
            text = self.buffer.decode()
            try:
                doc, end = decoder.raw_decode(text)
                docs.append(doc)
                self.buffer = text[end:].encode()
                continue
            except ValueError:
                pass
            if not self.fill(deadline):
                break
        return docs

    def send(self, data):
        self.sock.sendall(data)

    def close(self):
        self.sock.close()


def framed_document(client, timeout=5.0):
    """The next JSON request frame of the van, answered as the program does; its document."""
    got = client.frame(timeout)
    check(got is not None, "no frame from the van")
    cmd, frame_id, frame_type, data = got
    check(cmd == 16 and frame_type == 0 and frame_id > 0, "not a JSON request: %r" % (got,))
    client.send(frame(16, frame_id, 1))
    return json.loads(data)


def test_framed_registration_and_documents(directory):
    peer = PeerRun(PEER, directory, {"serial": "VR-7"}, lifetime=30)
    client = Client(peer.port)
    client.send(frame(1, 0, 0))
    check(client.frame() == (1, 0, 1, b""), "start-up not answered positively")
    client.send(frame(16, 0, 0, b'{"get DeviceInfo":null}'))
    check(client.frame() == (16, 0, 1, b""), "JSON request not answered positively")
    info = framed_document(client)
    check(info["DeviceInfo"]["SerialNumber"] == "VR-7", "serial number %r" % info)
    modes = [framed_document(client) for _ in range(8)]
    check(all("ModeInfo" in m for m in modes), "a ModeInfo per offered mode")
    check(modes[0]["ModeInfo"]["Voltage"] == {"Min": 1000, "Max": 36000, "Stepsize": 1},
          "mode limits %r" % modes[0])
    # A message name outside the vocabulary, a key the command does not have, a mode text in
    # other letter case: each refused and recorded.
    for bad in (b'{"get Foo":null}', b'{"set Voltage":{"Value":1,"Ramp":2}}',
                b'{"set Mode":{"HvDevice":"Wavora","Mode":"sinus"}}', b'{"do HvOff":{}}'):
        client.send(frame(16, 0, 0, bad))
        check(client.frame() == (16, 0, 1, b""), "JSON request not answered")
    client.send(frame(16, 0, 0, b'{"get DeviceState":null}'))
    check(client.frame()[2] == 1, "answer")
    state = framed_document(client)
    check(state["DeviceState"]["State"] == "ReadyForStart", "state %r" % state)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        records = peer.records()
        if any(r.get("doc") == {"get DeviceState": None} for r in records):
            break
        time.sleep(0.05)
    refused = [r for r in records if "refused" in r]
    check(len(refused) == 4, "four refusals, got %r" % refused)
    frames = [r["frame"] for r in records if "frame" in r]
    check(frames[0] == {"cmd": 1, "id": 0, "type": 0, "data": ""}, "first frame %r" % frames[0])
    docs = [r["doc"] for r in records if "doc" in r and "refused" not in r]
    check(docs == [{"get DeviceInfo": None}, {"get DeviceState": None}], "documents %r" % docs)
    times = [r["t"] for r in records]
    check(times == sorted(times), "time stamps in order")
    client.close()
    peer.end()


def test_refused_start_up_and_reconnect(directory):
    peer = PeerRun(PEER, directory, {"handshake": "refuse:6"}, lifetime=30)
    client = Client(peer.port)
    client.send(frame(1, 0, 0))
    check(client.frame() == (1, 0, 6, b""), "start-up not refused with type 6")
    client.send(frame(16, 0, 0, b'{"get DeviceInfo":null}'))
    check(client.frame(timeout=0.5) is None, "a JSON frame answered before the start-up")
    client.close()
    second = Client(peer.port)
    second.send(frame(1, 0, 0))
    check(second.frame() is not None, "second connection not served")
    second.close()
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        accepted = [r for r in peer.records() if r.get("event") == "accepted"]
        if len(accepted) == 2:
            break
        time.sleep(0.05)
    check(len(accepted) == 2, "two connections accepted")
    peer.end()


def test_standard_requests(directory):
    peer = PeerRun(PEER, directory, {"standard": {"4": {"type": 7}, "6": {"hex": "00000102"},
                                                  "5": {"failure": 1}}}, lifetime=30)
    client = Client(peer.port)
    client.send(frame(1, 0, 0))
    client.frame()
    client.send(frame(4, 1, 0) + frame(5, 2, 0, b"\x0c") + frame(6, 3, 0, b"\x0c"))
    check(client.frame() == (4, 1, 7, b""), "module name refused with type 7")
    check(client.frame() == (5, 2, 1, b"\x0c\x01"), "name with a failure byte")
    check(client.frame() == (6, 3, 1, b"\x0c\x00\x00\x00\x01\x02"), "version 258")
    client.close()
    peer.end()


def test_plain_test_course(directory):
    peer = PeerRun(PEER, directory, {"transport": "raw", "step_ms": 20, "measuring_ms": 30,
                                     "discharge_ms": 30}, lifetime=30)
    client = Client(peer.port)
    client.send(b'{"do Start":{"HvDevice":"Wavora","Mode":"Sinus","Phase":0,'
                b'"Voltage":{"Max":36000,"Value":20000}}}')
    states = []
    measured = None
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and measured is None:
        for doc in client.documents(1, 1.0):
            if "DeviceState" in doc:
                states.append(doc["DeviceState"]["State"])
            elif "Measuring" in doc:
                measured = doc["Measuring"]
    check(states == ["Configure", "ReadyForHvOn", "PreparingMode", "ModeActive"],
          "walk %r" % states)
    check(measured["Voltage"] == 20000 and "Time" not in measured, "measuring %r" % measured)
    client.send(b'{"do HvOff":null}')
    end = []
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and "ReadyForStart" not in end:
        for doc in client.documents(1, 1.0):
            if "DeviceState" in doc:
                end.append(doc["DeviceState"]["State"])
    check(end == ["Discharging", "ReadyForStart"], "discharge %r" % end)
    client.close()
    peer.end()


def test_test_without_its_client(directory):
    # By default a van switches its test off when the client goes; one that holds it is found
    # in it again by the next client.
    for scenario, found in (({}, "ReadyForStart"), ({"hv_without_client": True}, "ModeActive")):
        peer = PeerRun(PEER, directory, dict({"transport": "raw", "step_ms": 20,
                                              "measuring_ms": 0}, **scenario), lifetime=30)
        client = Client(peer.port)
        client.send(b'{"do Start":{"HvDevice":"Wavora","Mode":"Sinus","Phase":0,'
                    b'"Voltage":{"Max":36000,"Value":20000}}}')
        states = []
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and "ModeActive" not in states:
            for doc in client.documents(1, 1.0):
                if "DeviceState" in doc:
                    states.append(doc["DeviceState"]["State"])
        check("ModeActive" in states, "walk %r" % states)
        client.close()
        # Taken into the listening queue at once; the van serves it once the first has gone.
        again = Client(peer.port)
        again.send(b'{"get DeviceState":null}')
        docs = again.documents(1)
        check(docs and docs[0]["DeviceState"]["State"] == found,
              "%r: found %r" % (scenario, docs))
        again.close()
        peer.end()


def test_split_and_joined_documents(directory):
    peer = PeerRun(PEER, directory, {"transport": "raw"}, lifetime=30)
    client = Client(peer.port)
    time.sleep(0.2)
    peer.control('sendsplit 7 {"DeviceState":{"HvDevice":"Ostra","Mode":"DAC+","State":"Connected"}}')
    peer.control('sendmany [{"Measuring":{"Voltage":1}},{"Measuring":{"Voltage":2}}]')
    docs = client.documents(3)
    check(len(docs) == 3 and docs[1]["Measuring"]["Voltage"] == 1, "documents %r" % docs)
    client.close()
    peer.end()


def test_expectation_and_lifetime(directory):
    scenario = {"transport": "raw",
                "steps": [{"expect": "do Start", "timeout_ms": 300}]}
    path = os.path.join(directory, "scenario.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(scenario, f)
    started = time.monotonic()
    process = subprocess.Popen([sys.executable, PEER, "--lifetime", "2", "--record",
                                os.path.join(directory, "record.jsonl"), "--scenario", path],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = int(process.stdout.readline())
    client = Client(port)
    client.send(b'{"get DeviceState":null}')
    code = process.wait(10)
    check(time.monotonic() - started < 8, "peer outlived its lifetime")
    check(code == 1, "a failed expectation exits with 1, got %r" % code)
    client.close()


def main():
    tests = [test_framed_registration_and_documents, test_refused_start_up_and_reconnect,
             test_standard_requests, test_plain_test_course, test_test_without_its_client,
             test_split_and_joined_documents,
             test_expectation_and_lifetime]
    failures = 0
    for test in tests:
        with tempfile.TemporaryDirectory() as directory:
            try:
                test(directory)
                print("PASS", test.__name__)
            except Exception as error:  # noqa: BLE001 - every failure is reported by name
                failures += 1
                print("FAIL", test.__name__, error)
    print("%d passed, %d failed" % (len(tests) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
