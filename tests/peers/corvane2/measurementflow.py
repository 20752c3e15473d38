"""Measurement flow of the PD device peer: start and stop, measurement and channel states,
measurement data blocks and their transfer or discarding, and a connection drop mid-measurement.

Written from the protocol description alone, like the peer it extends. Standard library only.

Scenario key "measurement" (JSON object; absent: the peer's plain answers stay in force):
  start_ack / stop_ack: int        acknowledge code of 0x0F00 / 0x0F01 (default: the peer's
                                   ack_by_command, else 0)
  state: int                       measurement state before the first start (default 1 ready)
  script: [{"poll": n, "state": s}]   at the n-th 0x0F41 since the peer started report state s
                                   instead, out of turn (it becomes the current state)
  blocks: {"2": {...}}             a data block per channel kind (0 muxer, 1 test voltage,
                                   2-4 charge 0-2), announced once the measurement runs:
      triggers: int                triggers in the block (default 1)
      packets: int                 data packets per trigger (default 2)
      samples: int                 samples per packet (default 16)
      signal: [int, ...]           sample values, repeated as needed (default a ramp)
      gain: [g0, g1]               gain codes in 1/256 dB (default [0, 0])
      layout: int                  source 0 only: 0 one 16-bit channel, 1 two 8-bit channels
      repeat: int                  blocks of this kind, one after the other (default 1)
      pulse_pairs: {...}           instead of signal: per trigger, the pulse of each PD site and
                                   its reflection from the far end (kind 0), or one charge value
                                   per site (kinds 2-4):
          length_m: number         cable length (default 1000)
          velocity_m_s: number     full propagation velocity v (default 1.6e8)
          sample_rate_hz: number   sample rate of the PD samples (default 1.25e8)
          sites_m: [number, ...]   PD site positions from the measuring end (default [250, 600])
          amplitude: int           pulse height in samples, or the charge value in units of
                                   256, the lowest analogue bit of a charge word (default 12000)
          reflection: number       reflected pulse height as a share of the pulse (default 0.5)
          first_sample: int        sample of the first site's pulse (default 200)
          spacing: int             samples between the pulses of two sites (default 4000)
          width: number            > 0: Gaussian pulses of this standard deviation in samples
                                   instead of the short two-sample pulse (default 0)
          noise: int               > 0: a noise floor of this peak height under the pulses, the
                                   same for every trigger (default 0: quiet between the pulses)
                                   The reflection of a site at x comes 2 (length - x) / v after
                                   its pulse, so a localisation finds x again.
      calibrator: {...}            instead of signal or pulse_pairs: a calibrator at the
                                   measuring end of the cable, the same pulse pair in every
                                   trigger (its pulse, and the reflection from the far end
                                   2 length / v later):
          charge_c: number         the calibrator's nominal charge in C (default 1e-10)
          counts: int              pulse height in samples at that charge (default 12000)
          level_c: number          the charge injected (default charge_c); the sensitivity
                                   check sets the level it checks, and the heights scale with
                                   level_c / charge_c
          length_m, velocity_m_s, sample_rate_hz, reflection, first_sample, width, noise:
                                   as for pulse_pairs
  interval_ms: number              at least this long between two blocks of one kind, so that
                                   the blocks come at a set rate (default 0: as fast as fetched)
  state_bit7: [kind, ...]          kinds whose channel-state byte also carries bit 7
  drop_after_transfers: n          close the connection on the n-th 0x0F5B instead of answering
  drop_after_running_polls: n      close the connection on the n-th 0x0F41 while running

Measurement states: 1 ready, 2 starting, 3 running, 8 stopping, 9 stopped. After an accepted
start the state reads starting once, then running; after an accepted stop stopping once, then
stopped. Channel-state bytes are kind | 0x40 while a block waits (| 0x80 when scripted).
0x0F5B k streams the waiting block of kind k as data packets of source k, each trigger ended
by a 24-byte packet without samples; 0x0F06 k discards it.
"""

import math
import random
import struct
import time

START = 0x0F00
STOP = 0x0F01
DISCARD = 0x0F06
MEAS_STATE = 0x0F41
TRANSFER_DATA = 0x0F5B

READY, STARTING, RUNNING, STOPPING, STOPPED = 1, 2, 3, 8, 9
KINDS = range(5)
# Weight of the lowest analogue bit of a 32-bit charge word.
CHARGE_LSB = 256
MAX_SAMPLES = 16383  # keeps a 32-bit packet within one frame
MAX_TRIGGERS = 1000
MAX_PACKETS = 1000

# Returned instead of frames: the peer closes the connection.
DROP = object()


def reflection_delay_samples(pairs, site):
    """Samples between the pulse of a site and its reflection from the far end."""
    length = float(pairs.get("length_m", 1000.0))
    velocity = float(pairs.get("velocity_m_s", 1.6e8))
    rate = float(pairs.get("sample_rate_hz", 1.25e8))
    if velocity <= 0 or rate <= 0:
        return 0
    return int(round(2.0 * (length - float(site)) / velocity * rate))


def calibrator_pairs(calibrator):
    """The calibrator as pulse pairs: one site at the measuring end, its height set by the charge
    injected relative to the nominal charge."""
    nominal = float(calibrator.get("charge_c", 1e-10))
    level = float(calibrator.get("level_c", nominal))
    counts = int(calibrator.get("counts", 12000))
    height = int(round(counts * level / nominal)) if nominal > 0 else 0
    pairs = {key: calibrator[key] for key in
             ("length_m", "velocity_m_s", "sample_rate_hz", "reflection", "first_sample",
              "width", "noise")
             if key in calibrator}
    pairs["sites_m"] = [0.0]
    pairs["amplitude"] = max(-32768, min(32767, height))
    return pairs


def pulse_pair_signal(kind, pairs, total):
    """The samples of one trigger: pulse pairs of the PD sites (kind 0) or their charges."""
    sites = list(pairs.get("sites_m", [250.0, 600.0]))[:64]
    amplitude = int(pairs.get("amplitude", 12000))
    if kind != 0:
        # One charge value per site, in the order of the pulses; the rest of the block is quiet.
        # The height stands in bits 8-31 of the charge word: bits 0-7 carry the binary channels
        # (overflow and gating flags), which a charge alone leaves clear.
        values = [amplitude * CHARGE_LSB] * len(sites)
        return (values + [0] * max(0, total - len(values)))[:max(total, 1)]
    signal = [0] * max(total, 1)
    reflection = float(pairs.get("reflection", 0.5))
    first = max(0, int(pairs.get("first_sample", 200)))
    spacing = max(1, int(pairs.get("spacing", 4000)))
    width = float(pairs.get("width", 0.0))
    noise = max(0, int(pairs.get("noise", 0)))
    if noise > 0:
        floor = random.Random(7)
        signal = [floor.randint(-noise, noise) for _ in signal]
    for i, site in enumerate(sites):
        start = first + i * spacing
        echo = start + reflection_delay_samples(pairs, site)
        for index, height in ((start, amplitude), (echo, int(round(amplitude * reflection)))):
            if width > 0:
                # A Gaussian pulse centred on the sample, over +-6 standard deviations.
                reach = int(math.ceil(6 * width))
                for offset in range(-reach, reach + 1):
                    if 0 <= index + offset < len(signal):
                        value = height * math.exp(-0.5 * (offset / width) ** 2)
                        signal[index + offset] += int(round(value))
                continue
            # A short pulse: its peak and a half-height sample after it.
            for offset, value in ((0, height), (1, height // 2)):
                if 0 <= index + offset < len(signal):
                    signal[index + offset] = value
    return [max(-32768, min(32767, value)) for value in signal]


class MeasurementFlow:
    def __init__(self, scenario):
        self.cfg = scenario.get("measurement")
        self.enabled = self.cfg is not None
        cfg = self.cfg or {}
        self.state = cfg.get("state", READY)
        self.pending = None  # the state the current one turns into at the next poll
        self.waiting = set()
        self.left = {int(k): max(0, int(b.get("repeat", 1)))
                     for k, b in cfg.get("blocks", {}).items() if int(k) in KINDS}
        self.block_index = {}
        self.announced = {}  # kind -> when its last block became waiting
        self.polls = 0
        self.running_polls = 0
        self.transfers = 0

    # --- states ---

    def poll(self):
        cfg = self.cfg
        self.polls += 1
        for step in cfg.get("script", []):
            if step.get("poll") == self.polls:
                self.state = step.get("state", self.state)
                self.pending = None
        if self.state == RUNNING:
            self.running_polls += 1
            interval = max(0.0, float(cfg.get("interval_ms", 0))) / 1000.0
            now = time.monotonic()
            for kind, left in self.left.items():
                if left > 0 and kind not in self.waiting and (
                        kind not in self.announced or now - self.announced[kind] >= interval):
                    self.waiting.add(kind)
                    self.announced[kind] = now
                    self.left[kind] = left - 1
            limit = cfg.get("drop_after_running_polls")
            if limit is not None and self.running_polls >= limit:
                return DROP
        bit7 = set(cfg.get("state_bit7", []))
        channels = bytes(k | (0x40 if k in self.waiting else 0) | (0x80 if k in bit7 else 0)
                         for k in KINDS)
        body = bytes([self.state, len(channels)]) + channels
        # Starting and stopping are read once; the next poll finds the state they lead to.
        if self.pending is not None:
            self.state, self.pending = self.pending, None
        return body

    # --- data ---

    def block_packets(self, kind):
        spec = self.cfg.get("blocks", {}).get(str(kind), {})
        index = self.block_index.get(kind, 0)
        self.block_index[kind] = index + 1
        triggers = max(1, min(int(spec.get("triggers", 1)), MAX_TRIGGERS))
        per_trigger = max(1, min(int(spec.get("packets", 2)), MAX_PACKETS))
        count = max(1, min(int(spec.get("samples", 16)), MAX_SAMPLES))
        if "calibrator" in spec:
            signal = pulse_pair_signal(kind, calibrator_pairs(spec["calibrator"]),
                                       per_trigger * count)
        elif "pulse_pairs" in spec:
            signal = pulse_pair_signal(kind, spec["pulse_pairs"], per_trigger * count)
        else:
            signal = spec.get("signal") or [i * 65536 for i in range(count)]
        gains = (list(spec.get("gain", [0, 0])) + [0, 0])[:2]
        layout = int(spec.get("layout", 0)) if kind == 0 else 0
        packets = []
        for t in range(triggers):
            trigger = 1000000000 * (index * MAX_TRIGGERS + t + 1)
            stamp = trigger
            for p in range(per_trigger):
                stamp = trigger + 1000 * (p + 1)
                samples = [signal[(p * count + i) % len(signal)] for i in range(count)]
                packets.append(self.packet(kind, layout, gains, trigger, stamp, samples))
            packets.append(self.packet(kind, layout, gains, trigger, stamp, []))
        return packets

    @staticmethod
    def packet(source, layout, gains, trigger, stamp, samples):
        head = struct.pack("<BB2xhhQQ", source, layout, gains[0], gains[1], trigger, stamp)
        if source == 0 and layout == 0:
            body = b"".join(struct.pack("<h", max(-32768, min(32767, s))) for s in samples)
        elif source == 0:
            body = b"".join(struct.pack("<bb", max(-128, min(127, s)), max(-128, min(127, -s)))
                            for s in samples)
        else:
            body = b"".join(struct.pack("<I", s & 0xFFFFFFFF) for s in samples)
        return head + body

    # --- the hook ---

    def answer(self, peer, command, payload):
        """None when the peer answers as usual; DROP; or the bytes of the answer frames."""
        if not self.enabled or command not in (START, STOP, DISCARD, MEAS_STATE, TRANSFER_DATA):
            return None
        state_code = peer.sc.get("state_code", 0)
        if command == MEAS_STATE:
            body = self.poll()
            if body is DROP:
                return DROP
            return peer.response(command, 0, body, state_code)
        kind = payload[0] if payload else 0
        if command == START:
            ack = self.cfg.get("start_ack", peer.ack_for(command, 0, False))
            if ack == 0:
                self.state, self.pending = STARTING, RUNNING
            return peer.response(command, ack, b"", state_code)
        if command == STOP:
            ack = self.cfg.get("stop_ack", peer.ack_for(command, 0, False))
            if ack == 0:
                self.state, self.pending = STOPPING, STOPPED
            return peer.response(command, ack, b"", state_code)
        if command == DISCARD:
            self.waiting.discard(kind)
            return peer.response(command, 0, b"", state_code)
        self.transfers += 1
        limit = self.cfg.get("drop_after_transfers")
        if limit is not None and self.transfers >= limit:
            return DROP
        if kind not in self.waiting:
            return peer.response(command, 0, b"", state_code)
        self.waiting.discard(kind)
        return b"".join(peer.response(command, 0, p, state_code) for p in self.block_packets(kind))
