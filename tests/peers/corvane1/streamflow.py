"""Measurement flow of the first-generation PD device peer: start, stop, transfer and discard,
the device's measurement state, the trigger time stamps and the data packets of each trigger.

Written from the protocol description alone. Standard library only.

Scenario key "measurement" (JSON object; every key optional):
  triggers: int              triggers a measurement records when the device measurement mode
                             (block 0x0F40: mode u8, duration u32) does not say: mode 0 is one
                             trigger, mode 1 "duration" triggers, mode 2 runs until stopped
                             (capped at MAX_TRIGGERS)
  waiting_polls: int         0x0F41 answers in state 2 (waiting for trigger) before 3 (default 1)
  running_polls: int         answers in state 3 (running) before 4 (preparing transfer) (default 1)
  script: [{"poll": n, "state": s}]  the n-th 0x0F41 of the peer reports s instead, out of turn;
                             s also becomes the current state
  trigger_base_ns: int       time stamp of the first trigger (default 1000000000)
  trigger_spacing_ns: int    distance of two triggers (default 1000000000)
  trigger_interval_ms: number   at least this long from the start of one trigger's recording
                             to the next (state 2, waiting for trigger, until then; default 0)
  pd: {...}, qtv: {...}      sample patterns of the PD and the Q/TV packets:
      kind: "ramp" (default) start + step x i, "constant" value, "pulse" value at "at" (sample
            index within the trigger, also "every" samples) over "base", "damped_sine"
            amplitude x exp(-decay x t) x sin(2 pi frequency t) with t = i / rate (keys
            "amplitude" in sample units, "frequency" Hz, "decay" 1/s, "rate" samples per second,
            default 100000, the test voltage's); PD samples wrap to signed 14 bits (dual layout:
            signed 8 bits, "high" pattern for the second byte), charge and test voltage to
            signed 24 bits
      flags: int             PD: bits 14 and 15 of every word (0 to 3); Q/TV: bits 0 to 7 of w0
                             and w1
      voltage: {...}         Q/TV only: the pattern of the test voltage (w2), default constant 0
      high: {...}            PD dual layout only: the pattern of the high byte
  packets: {"pd": n, "qtv": n}   packets per trigger instead of those the sample periods give
  interval_ms: number        at least this long between two data packets
  batch: int                 packets sent per turn of the connection loop (default 64)
  drop_after_packets: n      close the connection after sending n data packets since the start
  no_end_packet: true        the streams of a trigger end without their short packet

Measurement states (the byte of the 0x0F41 answer): 0 not initialised, 1 idle, 2 waiting for
trigger, 3 running, 4 preparing transfer, 5 terminated, 6 timed out, 7 transferring. An accepted
start (0x0F00) gives 2; polls move it to 3 and then to 4. A transfer (0x0F02) gives 7 while the
peer streams, then 2 for the next trigger or 5 when the triggers are used up; a discard (0x0F06)
drops the trigger's data and moves on the same way. An accepted stop (0x0F01) gives 1.

Data packets (answers of commands 0x0F5E and 0x0F5F, acknowledge 0): a time stamp u64 in ns,
then PD: 512 words of 16 bits, one per 8 ns sample, 4096 ns per packet (single layout: bits 0-13
the signed sample, bits 14 and 15 flags; dual layout, when byte 0 of block 0x0F4A is not 0: two
signed bytes); Q/TV: 100 records of three u32, 1 ms per packet (w0 and w1 bits 8-31 two signed
24-bit charge samples, bits 0-7 flags; w2 bits 0-23 the signed 24-bit test voltage). The number
of packets per trigger is the sample period (block 0x0F42, index 1 PD, 0 Q/TV) over the packet's
duration, rounded up; the first packet is stamped with the trigger plus the pretrigger of its
block, each further one a packet duration later. Each stream ends with an 8-byte packet.
0x0F5C answers the trigger's time stamp for index 1 (PD) and index 0 (Q/TV).
"""

import math
import struct
import time

START, STOP, TRANSFER, DISCARD = 0x0F00, 0x0F01, 0x0F02, 0x0F06
MEAS_STATE, TIMESTAMPS = 0x0F41, 0x0F5C
PD_PACKET, QTV_PACKET = 0x0F5E, 0x0F5F
PD_WORDS, QTV_RECORDS = 512, 100
PD_PACKET_NS, QTV_PACKET_NS = 4096, 1000000
MAX_TRIGGERS = 10000
MAX_PACKETS = 200000
MAX_INTERVAL_MS = 10000
MAX_TRIGGER_INTERVAL_MS = 60000

NOT_INITIALISED, IDLE, WAITING, RUNNING, PREPARING, TERMINATED, TIMED_OUT, TRANSFERRING = range(8)


def wrap(value, bits):
    mask = (1 << bits) - 1
    value = int(value) & mask
    return value - (1 << bits) if value >> (bits - 1) else value


def pattern_value(pattern, i):
    kind = pattern.get("kind", "ramp")
    if kind == "constant":
        return int(pattern.get("value", 0))
    if kind == "pulse":
        at, every = int(pattern.get("at", 0)), int(pattern.get("every", 0))
        hit = i == at or (every > 0 and i >= at and (i - at) % every == 0)
        return int(pattern.get("value", 1000)) if hit else int(pattern.get("base", 0))
    if kind == "damped_sine":
        t = i / float(pattern.get("rate", 100000))
        return int(round(float(pattern.get("amplitude", 0)) * math.exp(-float(pattern.get(
            "decay", 0)) * t) * math.sin(2.0 * math.pi * float(pattern.get("frequency", 50)) * t)))
    return int(pattern.get("start", 0)) + int(pattern.get("step", 1)) * i


def plain_run(pattern, first, count):
    """The one value of samples first .. first + count - 1 when the pattern gives them all the
    same value (a constant, or a pulse pattern with no pulse among them), else None."""
    kind = pattern.get("kind", "ramp")
    if kind == "constant":
        return int(pattern.get("value", 0))
    if kind != "pulse":
        return None
    at, every = int(pattern.get("at", 0)), int(pattern.get("every", 0))
    if every > 0 and first > at:
        hit = at + -(-(first - at) // every) * every
    else:
        hit = at
    if first <= hit < first + count:
        return None
    return int(pattern.get("base", 0))


class StreamFlow:
    def __init__(self, peer):
        self.peer = peer
        self.sc = peer.sc.get("measurement", {})
        self.state = int(peer.sc.get("measurement_state", 0)) & 0xFF
        self.polls = 0
        self.polls_in_state = 0
        self.trigger = 0
        self.triggers_left = 0
        self.stream = None  # list of frames still to send for the running transfer
        self.sent = 0
        self.last_sent = 0.0
        self.trigger_began = None  # when the current trigger started waiting
        self.plain_words = {}  # packed PD words of packets whose samples are all one value

    # --- the measurement ---

    def trigger_stamp(self):
        base = int(self.sc.get("trigger_base_ns", 1000000000))
        return base + self.trigger * int(self.sc.get("trigger_spacing_ns", 1000000000))

    def block(self, command, index):
        body = self.peer.blocks.get((command, index))
        return body if body is not None else self.peer.default_block(command, index)

    def planned_triggers(self):
        if "triggers" in self.sc:
            return max(1, min(int(self.sc["triggers"]), MAX_TRIGGERS))
        mode_block = self.block(0x0F40, 0)
        mode, duration = (mode_block[0], struct.unpack_from("<I", mode_block, 4)[0]) \
            if len(mode_block) >= 8 else (0, 1)
        if mode == 1:
            return max(1, min(duration, MAX_TRIGGERS))
        if mode == 2:
            return MAX_TRIGGERS
        return 1

    def periods(self, index):
        body = self.block(0x0F42, index)
        if len(body) < 24:
            return 0, 0
        period, pretrigger = struct.unpack_from("<Qq", body, 8)
        return period, pretrigger

    def packet_counts(self):
        counts = self.sc.get("packets", {})
        pd_period, _ = self.periods(1)
        qtv_period, _ = self.periods(0)
        pd = counts.get("pd", -(-pd_period // PD_PACKET_NS))
        qtv = counts.get("qtv", -(-qtv_period // QTV_PACKET_NS))
        return max(0, min(int(pd), MAX_PACKETS)), max(0, min(int(qtv), MAX_PACKETS))

    def dual_layout(self):
        body = self.block(0x0F4A, 0)
        return bool(body) and body[0] != 0

    def pd_packet(self, stamp, first):
        pattern = self.sc.get("pd", {})
        # Most packets of a pulse pattern are the base value alone: packed once, so a trigger of
        # millions of samples goes out at the link's rate, not at the rate of this loop.
        dual = self.dual_layout()
        plain = plain_run(pattern, first, PD_WORDS)
        if plain is not None and not dual:
            key = (plain, int(pattern.get("flags", 0)) & 3)
            words = self.plain_words.get(key)
            if words is None:
                word = (wrap(plain, 14) & 0x3FFF) | (key[1] << 14)
                words = struct.pack("<%dH" % PD_WORDS, *([word] * PD_WORDS))
                self.plain_words[key] = words
            return struct.pack("<Q", stamp) + words
        if dual:
            high = pattern.get("high", {"kind": "constant", "value": 0})
            words = [(wrap(pattern_value(pattern, first + i), 8) & 0xFF)
                     | ((wrap(pattern_value(high, first + i), 8) & 0xFF) << 8)
                     for i in range(PD_WORDS)]
        else:
            flags = (int(pattern.get("flags", 0)) & 3) << 14
            words = [(wrap(pattern_value(pattern, first + i), 14) & 0x3FFF) | flags
                     for i in range(PD_WORDS)]
        return struct.pack("<Q%dH" % PD_WORDS, stamp, *words)

    def qtv_packet(self, stamp, first):
        pattern = self.sc.get("qtv", {})
        voltage = pattern.get("voltage", {"kind": "constant", "value": 0})
        flags = int(pattern.get("flags", 0)) & 0xFF
        words = []
        for r in range(QTV_RECORDS):
            charge0 = wrap(pattern_value(pattern, 2 * (first + r)), 24) & 0xFFFFFF
            charge1 = wrap(pattern_value(pattern, 2 * (first + r) + 1), 24) & 0xFFFFFF
            tv = wrap(pattern_value(voltage, first + r), 24) & 0xFFFFFF
            words += [(charge0 << 8) | flags, (charge1 << 8) | flags, tv]
        return struct.pack("<Q%dI" % (3 * QTV_RECORDS), stamp, *words)

    def make_stream(self):
        """The data frames of the current trigger, PD stream first, made as they are sent."""
        respond = self.peer.response
        trigger = self.trigger_stamp()
        pd_count, qtv_count = self.packet_counts()
        _, pd_pre = self.periods(1)
        _, qtv_pre = self.periods(0)
        end = not self.sc.get("no_end_packet")
        pd_start = max(0, trigger + pd_pre)
        for j in range(pd_count):
            yield respond(PD_PACKET, 0, self.pd_packet(pd_start + j * PD_PACKET_NS, j * PD_WORDS))
        if end:
            yield respond(PD_PACKET, 0, struct.pack("<Q", pd_start + pd_count * PD_PACKET_NS))
        qtv_start = max(0, trigger + qtv_pre)
        for j in range(qtv_count):
            yield respond(QTV_PACKET, 0, self.qtv_packet(qtv_start + j * QTV_PACKET_NS,
                                                         j * QTV_RECORDS))
        if end:
            yield respond(QTV_PACKET, 0, struct.pack("<Q", qtv_start + qtv_count * QTV_PACKET_NS))

    def next_trigger(self):
        self.trigger += 1
        self.triggers_left -= 1
        self.set_state(WAITING if self.triggers_left > 0 else TERMINATED)

    def trigger_due(self):
        """Whether the waiting trigger may come: the trigger interval has passed since the last
        one began."""
        interval = min(float(self.sc.get("trigger_interval_ms", 0)),
                       MAX_TRIGGER_INTERVAL_MS) / 1000.0
        return (interval <= 0 or self.trigger_began is None
                or time.monotonic() - self.trigger_began >= interval)

    def set_state(self, state):
        self.state = state
        self.polls_in_state = 0

    # --- answers ---

    def poll(self):
        """The state byte of a 0x0F41 answer."""
        self.polls += 1
        for step in self.sc.get("script", []):
            if int(step.get("poll", -1)) == self.polls:
                self.set_state(int(step.get("state", 0)) & 0xFF)
                return self.state
        if self.stream is not None:
            return TRANSFERRING
        state = self.state
        self.polls_in_state += 1
        if (state == WAITING and self.polls_in_state >= int(self.sc.get("waiting_polls", 1))
                and self.trigger_due()):
            self.trigger_began = time.monotonic()
            self.set_state(RUNNING)
        elif state == RUNNING and self.polls_in_state >= int(self.sc.get("running_polls", 1)):
            self.set_state(PREPARING)
        return state

    def command(self, command, ack):
        """Follows an answered measurement command."""
        if ack != 0:
            return
        if command == START:
            self.trigger = 0
            self.triggers_left = self.planned_triggers()
            self.stream = None
            self.sent = 0
            self.trigger_began = None
            self.set_state(WAITING)
        elif command == STOP:
            self.stream = None
            self.set_state(IDLE)
        elif command == TRANSFER and self.state in (PREPARING, RUNNING, WAITING):
            self.stream = self.make_stream()
        elif command == DISCARD and self.state == PREPARING:
            self.next_trigger()

    def timestamps(self, index):
        return struct.pack("<B3xQ", index, self.trigger_stamp())

    # --- streaming, a batch per turn of the connection loop ---

    def busy(self):
        return self.stream is not None

    def send_some(self, conn):
        """Sends the next packets of the stream; False when the connection is to be dropped."""
        interval = min(float(self.sc.get("interval_ms", 0)), MAX_INTERVAL_MS) / 1000.0
        batch = 1 if interval > 0 else max(1, int(self.sc.get("batch", 64)))
        drop = self.sc.get("drop_after_packets")
        for _ in range(batch):
            if self.stream is None:
                break
            if interval > 0 and time.monotonic() - self.last_sent < interval:
                return True
            if drop is not None and self.sent >= int(drop):
                return False
            frame = next(self.stream, None)
            if frame is None:
                self.stream = None
                self.next_trigger()
                break
            conn.sendall(frame)
            self.sent += 1
            self.last_sent = time.monotonic()
        return True
