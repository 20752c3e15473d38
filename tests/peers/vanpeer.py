#!/usr/bin/env python3
"""Test-van peer: the framed TCP protocol of the remote-control server, and the van itself.

Written from the protocol description alone: every frame is one line, '#', the lower-case
hexadecimal text of a binary block and a line feed. The block is, big-endian: command (1 byte),
message id (4), frame type (1), data length n (2), then n data bytes. Strings in the data are a
16-bit count of UTF-16 code units followed by the units, all big-endian.

Modes:
  vanpeer.py [--lifetime S] [--record FILE] [--scenario FILE] [--option KEY=JSON ...]
                               listen on 127.0.0.1 and play the test van's control system
                               (vanpeer_van.py says how)
  vanpeer.py encode JSON       print the frame of each message ({"cmd","id","type","data"}; a
                               JSON list gives one frame a line)
  vanpeer.py decode            read frame lines on standard input, print each as JSON
  vanpeer.py run --port P [--script JSON | --script-file F] [--timeout S]
                               connect to 127.0.0.1:P (only there) and run a scripted exchange;
                               the script is read from standard input when neither is given.
                               Exits 0 when everything came back as expected, 1 on a mismatch,
                               2 on bad usage.

Script: a JSON list of steps, each a dict with one action. "conn" names the connection (default
"a"); a connection is opened on first use.
  {"connect": "b"}                         open connection b
  {"close": "a"}                           close connection a
  {"sleep": ms}
  {"send": MSG, "split": [pos...], "gap_ms": 50, "upper": false}
                                           encode MSG and write it, cut at the given character
                                           positions with a pause between the pieces
  {"sendmany": [MSG...]}                   several frames in one write
  {"raw": "text", "repeat": n, "split": [...]}
                                           write characters as they are (malformed frames)
  {"expect": MSG, "save_id": "x", "timeout_ms": 5000, "skip": [MSG...]}
                                           the next frame must match the given fields; its id is
                                           kept under the name x; frames that match one of the
                                           "skip" messages are passed over first
  {"expect_closed": true, "timeout_ms": 5000}
                                           the server must close the connection
  {"expect_silence": ms}                   no frame may arrive for that long
MSG: {"cmd": c, "id": i, "type": t, "data": D, "length": n}. "id" may be "$x" or "$x+k" for a
kept id. "length" overrides the length field when sending. In "expect" only the fields given are
compared; "data_len" compares the data length alone.
D: a hex string, or a list of items: ["u8", v], ["u16", v], ["u32", v] (big-endian),
["i32le", v], ["u32le", v], ["str", text], ["bytes", hex], ["fill", count, byte].
"""

import json
import select
import socket
import struct
import sys
import time

HOST = "127.0.0.1"
DEFAULT_TIMEOUT_S = 20.0
DEFAULT_EXPECT_MS = 5000
MAX_FRAME_CHARS = 2 * 65535 + 18
MAX_STEPS = 10000
MAX_SKIPPED = 100


class Mismatch(Exception):
    pass


# --- data and frame coding, independent of the program's codec -----------------------------

def utf16_string(text):
    units = text.encode("utf-16-be")
    count = len(units) // 2
    return struct.pack(">H", count) + units


def build_data(spec):
    if spec is None:
        return b""
    if isinstance(spec, str):
        return bytes.fromhex(spec)
    out = bytearray()
    for item in spec:
        kind = item[0]
        if kind == "u8":
            out += struct.pack(">B", item[1])
        elif kind == "u16":
            out += struct.pack(">H", item[1])
        elif kind == "u32":
            out += struct.pack(">I", item[1])
        elif kind == "i32le":
            out += struct.pack("<i", item[1])
        elif kind == "u32le":
            out += struct.pack("<I", item[1])
        elif kind == "str":
            out += utf16_string(item[1])
        elif kind == "bytes":
            out += bytes.fromhex(item[1])
        elif kind == "fill":
            out += bytes([item[2] & 0xFF]) * item[1]
        else:
            raise ValueError("unknown data item %r" % (kind,))
    return bytes(out)


def encode_frame(cmd, msg_id, frame_type, data, length=None):
    if length is None:
        length = len(data)
    block = struct.pack(">BIBH", cmd & 0xFF, msg_id & 0xFFFFFFFF, frame_type & 0xFF,
                        length & 0xFFFF) + data
    return b"#" + block.hex().encode("ascii") + b"\n"


def decode_line(line):
    """Decodes one frame line (without its line feed). Returns (cmd, id, type, data)."""
    text = line.decode("ascii", errors="replace")
    if not text.startswith("#"):
        raise Mismatch("frame does not start with '#': %r" % text[:40])
    digits = text[1:]
    if digits != digits.lower():
        raise Mismatch("frame holds upper-case digits: %r" % text[:40])
    if len(digits) < 16 or len(digits) % 2:
        raise Mismatch("frame too short or odd: %r" % text[:40])
    try:
        block = bytes.fromhex(digits)
    except ValueError:
        raise Mismatch("frame holds non-hex characters: %r" % text[:40])
    cmd, msg_id, frame_type, length = struct.unpack(">BIBH", block[:8])
    data = block[8:]
    if len(data) != length:
        raise Mismatch("length field %d but %d data bytes" % (length, len(data)))
    return cmd, msg_id, frame_type, data


def frame_json(frame):
    cmd, msg_id, frame_type, data = frame
    return {"cmd": cmd, "id": msg_id, "type": frame_type, "data": data.hex()}


# --- connections -------------------------------------------------------------------------------

class Connection:
    def __init__(self, name, port, deadline):
        self.name = name
        self.deadline = deadline
        self.sock = socket.create_connection((HOST, port), timeout=5)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buffer = b""
        self.closed = False

    def send(self, payload, split=None, gap_ms=50):
        cuts = sorted(set(p for p in (split or []) if 0 < p < len(payload)))
        pieces = []
        start = 0
        for cut in cuts:
            pieces.append(payload[start:cut])
            start = cut
        pieces.append(payload[start:])
        for index, piece in enumerate(pieces):
            if index > 0:
                time.sleep(gap_ms / 1000.0)
            self.sock.sendall(piece)

    def _fill(self, until):
        """Reads more bytes until the given time. False on time-out, raises on close."""
        remaining = min(until, self.deadline) - time.monotonic()
        if remaining <= 0:
            return False
        ready, _, _ = select.select([self.sock], [], [], remaining)
        if not ready:
            return False
        chunk = self.sock.recv(262144)
        if not chunk:
            self.closed = True
            raise ConnectionResetError("closed by the server")
        self.buffer += chunk
        return True

    def next_frame(self, timeout_ms):
        until = time.monotonic() + timeout_ms / 1000.0
        # Each pass either finds a line or reads; reads end at the time bound.
        for _ in range(1000000):
            newline = self.buffer.find(b"\n")
            if newline >= 0:
                line = self.buffer[:newline]
                self.buffer = self.buffer[newline + 1:]
                return decode_line(line)
            if len(self.buffer) > MAX_FRAME_CHARS:
                raise Mismatch("over-long line from the server")
            if not self._fill(until):
                return None
        return None

    def wait_closed(self, timeout_ms):
        until = time.monotonic() + timeout_ms / 1000.0
        try:
            for _ in range(1000000):
                if not self._fill(until):
                    return False
        except (ConnectionResetError, OSError):
            return True
        return False

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class Runner:
    def __init__(self, port, timeout_s):
        self.port = port
        self.deadline = time.monotonic() + timeout_s
        self.connections = {}
        self.ids = {}

    def conn(self, name):
        if name not in self.connections:
            self.connections[name] = Connection(name, self.port, self.deadline)
        return self.connections[name]

    def resolve_id(self, value):
        if isinstance(value, int):
            return value
        if isinstance(value, str) and value.startswith("$"):
            name, _, offset = value[1:].partition("+")
            if name not in self.ids:
                raise Mismatch("no id kept under %r" % name)
            return self.ids[name] + (int(offset) if offset else 0)
        raise ValueError("bad id %r" % (value,))

    def encode(self, msg):
        data = build_data(msg.get("data"))
        return encode_frame(msg.get("cmd", 0), self.resolve_id(msg.get("id", 0)),
                            msg.get("type", 0), data, msg.get("length"))

    def matches(self, frame, want):
        try:
            self.check(frame, want, "")
        except Mismatch:
            return False
        return True

    def check(self, frame, want, conn_name):
        cmd, msg_id, frame_type, data = frame
        problems = []
        if "cmd" in want and cmd != want["cmd"]:
            problems.append("cmd %d, expected %d" % (cmd, want["cmd"]))
        if "id" in want and msg_id != self.resolve_id(want["id"]):
            problems.append("id %d, expected %d" % (msg_id, self.resolve_id(want["id"])))
        if "type" in want and frame_type != want["type"]:
            problems.append("frame type %d, expected %d" % (frame_type, want["type"]))
        if "data" in want and data != build_data(want["data"]):
            problems.append("data %s, expected %s" % (data.hex(), build_data(want["data"]).hex()))
        if "data_len" in want and len(data) != want["data_len"]:
            problems.append("data length %d, expected %d" % (len(data), want["data_len"]))
        if problems:
            raise Mismatch("[%s] %s" % (conn_name, "; ".join(problems)))

    def step(self, index, step):
        if time.monotonic() > self.deadline:
            raise Mismatch("time is up before step %d" % index)
        name = step.get("conn", "a")
        if "connect" in step:
            self.conn(step["connect"])
        elif "close" in step:
            connection = self.connections.pop(step["close"], None)
            if connection:
                connection.close()
        elif "sleep" in step:
            time.sleep(min(step["sleep"], 10000) / 1000.0)
        elif "send" in step:
            payload = self.encode(step["send"])
            if step.get("upper"):
                payload = payload.upper()
            self.conn(name).send(payload, step.get("split"), step.get("gap_ms", 50))
        elif "sendmany" in step:
            payload = b"".join(self.encode(msg) for msg in step["sendmany"])
            self.conn(name).send(payload, step.get("split"), step.get("gap_ms", 50))
        elif "raw" in step:
            payload = step["raw"].encode("latin-1") * step.get("repeat", 1)
            self.conn(name).send(payload, step.get("split"), step.get("gap_ms", 50))
        elif "expect" in step:
            frame = None
            # Frames matching a "skip" pattern (state pushes, say) are passed over.
            for _ in range(MAX_SKIPPED + 1):
                try:
                    frame = self.conn(name).next_frame(step.get("timeout_ms", DEFAULT_EXPECT_MS))
                except ConnectionResetError:
                    raise Mismatch("[%s] closed while a frame was expected" % name)
                if frame is None:
                    raise Mismatch("[%s] no frame within the time" % name)
                print("recv %s %s" % (name, json.dumps(frame_json(frame))), flush=True)
                if not any(self.matches(frame, pattern) for pattern in step.get("skip", [])):
                    break
            self.check(frame, step["expect"], name)
            if "save_id" in step:
                self.ids[step["save_id"]] = frame[1]
        elif "expect_closed" in step:
            if not self.conn(name).wait_closed(step.get("timeout_ms", DEFAULT_EXPECT_MS)):
                raise Mismatch("[%s] connection still open" % name)
        elif "expect_silence" in step:
            try:
                frame = self.conn(name).next_frame(step["expect_silence"])
            except ConnectionResetError:
                raise Mismatch("[%s] closed while silence was expected" % name)
            if frame is not None:
                raise Mismatch("[%s] unexpected frame %s" % (name, json.dumps(frame_json(frame))))
        else:
            raise ValueError("unknown step %r" % (step,))

    def run(self, steps):
        try:
            for index, step in enumerate(steps[:MAX_STEPS]):
                try:
                    self.step(index, step)
                except Mismatch as error:
                    raise Mismatch("step %d %s: %s" % (index, json.dumps(step)[:80], error))
        finally:
            for connection in self.connections.values():
                connection.close()


# --- entry -------------------------------------------------------------------------------------

def usage():
    print(__doc__, file=sys.stderr)
    return 2


def main(argv):
    if len(argv) < 2:
        return usage()
    mode = argv[1]
    if mode.startswith("--"):
        # Listening: the van's control system for the test-van link.
        import vanpeer_van
        return vanpeer_van.main(argv[1:])
    if mode == "encode":
        spec = json.loads(argv[2] if len(argv) > 2 else sys.stdin.read())
        for msg in spec if isinstance(spec, list) else [spec]:
            frame = encode_frame(msg.get("cmd", 0), msg.get("id", 0), msg.get("type", 0),
                                 build_data(msg.get("data")), msg.get("length"))
            sys.stdout.write(frame.decode("ascii"))
        return 0
    if mode == "decode":
        status = 0
        for line in sys.stdin.buffer.read().split(b"\n")[:-1]:
            try:
                print(json.dumps(frame_json(decode_line(line))))
            except Mismatch as error:
                print(json.dumps({"error": str(error)}))
                status = 1
        return status
    if mode != "run":
        return usage()

    port = None
    script = None
    timeout_s = DEFAULT_TIMEOUT_S
    args = argv[2:]
    i = 0
    while i < len(args):
        if args[i] == "--port" and i + 1 < len(args):
            port = int(args[i + 1])
        elif args[i] == "--script" and i + 1 < len(args):
            script = args[i + 1]
        elif args[i] == "--script-file" and i + 1 < len(args):
            with open(args[i + 1], encoding="utf-8") as handle:
                script = handle.read()
        elif args[i] == "--timeout" and i + 1 < len(args):
            timeout_s = min(float(args[i + 1]), 120.0)
        else:
            return usage()
        i += 2
    if port is None:
        return usage()
    if script is None:
        script = sys.stdin.read()

    runner = Runner(port, timeout_s)
    try:
        runner.run(json.loads(script))
    except (Mismatch, OSError, ValueError) as error:
        print("FAIL: %s" % error, file=sys.stderr, flush=True)
        return 1
    print("PASS", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
