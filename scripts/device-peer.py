#!/usr/bin/env python3
"""Starts the PD device peer of the tests as a device to try the program with, without hardware.

The peer (tests/peers/corvane2/corvane2_peer.py) speaks the PD device's protocol on 127.0.0.1,
on a port it chooses. This script starts it with a scenario of two PD sites on a 1000 m cable
(at 250 m and 600 m, with their reflections from the far end, a 50 Hz test voltage and a few
discharges per record) and enters it in the program's device list as "PD device peer", under
the same entry at every start, with the peer's address. The peer ends by itself after its
lifetime (at most ten minutes) or on Ctrl+C; start it again, then restart the program, which
reads the device list at start.

The device list is "devices.cfg" in the data folder: by default the one ./run.sh uses
(${XDG_DATA_HOME:-~/.local/share}/corvane/data); --data-dir names another, as for the program.

Usage: scripts/device-peer.py [--data-dir DIR] [--lifetime S]
"""

import argparse
import json
import math
import os
import re
import signal
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
PEER = os.path.join(SOURCE, "tests", "peers", "corvane2", "corvane2_peer.py")
PD_PLUGIN_UUID = "462018FC-392C-4619-B9CE-D63DA9DC1625"
# The device list entry of the peer: one entry, reused at every start.
ENTRY = "5D3C2B8E-7A41-4E0F-9C6B-2F1A0D9E4B73"
NAME = "PD device peer"
BLOCKS = 6000          # records per channel: ten minutes at one record every 100 ms
INTERVAL_MS = 100
FREQUENCY = 50.0       # of the test voltage


def user_data_folder():
    base = os.environ.get("XDG_DATA_HOME", "")
    if not base.startswith("/"):
        base = os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(base, "corvane", "data")


def test_voltage_words(samples=4096 * 3):
    """A damped sine at 100 kHz, 32-bit words with the low byte clear (full scale 2^31)."""
    words = []
    for i in range(samples):
        t = i / 1e5
        value = math.exp(-3.0 * t) * math.sin(2.0 * math.pi * FREQUENCY * t)
        words.append(round(value * 1073741824.0 / 256.0) * 256)
    return words


def charge_words(samples=4096):
    """A quiet charge record with a few discharges; the value lies above the low eight bits."""
    pulses = {320: 3000, 380: 12000, 440: 6000, 1900: 24000}
    return [pulses.get(i, 0) * 256 for i in range(samples)]


def scenario():
    pd = {"triggers": 1, "repeat": BLOCKS, "packets": 5, "samples": 16000,
          "pulse_pairs": {"length_m": 1000, "velocity_m_s": 1.6e8, "sample_rate_hz": 1.25e8,
                          "sites_m": [250, 600], "amplitude": 12000, "reflection": 0.8,
                          "width": 3.0, "noise": 40}}
    voltage = {"triggers": 1, "repeat": BLOCKS, "packets": 3, "samples": 4096,
               "signal": test_voltage_words()}
    charge = {"triggers": 1, "repeat": BLOCKS, "packets": 3, "samples": 4096,
              "signal": charge_words()}
    return {
        "identify": {"protocol": 2, "firmware": 23, "software": 11, "hardware": 4,
                     "device_type": 0},
        "blocks": {"0f4a": "00000400"},
        "measurement": {"blocks": {"0": pd, "1": voltage, "2": charge},
                        "interval_ms": INTERVAL_MS},
    }


def enter_device(device_list, address):
    """Writes the peer's entry into the device list, leaving every other entry as it stands."""
    text = ""
    if os.path.exists(device_list):
        with open(device_list, encoding="utf-8") as f:
            text = f.read()
    entry = "[%s]\nName=%s\nPluginUuid=%s\nNetworkAddress=%s\n" % (
        ENTRY, NAME, PD_PLUGIN_UUID, address)
    # The entry runs from its group line to the next group line or the end.
    pattern = re.compile(r"^\[%s\]\n(?:(?!\[).*\n?)*" % re.escape(ENTRY), re.MULTILINE)
    if pattern.search(text):
        text = pattern.sub(lambda _: entry + "\n", text, count=1)
    else:
        if text and not text.endswith("\n"):
            text += "\n"
        text += ("\n" if text else "") + entry
    os.makedirs(os.path.dirname(device_list), exist_ok=True)
    # Written beside it and renamed: a kill leaves the old list or the new one.
    temporary = device_list + ".new"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temporary, device_list)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--data-dir", default=user_data_folder(),
                        help="the program's data folder (default: the one ./run.sh uses)")
    parser.add_argument("--lifetime", type=float, default=600.0,
                        help="seconds until the peer ends (at most 600)")
    args = parser.parse_args()
    # Ended by a signal, the peer is ended with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump(scenario(), f)
        scenario_file = f.name
    peer = subprocess.Popen([sys.executable, PEER, "--lifetime", str(args.lifetime),
                             "--scenario", scenario_file],
                            stdout=subprocess.PIPE, stdin=subprocess.PIPE, text=True)
    try:
        port = peer.stdout.readline().strip()
        if not port.isdigit():
            print("The device peer did not start.", file=sys.stderr)
            return 1
        address = "127.0.0.1:" + port
        device_list = os.path.join(os.path.abspath(args.data_dir), "devices.cfg")
        enter_device(device_list, address)
        print("PD device peer listening on %s, entered as \"%s\" in %s" % (
            address, NAME, device_list), flush=True)
        print("It ends after %.0f s or on Ctrl+C." % min(args.lifetime, 600.0), flush=True)
        return peer.wait()
    except KeyboardInterrupt:
        return 0
    finally:
        if peer.poll() is None:
            peer.terminate()
            try:
                peer.wait(5)
            except subprocess.TimeoutExpired:
                peer.kill()
        os.unlink(scenario_file)


if __name__ == "__main__":
    sys.exit(main())
