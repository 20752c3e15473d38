#!/usr/bin/env python3
"""Writes pdlocevent.bin: the stored 96 bytes of one located PD event, little-endian.

Written from the stored layout alone (standard library only); run by hand, output checked in:
    python3 tests/processing/pdanalysis/make_event_image.py
"""

import os
import struct

# removed, 7 padding bytes, fromFarEnd, 7 padding bytes, amplitude, secondAmplitude, time,
# secondTime, timeDifference, position, distanceFromFarEnd, testVoltage, reserved (doubles),
# classFlags, operationMode (int32).
LAYOUT = "<?7x?7x9dii"

VALUES = (True, True, 1.5, -0.75, 1.25e-6, 3.5e-6, 2.25e-6, 123.456, 876.544, 12000.5, 0.0,
          0x24, 6)


def main():
    image = struct.pack(LAYOUT, *VALUES)
    assert len(image) == 96
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pdlocevent.bin")
    with open(path, "wb") as out:
        out.write(image)


if __name__ == "__main__":
    main()
