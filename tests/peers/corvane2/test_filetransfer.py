#!/usr/bin/env python3
"""Checks the peer's file transfer checksum against an independent CRC-32.

Run with the build folder as the only argument; CORVANE_SOURCE_DIR names the source tree.
"""

import os
import random
import sys
import zlib

sys.path.insert(0, os.path.join(os.environ.get("CORVANE_SOURCE_DIR",
                                               os.path.dirname(__file__) + "/../../.."),
                                "tests", "peers", "corvane2"))

import filetransfer  # noqa: E402


def main():
    assert filetransfer.crc32_jam(b"123456789") == 0x340BC6D9
    assert filetransfer.crc32_jam(b"") == 0xFFFFFFFF
    generator = random.Random(7)
    for length in (1, 100, 65000, 130001):
        data = bytes(generator.getrandbits(8) for _ in range(length))
        # The device's checksum is the complement of the common CRC-32.
        assert filetransfer.crc32_jam(data) == zlib.crc32(data) ^ 0xFFFFFFFF, length
    print("filetransfer checksum ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
