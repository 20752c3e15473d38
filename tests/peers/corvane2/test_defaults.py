#!/usr/bin/env python3
"""Reads every parameter block the PD device peer answers by default and checks its length and
field types against the answer layouts of the protocol, so a peer that answers a block in the
wrong shape cannot make the program fall back to a default without a test noticing.

Run with the build folder as the only argument; CORVANE_SOURCE_DIR names the source tree.
"""

import math
import struct
import sys

from test_corvane2_peer import Client, check, run_peer

import tempfile


def ascii_text(value):
    return all(32 <= b < 127 for b in value)


def finite_floats(payload, offsets):
    return all(math.isfinite(struct.unpack_from("<f", payload, o)[0]) for o in offsets)


def counted_values(head):
    """Blocks whose byte 1 counts the 4-byte values that follow a fixed head."""
    return lambda p: len(p) == head + 4 * p[1]


def device_type(value):
    # Device types the configuration page offers: 0 unknown to 4.
    return value.isdigit() and 0 <= int(value) <= 4


def calibration(value):
    # Volts per full scale of the test-voltage input: a divider of kilovolts, not a unit factor.
    x = struct.unpack("<d", value)[0]
    return math.isfinite(x) and 1e3 <= x <= 1e6


# (name, command, indexes, exact length or None, check of the whole answer payload)
BLOCKS = [
    ("identify", 0x0100, [None], 54,
     lambda p: all(b == 0 or 32 <= b < 127 for b in p[16:48]) and p[53] >= 2),
    ("measurement state", 0x0F41, [None], None, lambda p: len(p) == 2 + p[1]),
    ("measurement timings", 0x0F42, range(5), 40,
     lambda p: p[1:4] == b"\0\0\0" and struct.unpack_from("<Q", p, 8)[0] > 0),
    ("trigger", 0x0F44, range(2), None, counted_values(16)),
    ("filter", 0x0F45, [32 * a + f for a in range(3) for f in range(5)], None,
     lambda p: counted_values(4)(p) and finite_floats(p, range(4, len(p), 4))),
    ("gating", 0x0F46, range(8), 12, lambda p: p[1] in (0, 1)),
    ("gain value", 0x0F47, range(9), 8, lambda p: finite_floats(p, [4])),
    ("gain levels", 0x0F48, range(9), None,
     lambda p: (p[1] == 1 and len(p) == 16) or (p[1] == 0 and len(p) == 8 + 4 * p[4])),
    ("extended muxer", 0x0F4A, [None], 4, lambda p: True),
    ("ADC configuration", 0x0F4B, range(4), 2, lambda p: p[1] in (0, 1)),
    ("digital channel", 0x0F4C, range(8), 9, lambda p: p[1] == 0),
    ("ADC statistics", 0x0F4F, [None], 20, lambda p: finite_floats(p, [4, 8, 12, 16])),
    ("fan control", 0x0F84, [None], 20, lambda p: finite_floats(p, [0, 4, 8, 12, 16])),
]

# Device configuration entries (0x0F83 index -> name, width of the value or None, check).
DEVICE_PARAMETERS = {
    0: ("serial number", 8, lambda v: struct.unpack("<Q", v)[0] > 0),
    1: ("MAC address", 6, lambda v: True),
    2: ("IP address", 4, lambda v: True),
    3: ("info string", None, lambda v: len(v) > 0 and ascii_text(v)),
    4: ("IP port", 2, lambda v: struct.unpack("<H", v)[0] > 0),
    5: ("IP netmask", 4, lambda v: True),
    6: ("IP gateway", 4, lambda v: True),
    7: ("test voltage calibration", 8, calibration),
    8: ("device type", None, device_type),
}


def request(client, command, index):
    client.send(command, b"" if index is None else bytes([index]))
    header, _, ack, payload = client.response()
    check(header == 0x8000 | command and ack == 0, "%04x answered %04x ack %d"
          % (command, header, ack))
    return payload


def main():
    failures = []
    with tempfile.TemporaryDirectory() as directory:
        process, port, _ = run_peer({}, directory)
        try:
            client = Client(port)
            for name, command, indexes, length, valid in BLOCKS:
                for index in indexes:
                    payload = request(client, command, index)
                    where = "%s %04x:%s" % (name, command, index)
                    if index is not None and payload[:1] != bytes([index]):
                        failures.append("%s does not start with its index" % where)
                    elif length is not None and len(payload) != length:
                        failures.append("%s is %d bytes, not %d" % (where, len(payload), length))
                    elif not valid(payload):
                        failures.append("%s holds %s" % (where, payload.hex()))
            for index, (name, width, valid) in DEVICE_PARAMETERS.items():
                payload = request(client, 0x0F83, index)
                value = payload[1:]
                where = "device parameter %d (%s)" % (index, name)
                if payload[:1] != bytes([index]):
                    failures.append("%s does not start with its index" % where)
                elif width is not None and len(value) != width:
                    failures.append("%s is %d bytes, not %d" % (where, len(value), width))
                elif not valid(value):
                    failures.append("%s holds %s" % (where, value.hex()))
            # What the program writes back in an entry's own shape is taken; another shape is
            # refused and nothing is stored.
            for index, value, ack in [(7, struct.pack("<d", 30000.0), 0),
                                      (7, struct.pack("<f", 30000.0), 1),
                                      (8, b"3", 0), (8, b"\x03", 1), (4, b"\x01\x02\x03", 1)]:
                client.send(0x0F63, bytes([index]) + value)
                _, _, got, _ = client.response()
                if got != ack:
                    failures.append("setting entry %d to %s: ack %d" % (index, value.hex(), got))
            if request(client, 0x0F83, 7)[1:] != struct.pack("<d", 30000.0):
                failures.append("the calibration set in its own shape was not stored")
        except AssertionError as error:
            failures.append(str(error))
        finally:
            process.kill()
            process.wait(10)
    for failure in failures:
        print("FAIL:", failure)
    print("ok" if not failures else "failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
