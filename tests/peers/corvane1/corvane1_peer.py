#!/usr/bin/env python3
"""Device peer for the first-generation PD device protocol, for tests only.

Written from the protocol description alone; the connection handling, the control lines and
the fault keys are the second-generation peer's (same frames), the answers are this device's.
It listens on 127.0.0.1 on a port it chooses,
prints that port as its first line, serves one connection at a time (a new one after a drop)
and ends by itself after its lifetime.

Frames (little-endian): header u16 (bits 0-7 command, 8-14 group, 15 response flag), for
responses two u16 codes (state code, then acknowledge code), then length u16 and the payload.
The peer receives command frames (flag 0) and answers each with a response frame (flag 1) of
the same command id, group * 256 + command.

What it answers:
  0x0F41  measurement state: one byte, the scenario's "measurement_state" (default 0)
  0x0F04  device log: the pieces of "log_answers", each its own answer, then an empty answer
          (the file-transfer module of the second-generation peer serves it, and 0x0F60,
          0x0F61, 0x0F80 and 0x0F03 the same way)
  0x0F06  discard: an empty answer, acknowledge "ack_by_command" or 0
  others  an empty answer with acknowledge 0 (or "ack_by_command")

Usage:
  corvane1_peer.py [--lifetime S] [--record FILE] [--scenario FILE] [--silent]

Every received frame is appended to the record file as one JSON line:
  {"n": ordinal, "cmd": id, "hex": "0f41", "payload": "hex bytes", "t": seconds since start}
A frame whose request layout is wrong for its command (an empty-payload request that carries
bytes) also gets "refused": the reason, and is answered with acknowledge 1 and no payload.

Scenario (JSON object; every key optional):
  measurement_state: int            state byte of the 0x0F41 answer
  ack_by_command: {"0f06": int}     acknowledge code of a command's answers
  state_code: int                   state code of every answer
  log_answers: [["hex", ...], ...]  see the second-generation peer's filetransfer.py
  silence_after_frames: n           answer only the first n frames of a connection
  silence_after_s: s                answer nothing from s seconds after the connection opened
  split_bytes: true                 every answer is sent one byte per write, 2 ms apart
  split_answer: {"0f41": [k, ms]}   the first k bytes of the answer, then after ms the rest
  slip_command_frame_before: [k]    before the answer to the k-th frame (1-based, per
                                    connection) send a frame without the response bit
  delay_ms: int, delay_by_command: {"0f41": ms}    delay before answering
  drop_after_frames: n              close the connection after receiving n frames
  hold: ["0f41", ...]               answers held from the start (below)

Control lines on standard input, each answered on standard output with "ok <line>":
  hold <cmd>       frames of this command are recorded as they arrive but not answered
  release <cmd>    answers every held frame of this command in arrival order, then answers
                   at once again; "release all" does so for every held command
"""

import argparse
import json
import os
import select
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corvane2"))
import corvane2_peer  # noqa: E402  (written from the same frame description)
import filetransfer  # noqa: E402
from measurementflow import DROP  # noqa: E402

HOST = "127.0.0.1"
MAX_CONNECTIONS = 1000
MAX_PAUSE_MS = 10000

MEAS_STATE = 0x0F41
DISCARD = 0x0F06
# Requests that carry no payload: the identify command, the measurement-state and muxer gets,
# the measurement commands, the log read and the discard.
EMPTY_REQUESTS = {0x0100, 0x0F40, 0x0F41, 0x0F4A, 0x0F00, 0x0F01, 0x0F02, 0x0F04, 0x0F06}
REFUSED_ACK = 1


def response(command, ack, payload, state=0):
    header = 0x8000 | (((command >> 8) & 0x7F) << 8) | (command & 0xFF)
    return struct.pack("<HHHH", header, state, ack, len(payload)) + payload


def layout_error(command, payload):
    if command in EMPTY_REQUESTS and payload:
        return "request of %d bytes, not empty" % len(payload)
    return None


class Peer(corvane2_peer.Peer):
    """The second-generation peer's connection handling, control lines and fault keys, with the
    first generation's answers and request checks."""

    # The file-transfer module and the slipped frames send through this.
    @staticmethod
    def response(command, ack, payload, state=0, group=None):
        return response(command, ack, payload, state)

    def log_frame(self, command, payload):
        self.ordinal += 1
        if not self.record:
            return
        line = {"n": self.ordinal, "cmd": command, "hex": "%04x" % command,
                "payload": payload.hex(), "t": round(time.monotonic() - self.started, 4)}
        error = layout_error(command, payload)
        if error:
            line["refused"] = error
        self.record.write(json.dumps(line) + "\n")
        self.record.flush()

    def answer(self, command, payload):
        """The (ackCode, payload) of the answer to one command."""
        if layout_error(command, payload):
            return REFUSED_ACK, b""
        ack = self.sc.get("ack_by_command", {}).get("%04x" % command, 0)
        if command == MEAS_STATE:
            return ack, bytes([self.sc.get("measurement_state", 0) & 0xFF])
        return ack, b""

    def send(self, conn, command, data):
        split = self.sc.get("split_answer", {}).get("%04x" % command)
        if self.sc.get("split_bytes"):
            for i in range(len(data)):
                conn.sendall(data[i:i + 1])
                time.sleep(0.002)
        elif split is not None:
            cut = max(0, min(int(split[0]), len(data)))
            conn.sendall(data[:cut])
            time.sleep(min(int(split[1]), MAX_PAUSE_MS) / 1000.0)
            conn.sendall(data[cut:])
        else:
            conn.sendall(data)

    def handle(self, conn, command, payload, count):
        """Answers one command frame; DROP when the connection is to be closed."""
        sc = self.sc
        delay = sc.get("delay_by_command", {}).get("%04x" % command, sc.get("delay_ms", 0))
        if delay:
            time.sleep(min(delay, MAX_PAUSE_MS) / 1000.0)
        try:
            if count in sc.get("slip_command_frame_before", []):
                conn.sendall(struct.pack("<HH", 0x0F41, 1) + b"\x00")
            if not layout_error(command, payload):
                served = filetransfer.serve_frame(self, conn, command, payload)
                if served is filetransfer.DROP:
                    return DROP
                if served:
                    return None
            ack, body = self.answer(command, payload)
            self.send(conn, command, response(command, ack, body, sc.get("state_code", 0)))
        except OSError:
            return DROP
        return None


def main():
    parser = argparse.ArgumentParser(description="first-generation PD device peer (127.0.0.1)")
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--record", default=None)
    parser.add_argument("--scenario", default=None)
    parser.add_argument("--silent", action="store_true", help="answer nothing")
    args = parser.parse_args()

    scenario = {}
    if args.scenario:
        with open(args.scenario, encoding="utf-8") as f:
            scenario = json.load(f)
    if args.silent:
        scenario["silence_after_frames"] = 0

    lifetime = max(0.1, min(args.lifetime, 600.0))
    deadline = time.monotonic() + lifetime
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((HOST, 0))
    server.listen(1)
    print(server.getsockname()[1], flush=True)

    peer = Peer(scenario, args.record)
    connections = 0
    while time.monotonic() < deadline and connections < MAX_CONNECTIONS:
        ready, _, _ = select.select(peer.watched(server), [], [], 0.1)
        if sys.stdin in ready:
            peer.read_control(None)
        if server not in ready:
            continue
        conn, _ = server.accept()
        connections += 1
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            peer.serve(conn, deadline)
        finally:
            conn.close()
            # Answers held for a closed connection are never sent.
            peer.held = []
    server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
