#!/usr/bin/env python3
"""Remote LON network interface and the nodes behind it, for tests only.

It listens on 127.0.0.1 on a port it chooses, prints that port as its first line, serves one
connection at a time (a new one after the previous ended) and ends by itself after its lifetime.
Every loop is bounded by the lifetime.

Framing (option --framing or scenario "framing"):
  rni   frames of type (2 bytes, little-endian), payload length (2 bytes, little-endian) and
        payload; type 0x0010 carries a network-interface buffer from its command byte, type 0 is
        a keep-alive (the peer sends its own every "keepalive_ms", 0 for none)
  slta  0x01, sequence, length N, complement of N, command byte, N - 1 bytes behind the buffer's
        length byte, checksum (the bytes from the command byte on add up to 0); every frame is
        answered with 0x06 or, when its checksum fails, 0x15. A 0x15 from the host makes the
        peer send its last frame again; the peer does not wait for acknowledgements.

Buffers: command byte (command in the high nibble, queue in the low one), length byte L, then L
bytes: message header (service type in bits 6-5 and tag in bits 3-0 of the first byte,
completion code in bits 5-4 and explicit-address bit 3 of the second, data length in the third),
the 11-byte explicit address and the data.

What the interface does:
  0x50 (reset)         echoed as a buffer 0x50 with length 0 (unless "no_reset_echo"; control
                       "echo-reset" sends it later)
  0x60 (flush cancel)  recorded, no answer
  0x12 (application message on the transaction queue) to the nodes; 0x22 (network management)
                       to the interface itself. Explicit messages are answered, for service type
                       3, by a response per answering node (0x16, completion code 0, the
                       request's tag, the responder's subnet/node address) followed by a success
                       completion event, or by a failure completion event when no node answers;
                       for the other service types by a success completion event when the
                       addressed node exists, else a failure completion event.
  Response codes: success = message code with bits 7-5 set to 001 (0x61 -> 0x21, 0x51 -> 0x31),
                  failure = message code & 0x1F.

Management commands (the interface and the nodes):
  0x51 Query Status    response byte 12: the state
  0x61 Query ID {1}    only nodes whose respond-to-query flag is set; bytes 1-6 Neuron ID,
                       7-14 program ID
  0x62 Respond to Query {f}   sets the flag (a "stubborn" node ignores {0})
  0x63 Update Domain   16 bytes: index, domain ID (6), subnet, 0x80|node, length, key (6)
  0x66 Update Address  {index, 5-byte entry}, index below 15
  0x67 Query Address   {index}: bytes 1-5
  0x68 Query NV Config {index}: bytes 1-3; an index not below the NV count fails
  0x6A Query Domain    {0}: bytes 1-6 domain ID (0), 7 subnet, 8 0x80|node, 9 domain length
  0x6B Update NV Config {index, 3-byte entry}
  0x6C Set Node Mode   {mode, state}: mode 3 sets the state; modes 0 and 1 take the application
                       offline or online
  0x6D Read Memory     {1, 0, 0, n}: n bytes of read-only data: Neuron ID (6), model, minor
                       model, 0, 0, NV count (bits 5-0)
  0x73 NV Fetch        {index}: byte 6 the variant
  any other code       failure response
NV messages (first data byte bit 7 set): an update (bit 6 clear) is stored by the node and
acknowledged; a poll (bit 6 set) is answered with a response {0x80|selector high, selector low,
value}.

Addresses: 1 subnet/node (byte 6 node, byte 9 subnet), 2 Neuron ID (bytes 10-15), 3 broadcast,
0x80|size group (byte 9 the group number; members are the nodes with a group entry of that number
in their address table, or listed in the node's "groups").

Scenario (JSON), all keys optional:
  framing, keepalive_ms, interface {neuron_id, state, subnet, node, domain_length},
  nodes [{neuron_id (12 hex), program_id (8 characters), subnet, node, model, minor_model,
          nv_count, nv_config [6 hex each], address_table [10 hex each, 15 entries],
          domain_length, state, variant, respond_to_query, stubborn, groups, nv_values
          {"selector": hex}, outputs [{selector, value (hex), period_ms}],
          ignore_domain_update (Update Domain answered with success, address kept),
          fixed_state (Set Node Mode 3 answered with success, state kept),
          fixed_tables (Update NV Config and Update Address answered, tables kept)}],
  faults {no_reset_echo, silent_after (messages), silent_from_s, drop_next (messages),
          nak_next (frames), garble_next (frames), unknown_tags, response_codes {"code": code},
          completion_only_codes [codes], backlog, response_spacing_ms}
  "backlog" leaves connection attempts pending: the peer listens with a queue it fills itself and
  never accepts. "response_spacing_ms" spaces the responses and the completion event of one
  transaction by that many milliseconds, as responders far apart on a network would.

Echo (scenario "echo" {node (1-based), selector, answer, period_ms, length}): the node sends an
update on "selector" every period, from half a second after the host wrote its interface's
address table (the end of its start-up), whose value starts with a sequence number (4 bytes,
little-endian); a host update on "answer" carrying that number back is recorded. Records
"echo-sent" and "echo-answer" carry the sequence number and "ts", the peer's monotonic clock
in seconds, so the round trip is measured on one clock.

Control lines on standard input, each answered with "ok <line>" once done:
  send-nv NODE SELECTOR HEX     NV update from node index NODE (selector 14 bits)
  send-poll NODE SELECTOR       NV poll request from node NODE
  raw HEX                       bytes written as they stand
  rni-oversize                  an RNI frame announcing 1000 payload bytes, then the 1000 bytes
  rni-short                     a 0x0010 frame with one payload byte
  slta-oversize                 an SLTA frame with 48 data bytes and a good checksum
  garble N / nak N / drop N     the next N outgoing frames get a bad checksum / the next N host
                                frames are answered with 0x15 unread / the next N host messages
                                go unanswered
  silent / talk                 stop or resume answering
  release-responses             send the responses held back by completion_only_codes
  echo-reset                    echo 0x50 now
  close                         close the connection

Record: one JSON object per line for every message from the host: t (seconds since start),
framing, kind ("message", "keepalive", "ack", "nak"), and for messages cmd, length, service,
tag, address (hex), code or selector, data (hex), seq (SLTA); frames refused by "nak" as
"naked"; control lines as "control"; connections as "connected" and "disconnected"; layout
errors as {"kind": "error", "error": text}.

Usage: lon_interface_peer.py [--framing rni|slta] [--scenario FILE] [--record FILE]
                             [--lifetime SECONDS] [--keepalive-ms MS]
"""

import argparse
import json
import os
import select
import socket
import sys
import time

START = time.monotonic()


def now():
    return time.monotonic() - START


def hexstr(data):
    return bytes(data).hex()


class Node:
    def __init__(self, spec, index, interface=False):
        self.index = index
        self.neuron_id = bytes.fromhex(spec.get("neuron_id", "%012x" % (0x010203040500 + index)))
        pid = spec.get("program_id", "NODE%04d" % index).encode("latin-1")[:8]
        self.program_id = pid + b"\0" * (8 - len(pid))
        self.subnet = spec.get("subnet", 1)
        self.node = spec.get("node", index + 2)
        self.domain_length = spec.get("domain_length", 0)
        self.model = spec.get("model", 0x08)
        self.minor_model = spec.get("minor_model", 0)
        self.nv_count = spec.get("nv_count", 0)
        self.nv_config = [bytearray.fromhex(e) for e in spec.get("nv_config", [])]
        while len(self.nv_config) < self.nv_count:
            self.nv_config.append(bytearray(b"\0\0\x0f"))
        table = [bytearray.fromhex(e) for e in spec.get("address_table", [])][:15]
        while len(table) < 15:
            table.append(bytearray(5))
        self.address_table = table
        self.state = spec.get("state", 4)
        self.variant = spec.get("variant", 0)
        self.respond_to_query = spec.get("respond_to_query", not interface)
        self.stubborn = spec.get("stubborn", False)
        self.ignore_domain_update = spec.get("ignore_domain_update", False)
        self.fixed_state = spec.get("fixed_state", False)
        self.fixed_tables = spec.get("fixed_tables", False)
        self.groups = set(spec.get("groups", []))
        self.online = True
        self.nv_values = {int(k, 0): bytes.fromhex(v)
                          for k, v in spec.get("nv_values", {}).items()}
        self.outputs = []
        for out in spec.get("outputs", []):
            self.outputs.append({"selector": out["selector"],
                                 "value": bytes.fromhex(out.get("value", "0000")),
                                 "period": out.get("period_ms", 1000) / 1000.0,
                                 "next": now() + out.get("period_ms", 1000) / 1000.0})

    def in_group(self, group):
        if group in self.groups:
            return True
        return any(e[0] & 0x80 and (e[4] & 0x0F) == group for e in self.address_table)

    def handle(self, code, data):
        """Answers one explicit message: (response code, response bytes) or None (no answer)."""
        ok = 0x20 | (code & 0x1F)
        fail = code & 0x1F
        if code == 0x51:
            body = bytearray(12)
            body[11] = self.state
            return ok, bytes(body)
        if code == 0x61:
            if not self.respond_to_query:
                return None
            return ok, self.neuron_id + self.program_id
        if code == 0x62:
            if data[:1] == b"\x01":
                self.respond_to_query = True
            elif not self.stubborn:
                self.respond_to_query = False
            return ok, b""
        if code == 0x63:
            if len(data) < 16:
                return fail, b""
            if self.ignore_domain_update:
                return ok, b""
            self.subnet = data[7]
            self.node = data[8] & 0x7F
            self.domain_length = data[9]
            return ok, b""
        if code == 0x66:
            if len(data) < 6 or data[0] >= 15:
                return fail, b""
            if not self.fixed_tables:
                self.address_table[data[0]] = bytearray(data[1:6])
            return ok, b""
        if code == 0x67:
            if len(data) < 1 or data[0] >= 15:
                return fail, b""
            return ok, bytes(self.address_table[data[0]])
        if code == 0x68:
            if len(data) < 1 or data[0] >= self.nv_count:
                return fail, b""
            return ok, bytes(self.nv_config[data[0]])
        if code == 0x6A:
            return ok, bytes(6) + bytes([self.subnet, 0x80 | self.node, self.domain_length])
        if code == 0x6B:
            if len(data) < 4 or data[0] >= self.nv_count:
                return fail, b""
            if not self.fixed_tables:
                self.nv_config[data[0]] = bytearray(data[1:4])
            return ok, b""
        if code == 0x6C:
            if len(data) < 2:
                return fail, b""
            if data[0] == 3 and not self.fixed_state:
                self.state = data[1]
            elif data[0] in (0, 1):
                self.online = data[0] == 1
            return ok, b""
        if code == 0x6D:
            if len(data) < 4 or data[0] != 1:
                return fail, b""
            memory = self.neuron_id + bytes([self.model, self.minor_model, 0, 0,
                                             self.nv_count & 0x3F])
            count = min(data[3], len(memory))
            return ok, memory[data[1] * 256 + data[2]:][:count]
        if code == 0x73:
            return ok, bytes(5) + bytes([self.variant])
        return fail, b""


class Peer:
    def __init__(self, args, scenario):
        self.framing = scenario.get("framing", args.framing)
        self.keepalive = scenario.get("keepalive_ms", args.keepalive_ms) / 1000.0
        self.record_path = args.record
        self.lifetime = args.lifetime
        self.interface = Node(scenario.get("interface", {}), 0, interface=True)
        if "interface" not in scenario or "node" not in scenario["interface"]:
            self.interface.node = 1
        self.nodes = [Node(spec, i + 1) for i, spec in enumerate(scenario.get("nodes", []))]
        faults = scenario.get("faults", {})
        self.no_reset_echo = faults.get("no_reset_echo", False)
        self.silent_after = faults.get("silent_after")
        self.silent_from = faults.get("silent_from_s")
        self.drop_next = faults.get("drop_next", 0)
        self.nak_next = faults.get("nak_next", 0)
        self.garble_next = faults.get("garble_next", 0)
        self.unknown_tags = faults.get("unknown_tags", False)
        self.response_codes = {int(k, 0): v for k, v in faults.get("response_codes", {}).items()}
        self.completion_only = set(faults.get("completion_only_codes", []))
        self.backlog = faults.get("backlog", False)
        self.spacing = faults.get("response_spacing_ms", 0) / 1000.0
        self.outq = []
        echo = scenario.get("echo")
        self.echo = None
        if echo:
            self.echo = {"node": self.nodes[echo.get("node", 1) - 1],
                         "selector": echo["selector"], "answer": echo["answer"],
                         "period": echo.get("period_ms", 200) / 1000.0,
                         "length": echo.get("length", 20), "seq": 0, "next": None}
        self.silent = False
        self.held = []
        self.conn = None
        self.inbuf = bytearray()
        self.messages = 0
        self.connected_at = 0.0
        self.sequence = 0
        self.last_frame = None
        self.last_keepalive = 0.0
        self.tags_used = set()

    # --- recording --------------------------------------------------------------------------

    def record(self, entry):
        entry = dict(entry, t=round(now(), 4), framing=self.framing)
        if self.record_path:
            with open(self.record_path, "a", encoding="utf-8") as out:
                out.write(json.dumps(entry) + "\n")

    def error(self, text):
        print("layout error: " + text, file=sys.stderr, flush=True)
        self.record({"kind": "error", "error": text})

    # --- output -----------------------------------------------------------------------------

    def write(self, data):
        if self.conn is None:
            return
        try:
            self.conn.sendall(data)
        except OSError:
            self.drop_connection()

    def send_buffer(self, buf):
        """Sends one network-interface buffer (command, length, body) in the framing."""
        buf = bytes(buf)
        if self.framing == "rni":
            self.write(b"\x10\x00" + len(buf).to_bytes(2, "little") + buf)
            return
        cmd, body = buf[0], buf[2:]
        n = len(body) + 1
        checksum = (-(cmd + sum(body))) & 0xFF
        frame = bytes([0x01, self.sequence, n & 0xFF, (~n) & 0xFF, cmd]) + body + bytes([checksum])
        self.sequence = (self.sequence + 1) & 0xFF
        self.last_frame = frame
        if self.garble_next > 0:
            self.garble_next -= 1
            frame = frame[:-1] + bytes([checksum ^ 0x5A])
        self.write(frame)

    def response(self, tag, service, completion, source, data):
        header = bytes([((service & 3) << 5) | (tag & 0x0F), (completion & 3) << 4 | 0x08,
                        len(data)])
        address = bytes([1, source.node & 0x7F, 0x43, 0x07, source.subnet]) + bytes(6)
        body = header + address + bytes(data)
        return bytes([0x16, len(body)]) + body

    def answer_tag(self, tag):
        if self.unknown_tags:
            free = [t for t in range(16) if t not in self.tags_used]
            return free[0] if free else (tag + 1) & 0x0F
        return tag

    # --- input ------------------------------------------------------------------------------

    def feed(self, data):
        self.inbuf += data
        while self.conn is not None:
            if self.framing == "rni":
                if not self.take_rni():
                    return
            elif not self.take_slta():
                return

    def take_rni(self):
        if len(self.inbuf) < 4:
            return False
        ftype = int.from_bytes(self.inbuf[0:2], "little")
        length = int.from_bytes(self.inbuf[2:4], "little")
        if len(self.inbuf) < 4 + length:
            return False
        payload = bytes(self.inbuf[4:4 + length])
        del self.inbuf[:4 + length]
        if ftype == 0:
            if length != 0:
                self.error("keep-alive with %d payload bytes" % length)
            self.record({"kind": "keepalive"})
            return True
        if ftype != 0x10:
            self.error("frame type 0x%04x" % ftype)
            return True
        if length < 2 or payload[1] + 2 != length:
            self.error("frame length %d does not match length byte %s" %
                       (length, payload[1] if length > 1 else "missing"))
            return True
        self.message(payload, None)
        return True

    def take_slta(self):
        while self.inbuf and self.inbuf[0] != 0x01:
            byte = self.inbuf.pop(0)
            if byte == 0x06:
                self.record({"kind": "ack"})
            elif byte == 0x15:
                self.record({"kind": "nak"})
                if self.last_frame is not None:
                    frame = bytearray(self.last_frame)
                    frame[1] = self.sequence
                    self.sequence = (self.sequence + 1) & 0xFF
                    self.last_frame = bytes(frame)
                    self.write(bytes(frame))
            else:
                self.error("byte 0x%02x outside a frame" % byte)
        if len(self.inbuf) < 4:
            return False
        seq, n, complement = self.inbuf[1], self.inbuf[2], self.inbuf[3]
        if (n ^ 0xFF) != complement:
            self.error("length 0x%02x with complement 0x%02x" % (n, complement))
        total = 4 + max(n, 1) + 1
        if len(self.inbuf) < total:
            return False
        frame = bytes(self.inbuf[:total])
        del self.inbuf[:total]
        cmd, body, checksum = frame[4], frame[5:-1], frame[-1]
        if self.nak_next > 0:
            self.nak_next -= 1
            self.record({"kind": "naked", "seq": seq})
            self.write(b"\x15")
            return True
        if (cmd + sum(body) + checksum) & 0xFF != 0:
            self.error("checksum 0x%02x of frame %d" % (checksum, seq))
            self.write(b"\x15")
            return True
        self.write(b"\x06")
        self.message(bytes([cmd, len(body)]) + body, seq)
        return True

    def is_silent(self):
        if self.silent:
            return True
        if self.silent_after is not None and self.messages > self.silent_after:
            return True
        return self.silent_from is not None and now() - self.connected_at >= self.silent_from

    def message(self, buf, seq):
        self.messages += 1
        cmd, length = buf[0], buf[1]
        entry = {"kind": "message", "cmd": cmd, "length": length}
        if seq is not None:
            entry["seq"] = seq
        if length == 0:
            self.record(entry)
            if cmd == 0x50 and not self.no_reset_echo and not self.is_silent():
                self.send_buffer(b"\x50\x00")
            return
        if length < 14 or len(buf) < 2 + length:
            self.error("buffer 0x%02x with length byte %d" % (cmd, length))
            self.record(entry)
            return
        h0, h1, dlen = buf[2], buf[3], buf[4]
        service, tag = (h0 >> 5) & 3, h0 & 0x0F
        address = buf[5:16]
        data = buf[16:2 + length]
        entry.update(service=service, tag=tag, address=hexstr(address), data=hexstr(data))
        if h1 != 0x08 or h0 & 0x90:
            self.error("message header %02x %02x" % (h0, h1))
        if dlen != length - 14 or dlen == 0:
            self.error("data length %d with length byte %d" % (dlen, length))
        if cmd == 0x22 and bytes(address) != b"\x02" + bytes(10):
            self.error("address %s of a message to the interface itself" % hexstr(address))
        if cmd == 0x12 and (address[2] != 0x43 or address[3] != 0x07):
            self.error("address %s without the repeat, retry and transmit timers" %
                       hexstr(address))
        if data and data[0] & 0x80:
            entry["selector"] = ((data[0] & 0x3F) << 8) | (data[1] if len(data) > 1 else 0)
            entry["poll"] = bool(data[0] & 0x40)
        elif data:
            entry["code"] = data[0]
        self.record(entry)
        if self.echo and self.echo["next"] is None and cmd == 0x22 and entry.get("code") == 0x66:
            # The host configures its interface last in its start-up: echoes begin shortly after.
            self.echo["next"] = now() + 0.5
        if (self.echo and entry.get("selector") == self.echo["answer"] and not entry.get("poll")
                and len(data) >= 6):
            self.record({"kind": "echo-answer", "seq": int.from_bytes(data[2:6], "little"),
                         "ts": time.monotonic()})
        if not data:
            return
        if self.drop_next > 0:
            self.drop_next -= 1
            return
        if self.is_silent():
            return
        if cmd == 0x22:
            targets = [self.interface]
        elif cmd == 0x12:
            targets = self.addressed(address)
        else:
            self.error("command byte 0x%02x" % cmd)
            return
        self.tags_used.add(tag)
        self.transact(targets, service, tag, data)

    def addressed(self, address):
        kind = address[0]
        if kind == 1:
            return [n for n in self.nodes
                    if n.node == (address[1] & 0x7F) and n.subnet == address[4]]
        if kind == 2:
            return [n for n in self.nodes if n.neuron_id == bytes(address[5:11])]
        if kind == 3:
            return list(self.nodes)
        if kind & 0x80:
            return [n for n in self.nodes if n.in_group(address[4] & 0x0F)]
        self.error("address type 0x%02x" % kind)
        return []

    def transact(self, targets, service, tag, data):
        out_tag = self.answer_tag(tag)
        if data[0] & 0x80:
            selector = ((data[0] & 0x3F) << 8) | (data[1] if len(data) > 1 else 0)
            if data[0] & 0x40:
                answers = []
                for node in targets:
                    value = node.nv_values.get(selector, bytes(2))
                    answers.append((node, bytes([0x80 | (selector >> 8), selector & 0xFF]) + value))
            else:
                for node in targets:
                    node.nv_values[selector] = bytes(data[2:])
                answers = [(node, None) for node in targets]
        else:
            code = data[0]
            answers = []
            for node in targets:
                result = node.handle(code, bytes(data[1:]))
                if result is None:
                    continue
                rcode, body = result
                rcode = self.response_codes.get(code, rcode)
                answers.append((node, bytes([rcode]) + body))
            if service == 3 and code in self.completion_only and answers:
                self.send_buffer(self.response(out_tag, service, 1, self.interface, b""))
                for node, body in answers:
                    self.held.append(self.response(out_tag, service, 0, node, body))
                return
        buffers = []
        if service == 3:
            replies = [(n, b) for n, b in answers if b is not None]
            for node, body in replies:
                buffers.append(self.response(out_tag, service, 0, node, body))
            buffers.append(self.response(out_tag, service, 1 if replies else 2, self.interface,
                                         b""))
        else:
            buffers.append(self.response(out_tag, service, 1 if answers else 2, self.interface,
                                         b""))
        if self.spacing <= 0:
            for buf in buffers:
                self.send_buffer(buf)
            return
        due = now()
        for buf in buffers:
            self.outq.append((due, buf))
            due += self.spacing

    # --- NV output of the nodes -------------------------------------------------------------

    def nv_update(self, node, selector, value, poll=False):
        hi = (0xC0 if poll else 0x80) | ((selector >> 8) & 0x3F)
        data = bytes([hi, selector & 0xFF]) + (b"" if poll else bytes(value))
        header = bytes([0, 0x08, len(data)])
        address = bytes([1, node.node & 0x7F, 0x43, 0x07, node.subnet]) + bytes(6)
        body = header + address + data
        self.send_buffer(bytes([0x18, len(body)]) + body)

    def tick(self):
        if self.conn is None:
            return
        t = now()
        while self.outq and self.outq[0][0] <= t:
            self.record({"kind": "spaced-sent"})
            self.send_buffer(self.outq.pop(0)[1])
            if self.outq:
                # The next one leaves a whole spacing after this one, however late this tick
                # came: a late tick must not send the spaced responses together.
                due, buf = self.outq[0]
                self.outq[0] = (max(due, t + self.spacing), buf)
        if self.framing == "rni" and self.keepalive > 0 and t - self.last_keepalive >= self.keepalive:
            self.last_keepalive = t
            if not self.is_silent():
                self.write(bytes(4))
        for node in self.nodes:
            for out in node.outputs:
                if t >= out["next"]:
                    out["next"] = t + out["period"]
                    if not self.is_silent():
                        self.nv_update(node, out["selector"], out["value"])
        echo = self.echo
        if echo and echo["next"] is not None and t >= echo["next"] and not self.is_silent():
            echo["next"] = t + echo["period"]
            echo["seq"] += 1
            value = echo["seq"].to_bytes(4, "little") + bytes(max(0, echo["length"] - 4))
            self.record({"kind": "echo-sent", "seq": echo["seq"], "ts": time.monotonic()})
            self.nv_update(echo["node"], echo["selector"], value)

    # --- control ----------------------------------------------------------------------------

    def control(self, text):
        words = text.split()
        if not words:
            return
        cmd = words[0]
        self.record({"kind": "control", "line": text})
        if cmd == "send-nv":
            self.nv_update(self.nodes[int(words[1]) - 1], int(words[2], 0), bytes.fromhex(words[3]))
        elif cmd == "send-poll":
            self.nv_update(self.nodes[int(words[1]) - 1], int(words[2], 0), b"", poll=True)
        elif cmd == "raw":
            self.write(bytes.fromhex("".join(words[1:])))
        elif cmd == "rni-oversize":
            self.write(b"\x10\x00" + (1000).to_bytes(2, "little") + bytes([0x16]) * 1000)
        elif cmd == "rni-short":
            self.write(b"\x10\x00\x01\x00\x16")
        elif cmd == "slta-oversize":
            body = bytes(range(1, 49))
            n = len(body) + 1
            checksum = (-(0x16 + sum(body))) & 0xFF
            self.write(bytes([0x01, self.sequence, n, (~n) & 0xFF, 0x16]) + body + bytes([checksum]))
            self.sequence = (self.sequence + 1) & 0xFF
        elif cmd == "garble":
            self.garble_next = int(words[1])
        elif cmd == "nak":
            self.nak_next = int(words[1])
        elif cmd == "drop":
            self.drop_next = int(words[1])
        elif cmd == "silent":
            self.silent = True
        elif cmd == "talk":
            self.silent = False
        elif cmd == "release-responses":
            for buf in self.held:
                self.send_buffer(buf)
            self.held = []
        elif cmd == "echo-reset":
            self.send_buffer(b"\x50\x00")
        elif cmd == "close":
            self.drop_connection()

    def drop_connection(self):
        if self.conn is not None:
            try:
                self.conn.close()
            except OSError:
                pass
        self.conn = None
        self.inbuf = bytearray()
        self.outq = []

    # --- main loop --------------------------------------------------------------------------

    def serve(self):
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind(("127.0.0.1", 0))
        fillers = []
        if self.backlog:
            # A queue of one, filled by the peer's own attempts: the host's attempt stays pending.
            server.listen(0)
            for _ in range(2):
                filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                filler.setblocking(False)
                try:
                    filler.connect(server.getsockname())
                except (BlockingIOError, OSError):
                    pass
                fillers.append(filler)
        else:
            server.listen(1)
        print(server.getsockname()[1], flush=True)

        stdin_fd = sys.stdin.fileno()
        stdin_open = True
        pending = b""
        while now() < self.lifetime:
            readers = [] if self.backlog else [server]
            if self.conn is not None:
                readers = [self.conn]
            if stdin_open:
                readers.append(stdin_fd)
            ready, _, _ = select.select(readers, [], [], 0.02)
            if server in ready:
                self.conn, _ = server.accept()
                self.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                self.connected_at = now()
                self.last_keepalive = now()
                self.sequence = 0
                self.messages = 0
                self.record({"kind": "connected"})
            if self.conn is not None and self.conn in ready:
                try:
                    data = self.conn.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    self.record({"kind": "disconnected"})
                    self.drop_connection()
                else:
                    self.feed(data)
            if stdin_fd in ready:
                chunk = os.read(stdin_fd, 65536)
                if not chunk:
                    stdin_open = False
                pending += chunk
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    text = line.decode("utf-8", "replace").strip()
                    self.control(text)
                    print("ok " + text, flush=True)
            self.tick()
        self.drop_connection()
        for filler in fillers:
            filler.close()
        server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--framing", choices=["rni", "slta"], default="rni")
    parser.add_argument("--scenario")
    parser.add_argument("--record")
    parser.add_argument("--lifetime", type=float, default=60.0)
    parser.add_argument("--keepalive-ms", type=int, default=1000)
    args = parser.parse_args()
    scenario = {}
    if args.scenario:
        with open(args.scenario, encoding="utf-8") as source:
            scenario = json.load(source)
    Peer(args, scenario).serve()


if __name__ == "__main__":
    main()
