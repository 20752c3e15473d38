#!/usr/bin/env python3
"""Checks the pulse pairs of the PD device peer's streaming scenario: each PD site's pulse is
followed by its reflection from the far end after 2 (length - x) / v, and the charge blocks carry
one value per site.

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


def samples_of(packets, kind):
    values = []
    for packet in packets:
        check(len(packet) >= HEAD and packet[0] == kind, "packet source")
        body = packet[HEAD:]
        if kind == 0:
            values += [v for (v,) in struct.iter_unpack("<h", body)]
        else:
            values += [v for (v,) in struct.iter_unpack("<I", body)]
    return values


def main():
    pairs = {"length_m": 1000, "velocity_m_s": 1.6e8, "sample_rate_hz": 1.25e8,
             "sites_m": [250, 600], "amplitude": 12000, "first_sample": 100, "spacing": 3000}
    scenario = {"measurement": {"blocks": {
        "0": {"packets": 4, "samples": 4000, "pulse_pairs": pairs},
        "2": {"packets": 1, "samples": 16, "pulse_pairs": pairs}}}}
    flow = measurementflow.MeasurementFlow(scenario)

    pd = samples_of(flow.block_packets(0), 0)
    check(len(pd) == 16000, "one trigger of 4 x 4000 samples")
    peaks = [i for i, v in enumerate(pd) if v > 0 and (i == 0 or pd[i - 1] <= v) and
             (i + 1 == len(pd) or pd[i + 1] < v)]
    # 250 m: 2 x 750 m / 1.6e8 m/s = 9.375 us = 1171.875 samples; 600 m: 5 us = 625 samples.
    check(peaks == [100, 100 + 1172, 3100, 3100 + 625], "pulse and reflection places %s" % peaks)
    check(pd[100] == 12000 and pd[101] == 6000, "pulse shape")
    check(pd[1272] == 6000, "reflection height")
    for pulse, echo, site in ((100, 1272, 250), (3100, 3725, 600)):
        distance = 1000 - (echo - pulse) / 1.25e8 * 1.6e8 / 2
        check(abs(distance - site) < 1.0, "site %s found at %.2f m" % (site, distance))

    charge = samples_of(flow.block_packets(2), 2)
    check(charge[:2] == [12000 * 256] * 2 and not any(charge[2:]), "one charge per site")

    # A site beyond the cable end or a zero velocity gives no reflection delay.
    check(measurementflow.reflection_delay_samples({"velocity_m_s": 0}, 10) == 0, "no velocity")
    print("ok")


if __name__ == "__main__":
    main()
