#!/usr/bin/env python3
"""Checks the calibrator of the PD device peer: every trigger carries the same pulse at the
measuring end and its reflection from the far end 2 length / v later, with a height that follows
the injected charge; the charge blocks carry that height once.

Run with the build folder as the only argument; CORVANE_SOURCE_DIR names the source tree.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.environ.get("CORVANE_SOURCE_DIR",
                                               os.path.dirname(__file__) + "/../../.."),
                                "tests", "peers", "corvane2"))

import measurementflow  # noqa: E402

HEAD = 24


def check(condition, message):
    if not condition:
        print("FAIL:", message)
        sys.exit(1)


def triggers_of(packets, kind):
    """The samples of each trigger; a trigger ends with a packet without samples."""
    triggers, values = [], []
    for packet in packets:
        check(len(packet) >= HEAD and packet[0] == kind, "packet source")
        body = packet[HEAD:]
        if not body:
            triggers.append(values)
            values = []
        elif kind == 0:
            values += [v for (v,) in struct.iter_unpack("<h", body)]
        else:
            values += [v for (v,) in struct.iter_unpack("<I", body)]
    check(not values, "every trigger ends with an empty packet")
    return triggers


def flow_with(calibrator):
    return measurementflow.MeasurementFlow({"measurement": {"blocks": {
        "0": {"triggers": 3, "packets": 2, "samples": 2000, "calibrator": calibrator},
        "2": {"triggers": 1, "packets": 1, "samples": 8, "calibrator": calibrator}}}})


def main():
    calibrator = {"charge_c": 1e-10, "counts": 10000, "length_m": 1000,
                  "velocity_m_s": 1.6e8, "sample_rate_hz": 1.25e8, "first_sample": 100}
    flow = flow_with(calibrator)
    triggers = triggers_of(flow.block_packets(0), 0)
    check(len(triggers) == 3, "three triggers")
    check(all(t == triggers[0] for t in triggers), "the same pulse pair in every trigger")
    pd = triggers[0]
    check(len(pd) == 4000, "two packets of 2000 samples")
    # 2 x 1000 m / 1.6e8 m/s = 12.5 us = 1562.5 samples, rounded to even.
    peaks = [i for i, v in enumerate(pd) if v > 0 and (i == 0 or pd[i - 1] <= v) and
             (i + 1 == len(pd) or pd[i + 1] < v)]
    check(peaks == [100, 100 + 1562], "pulse and reflection places %s" % peaks)
    check(pd[100] == 10000 and pd[1662] == 5000, "pulse and reflection heights")
    length = (peaks[1] - peaks[0]) / 1.25e8 * 1.6e8 / 2
    check(abs(length - 1000) < 1.0, "cable length found again: %.2f m" % length)
    charge = triggers_of(flow.block_packets(2), 2)[0]
    # The height stands above the eight binary-channel bits, which stay clear.
    check(charge[0] == 10000 * 256 and not any(charge[1:]), "one charge value")
    check(all(v & 0xFF == 0 for v in charge), "no binary channel set")

    # The sensitivity check: the same source at a chosen level scales the heights.
    table = ((2e-11, 2000), (1e-10, 10000), (5e-10, 32767))
    for level, height in table:
        source = dict(calibrator, level_c=level)
        pd = triggers_of(flow_with(source).block_packets(0), 0)[0]
        check(pd[100] == height, "level %g gives %d, not %d" % (level, height, pd[100]))
        check(pd[1662] == int(round(height * 0.5)), "reflection at level %g" % level)

    # Gaussian pulses over a noise floor, as the locator of a real record expects: the peaks
    # stay in place and every trigger carries the same record.
    source = dict(calibrator, width=3.0, noise=40)
    shaped = triggers_of(flow_with(source).block_packets(0), 0)
    check(all(t == shaped[0] for t in shaped), "the same noisy pulse pair in every trigger")
    pd = shaped[0]
    check(max(range(len(pd)), key=lambda i: pd[i]) == 100, "the pulse peaks at its sample")
    echo = max(range(1000, len(pd)), key=lambda i: pd[i])
    check(echo == 1662, "the reflection peaks at sample %d" % echo)
    check(abs(pd[100] - 10000) <= 40 and abs(pd[1662] - 5000) <= 40, "shaped heights")
    check(any(v != 0 for v in pd[400:1400]), "a noise floor between the pulses")

    # A nominal charge of zero injects nothing.
    pd = triggers_of(flow_with(dict(calibrator, charge_c=0)).block_packets(0), 0)[0]
    check(not any(pd), "no pulse without a nominal charge")
    print("ok")


if __name__ == "__main__":
    main()
