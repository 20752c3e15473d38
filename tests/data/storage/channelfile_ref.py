#!/usr/bin/env python3
"""Independent reader and writer of channel data files, from the format's description alone.

    channelfile_ref.py write FOLDER        writes the fixtures and FOLDER/manifest.json
    channelfile_ref.py check FILE...       reports every deviation from the format; exit 1 if any
    channelfile_ref.py dump FILE           prints what a file holds as JSON (blocks, values)

Channel data files (file type 2) and measurement files (file type 1, ".measurement") are both
understood; the measurement file's layout is described above write_measurement_fixtures.

Layout: a 12-byte file header (magic 0x000B9018, version, file type; 2 = channel data), then
blocks, each behind a 12-byte block header (uint32 type, int64 body length). Chunk blocks (type
5): erased flag byte, int32 channel id, 16-byte device uuid (RFC 4122 order), int32 data type
(2 float32 samples, 3 PD-event records of 96 bytes), double begin, double end, int64 data
length n, then n data bytes; body length 49 + n. Metadata blocks (type 6, float files only,
right after a chunk's data): int32 key, double begin, double end, a variant block; body length
32 + L. Variant block: uint32 1, int64 L (8 + payload), uint32 variant type, uint32 code,
payload. Everything little-endian.

Standard library only. Fixtures use fixed uuids and seeds, so every run writes the same bytes.
"""

import json
import math
import os
import random
import struct
import sys
import uuid

MAGIC = 0x000B9018
FILE_TYPE_CHANNEL = 2
FILE_TYPE_MEASUREMENT = 1
BLOCK_VARIANT, BLOCK_CHUNK, BLOCK_METADATA = 1, 5, 6
RECORD_SIZE = 96
ELEMENT_SIZE = {2: 4, 3: RECORD_SIZE}

DEVICE = uuid.UUID("00112233-4455-6677-8899-aabbccddeeff")
OTHER_DEVICE = uuid.UUID("6f1c2a3b-1111-4222-8333-0000000000a2")
FLOAT_CHANNEL = 7
PD_CHANNEL = 9
FLOAT_BASE = "ch_7_1"
PD_BASE = "ch_9_1"

# Variant types and codes of the table.
T_INVALID, T_BOOL, T_INT, T_UINT, T_LONGLONG, T_ULONGLONG, T_DOUBLE = 0, 1, 2, 3, 4, 5, 6
T_LIST, T_STRING, T_STRINGLIST, T_BYTEARRAY, T_DATETIME = 9, 10, 11, 12, 16
T_USHORT, T_FLOAT, T_FLOAT_OLD, T_USER_OLD, T_USER = 36, 38, 135, 127, 1024
C_PLUGIN, C_DOUBLES, C_INTS, C_LONGLONGS, C_OPMODE, C_MANAGED, C_SEMANTIC, C_POINTS = (
    10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007)
USER_CODES = {C_PLUGIN: 16, C_MANAGED: 16, C_OPMODE: 4, C_SEMANTIC: 4}
LIST_CODES = {C_DOUBLES: 8, C_INTS: 4, C_LONGLONGS: 8, C_POINTS: 16}
FIXED_PAYLOAD = {T_BOOL: 1, T_INT: 4, T_UINT: 4, T_USHORT: 4, T_LONGLONG: 8, T_ULONGLONG: 8,
                 T_DOUBLE: 8, T_FLOAT: 8, T_FLOAT_OLD: 8, T_DATETIME: 8}
KNOWN_TYPES = set(FIXED_PAYLOAD) | {T_INVALID, T_LIST, T_STRING, T_STRINGLIST, T_BYTEARRAY,
                                    T_USER, T_USER_OLD}


# ---------------------------------------------------------------------------------------------
# Writing


def file_header(version, file_type=FILE_TYPE_CHANNEL):
    return struct.pack("<Iii", MAGIC, version, file_type)


def block_header(block_type, length):
    return struct.pack("<Iq", block_type, length)


def chunk_bytes(begin, end, data, channel=FLOAT_CHANNEL, device=DEVICE, data_type=2, erased=0,
                length=None, data_length=None):
    n = len(data) if data_length is None else data_length
    body = struct.pack("<Bi16sidd", erased, channel, device.bytes, data_type, begin, end)
    body += struct.pack("<q", n) + data
    return block_header(BLOCK_CHUNK, 49 + len(data) if length is None else length) + body


def variant_block(vtype, code, payload):
    return struct.pack("<IqII", BLOCK_VARIANT, 8 + len(payload), vtype, code) + payload


def metadata_bytes(key, begin, end, variant):
    length = 32 + struct.unpack_from("<q", variant, 4)[0]
    return block_header(BLOCK_METADATA, length) + struct.pack("<idd", key, begin, end) + variant


def floats(count, seed):
    rng = random.Random(seed)
    return struct.pack("<%df" % count, *[round(rng.uniform(-5, 5), 3) for _ in range(count)])


def pd_record(invalid=0, end_flag=0, values=None, class_flags=0, localisation=-1, junk=False):
    values = values or [0.0] * 9
    reserved = bytes(range(1, 8)) if junk else bytes(7)
    return (struct.pack("<B", invalid) + reserved + struct.pack("<B", end_flag) + reserved +
            struct.pack("<9d", *values) + struct.pack("<ii", class_flags, localisation))


def pd_events(count, seed, voltages=None, junk=False):
    rng = random.Random(seed)
    records = []
    for i in range(count):
        values = [rng.uniform(0, 1) for _ in range(9)]
        values[7] = voltages[i] if voltages else rng.uniform(1e3, 3e4)
        records.append(pd_record(values=values, class_flags=rng.randrange(0, 0x140),
                                 localisation=(rng.randrange(0, 100) if junk else -1), junk=junk))
    return records


def convert_legacy(record):
    """What a reader makes of a record of a file before version 6."""
    out = bytearray(record)
    out[0] = 0
    out[1:8] = bytes(7)
    out[9:16] = bytes(7)
    out[92:96] = struct.pack("<i", -1)
    voltage = struct.unpack_from("<d", out, 72)[0]
    if voltage < 0 or voltage > 1e10:
        out[72:80] = struct.pack("<d", 0.0)
        out[0] = 1
    return bytes(out)


def hex_name(base, n, suffix="dat"):
    return "%s_%s.%s" % (base, uuid.UUID(int=0xC0FFEE00 + n).hex.upper(), suffix)


# Metadata values of the variant fixture: (key, description for the C++ side, variant bytes).
def variant_cases():
    string_list = [b"one", b"", "zw\u00f6lf".encode()]
    sl_payload = struct.pack("<i", len(string_list))
    for s in string_list:
        sl_payload += struct.pack("<q", len(s)) + s
    return [
        (1, "invalid", variant_block(T_INVALID, 0, b"")),
        (2, "bool true", variant_block(T_BOOL, 0, b"\x01")),
        (3, "int -42", variant_block(T_INT, 0, struct.pack("<i", -42))),
        (4, "uint 4000000000", variant_block(T_UINT, 0, struct.pack("<I", 4000000000))),
        (5, "ushort 0x1234 read as int", variant_block(T_USHORT, 0, struct.pack("<I", 0xAB1234))),
        (6, "longlong -5e12", variant_block(T_LONGLONG, 0, struct.pack("<q", -5000000000000))),
        (7, "ulonglong 2^63", variant_block(T_ULONGLONG, 0, struct.pack("<Q", 2 ** 63))),
        (8, "double 2.5", variant_block(T_DOUBLE, 0, struct.pack("<d", 2.5))),
        (9, "float 1.5 type 38", variant_block(T_FLOAT, 0, struct.pack("<d", 1.5))),
        (10, "float 1.5 type 135", variant_block(T_FLOAT_OLD, 0, struct.pack("<d", 1.5))),
        (11, "datetime 1700000000123 ms", variant_block(T_DATETIME, 0,
                                                        struct.pack("<q", 1700000000123))),
        (12, "string abc", variant_block(T_STRING, 0, b"abc")),
        (13, "empty string", variant_block(T_STRING, 0, b"")),
        (14, "string list", variant_block(T_STRINGLIST, 0, sl_payload)),
        (15, "byte array", variant_block(T_BYTEARRAY, 0, b"\x00\xff\x10")),
        (16, "ints 1 2 3", variant_block(T_LIST, C_INTS, struct.pack("<3i", 1, 2, 3))),
        (17, "doubles 0.5 -1", variant_block(T_LIST, C_DOUBLES, struct.pack("<2d", 0.5, -1.0))),
        (18, "longlongs 2^40", variant_block(T_LIST, C_LONGLONGS, struct.pack("<q", 2 ** 40))),
        (19, "empty list", variant_block(T_LIST, 0, b"")),
        (20, "points (1,2) (3.5,-4)", variant_block(T_LIST, C_POINTS,
                                                    struct.pack("<4d", 1, 2, 3.5, -4))),
        (21, "plugin uuid", variant_block(T_USER, C_PLUGIN, OTHER_DEVICE.bytes)),
        (22, "operation mode 5", variant_block(T_USER, C_OPMODE, struct.pack("<i", 5))),
        (23, "managed device uuid", variant_block(T_USER, C_MANAGED, DEVICE.bytes)),
        (24, "device semantic 1", variant_block(T_USER, C_SEMANTIC, struct.pack("<i", 1))),
        (25, "managed device uuid type 127", variant_block(T_USER_OLD, C_MANAGED, DEVICE.bytes)),
        (26, "unknown type 65", variant_block(65, 0, b"\x01\x02\x03\x04")),
        (27, "unknown user code 10099", variant_block(T_USER, 10099, b"\x01\x02")),
        (28, "unknown list code 10042", variant_block(T_LIST, 10042, b"\x01\x02\x03")),
    ]


def write_fixtures(folder):
    manifest = {"device": str(DEVICE), "floatChannel": FLOAT_CHANNEL, "pdChannel": PD_CHANNEL,
                "fixtures": []}

    def put(relative, content):
        path = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        return relative

    def add(**entry):
        manifest["fixtures"].append(entry)

    def chunk_entry(begin, end, data):
        return {"begin": begin, "end": end, "data": data.hex()}

    # Float channel files of every readable version: live chunks with metadata, an erased
    # chunk, and chunk blocks of another channel, device and data type.
    for version in range(2, 7):
        a = floats(10, version)
        b = floats(6, 100 + version)
        c = floats(4, 200 + version)
        content = file_header(version)
        content += chunk_bytes(0.0, 0.01, a)
        content += metadata_bytes(1, 0.0, 0.005, variant_block(T_INT, 0, struct.pack("<i", 11)))
        content += metadata_bytes(2, 0.0, 0.01, variant_block(T_STRING, 0, b"gain"))
        content += chunk_bytes(0.01, 0.016, floats(6, 999), erased=1)
        content += chunk_bytes(0.01, 0.016, b)
        content += chunk_bytes(0.02, 0.03, floats(4, 5), channel=FLOAT_CHANNEL + 1)
        content += chunk_bytes(0.03, 0.04, floats(4, 6), device=OTHER_DEVICE)
        content += chunk_bytes(0.04, 1.04, bytes(RECORD_SIZE), data_type=3)
        content += chunk_bytes(0.05, 0.054, c)
        content += metadata_bytes(3, 0.05, 0.054, variant_block(T_DOUBLE, 0,
                                                                struct.pack("<d", -0.25)))
        rel = put("float_v%d/%s" % (version, hex_name(FLOAT_BASE, version)), content)
        add(name="float_v%d" % version, kind="float", file=rel,
            channelFile="float_v%d/%s.dat" % (version, FLOAT_BASE),
            chunks=[chunk_entry(0.0, 0.01, a), chunk_entry(0.01, 0.016, b),
                    chunk_entry(0.05, 0.054, c)],
            metadata=[{"chunk": 0, "key": 1, "begin": 0.0, "end": 0.005, "int": 11},
                      {"chunk": 0, "key": 2, "begin": 0.0, "end": 0.01, "string": "gain"},
                      {"chunk": 2, "key": 3, "begin": 0.05, "end": 0.054, "double": -0.25}])

    # Two files of one series: the span [1, 1.002) erased in the first, live in the second.
    old = floats(8, 300)
    new = floats(8, 301)
    other = floats(8, 302)
    first = file_header(6) + chunk_bytes(1.0, 1.002, old, erased=1) + chunk_bytes(
        0.5, 0.502, other)
    second = file_header(6) + chunk_bytes(1.0, 1.002, new)
    put("float_series/" + hex_name(FLOAT_BASE, 20), first)
    put("float_series/" + hex_name(FLOAT_BASE, 21), second)
    add(name="float_series", kind="float", file="float_series/" + hex_name(FLOAT_BASE, 21),
        files=["float_series/" + hex_name(FLOAT_BASE, 20),
               "float_series/" + hex_name(FLOAT_BASE, 21)],
        channelFile="float_series/%s.dat" % FLOAT_BASE,
        chunks=[chunk_entry(0.5, 0.502, other), chunk_entry(1.0, 1.002, new)], metadata=[])

    # Two live copies of one span in one file, as an interrupted rewrite leaves them: the later
    # copy is the newer one.
    older = floats(6, 310)
    newer = floats(6, 311)
    rel = put("float_twolive/" + hex_name(FLOAT_BASE, 22),
              file_header(6) + chunk_bytes(3.0, 3.5, older) + chunk_bytes(3.0, 3.5, newer))
    add(name="float_twolive", kind="float", file=rel,
        channelFile="float_twolive/%s.dat" % FLOAT_BASE,
        chunks=[chunk_entry(3.0, 3.5, newer)], metadata=[], warning="Two live copies")

    # A series with a good file and a file of version 7.
    good = floats(5, 400)
    put("float_series_v7/" + hex_name(FLOAT_BASE, 30), file_header(6) + chunk_bytes(2, 3, good))
    put("float_series_v7/" + hex_name(FLOAT_BASE, 31),
        file_header(7) + chunk_bytes(4, 5, floats(5, 401)))
    add(name="float_series_v7", kind="float", channelFile="float_series_v7/%s.dat" % FLOAT_BASE,
        file="float_series_v7/" + hex_name(FLOAT_BASE, 31), refused=True,
        chunks=[chunk_entry(2, 3, good)], metadata=[],
        message="File version 7 not supported. Highest supported version: 6")

    # Every variant type of the table as metadata of one chunk.
    samples = floats(3, 500)
    content = file_header(6) + chunk_bytes(0.0, 1.0, samples)
    for key, _, variant in variant_cases():
        content += metadata_bytes(key, 0.0, 1.0, variant)
    rel = put("variants/" + hex_name(FLOAT_BASE, 40), content)
    add(name="variants", kind="float", file=rel, channelFile="variants/%s.dat" % FLOAT_BASE,
        chunks=[chunk_entry(0.0, 1.0, samples)], metadata=[],
        cases=[{"key": k, "what": what} for k, what, _ in variant_cases()])

    # PD-event files.
    v5 = pd_events(4, 600, voltages=[1e4, -3.0, 2e10, 2.5e4], junk=True)
    v5b = pd_events(2, 601, junk=True)
    content = file_header(5) + chunk_bytes(0, 4, b"".join(v5), channel=PD_CHANNEL, data_type=3)
    content += chunk_bytes(4, 6, b"".join(v5b), channel=PD_CHANNEL, data_type=3)
    rel = put("pd_v5/%s.dat" % PD_BASE, content)
    add(name="pd_v5", kind="pd", file=rel, channelFile=rel,
        chunks=[chunk_entry(0, 4, b"".join(convert_legacy(r) for r in v5)),
                chunk_entry(4, 6, b"".join(convert_legacy(r) for r in v5b))])

    v6 = pd_events(3, 700)
    v6b = pd_events(2, 701)
    v6b[1] = pd_record(invalid=1, values=[0.25] * 9, class_flags=0x21)
    content = file_header(6) + chunk_bytes(0, 3, b"".join(v6), channel=PD_CHANNEL, data_type=3)
    content += chunk_bytes(3, 5, b"".join(v6b), channel=PD_CHANNEL, data_type=3)
    content += chunk_bytes(5, 6, pd_events(1, 702)[0], channel=PD_CHANNEL, data_type=3, erased=1)
    content += chunk_bytes(6, 7, pd_events(1, 703)[0], channel=PD_CHANNEL + 1, data_type=3)
    rel = put("pd_v6/%s.dat" % PD_BASE, content)
    add(name="pd_v6", kind="pd", file=rel, channelFile=rel,
        chunks=[chunk_entry(0, 3, b"".join(v6)), chunk_entry(3, 5, b"".join(v6b))])

    # A chunk block of data type 2 in a PD-event file next to a good chunk.
    good_events = b"".join(pd_events(2, 710))
    content = file_header(6) + chunk_bytes(0, 2, good_events, channel=PD_CHANNEL, data_type=3)
    content += chunk_bytes(2, 3, floats(24, 711), channel=PD_CHANNEL, data_type=2)
    rel = put("pd_datatype2/%s.dat" % PD_BASE, content)
    add(name="pd_datatype2", kind="pd", file=rel, channelFile=rel,
        chunks=[chunk_entry(0, 2, good_events)])

    # A channel file with the left-over file of an interrupted save beside it.
    kept = b"".join(pd_events(2, 720))
    rel = put("pd_leftover/%s.dat" % PD_BASE,
              file_header(6) + chunk_bytes(0, 2, kept, channel=PD_CHANNEL, data_type=3))
    put("pd_leftover/" + hex_name(PD_BASE, 50),
        file_header(6) + chunk_bytes(10, 13, b"".join(pd_events(3, 721)), channel=PD_CHANNEL,
                                     data_type=3))
    add(name="pd_leftover", kind="pd", file=rel, channelFile=rel,
        leftOver="pd_leftover/" + hex_name(PD_BASE, 50), chunks=[chunk_entry(0, 2, kept)])

    # Saves that replace a chunk in place put its new version at the end of the file as an
    # erased block, make it live, then mark the old block erased. A kill between the last two
    # steps leaves both live: the later block is the newer version. A kill before the new block
    # is live leaves it erased: the old version stands.
    old_version = b"".join(pd_events(2, 740, voltages=[0.0, 0.0]))
    new_version = b"".join(pd_events(2, 740, voltages=[1.2e4, 1.3e4]))
    other = b"".join(pd_events(3, 741))
    content = file_header(6) + chunk_bytes(0, 2, old_version, channel=PD_CHANNEL, data_type=3)
    content += chunk_bytes(2, 5, other, channel=PD_CHANNEL, data_type=3)
    content += chunk_bytes(0, 2, new_version, channel=PD_CHANNEL, data_type=3)
    rel = put("pd_replaced_twice_live/%s.dat" % PD_BASE, content)
    add(name="pd_replaced_twice_live", kind="pd", file=rel, channelFile=rel,
        chunks=[chunk_entry(0, 2, new_version), chunk_entry(2, 5, other)])
    content = file_header(6) + chunk_bytes(0, 2, old_version, channel=PD_CHANNEL, data_type=3)
    content += chunk_bytes(2, 5, other, channel=PD_CHANNEL, data_type=3)
    content += chunk_bytes(0, 2, new_version, channel=PD_CHANNEL, data_type=3, erased=1)
    rel = put("pd_replacement_not_live/%s.dat" % PD_BASE, content)
    add(name="pd_replacement_not_live", kind="pd", file=rel, channelFile=rel,
        chunks=[chunk_entry(0, 2, old_version), chunk_entry(2, 5, other)])
    # The replacement completed: the old block erased, the new one live.
    content = file_header(6) + chunk_bytes(0, 2, old_version, channel=PD_CHANNEL, data_type=3,
                                           erased=1)
    content += chunk_bytes(2, 5, other, channel=PD_CHANNEL, data_type=3)
    content += chunk_bytes(0, 2, new_version, channel=PD_CHANNEL, data_type=3)
    rel = put("pd_replaced/%s.dat" % PD_BASE, content)
    add(name="pd_replaced", kind="pd", file=rel, channelFile=rel,
        chunks=[chunk_entry(0, 2, new_version), chunk_entry(2, 5, other)])
    # A new chunk cut off by the end of the file (a kill while it was appended, its flag clear
    # as a power loss may leave it): it does not count.
    content = file_header(6) + chunk_bytes(0, 3, other, channel=PD_CHANNEL, data_type=3)
    content += chunk_bytes(3, 5, old_version, channel=PD_CHANNEL, data_type=3)[:-40]
    rel = put("pd_cut_tail/%s.dat" % PD_BASE, content)
    add(name="pd_cut_tail", kind="pd", file=rel, channelFile=rel,
        chunks=[chunk_entry(0, 3, other)])

    # A chunk whose span length differs from its record count, after a good chunk.
    good_events = b"".join(pd_events(2, 730))
    content = file_header(6) + chunk_bytes(0, 2, good_events, channel=PD_CHANNEL, data_type=3)
    content += chunk_bytes(2, 7, b"".join(pd_events(3, 731)), channel=PD_CHANNEL, data_type=3)
    rel = put("pd_badspan/%s.dat" % PD_BASE, content)
    add(name="pd_badspan", kind="pd", file=rel, channelFile=rel, damaged=True,
        chunks=[chunk_entry(0, 2, good_events)])

    # Damaged files; each sits alone in a series folder so the float scan can be pointed at it.
    ok_chunk = chunk_bytes(0, 1, floats(4, 800))
    damaged = [
        ("version1", file_header(1) + ok_chunk, "File version 1 not supported!", []),
        ("version0", file_header(0) + ok_chunk, "File version 0 not supported!", []),
        ("version7", file_header(7) + ok_chunk,
         "File version 7 not supported. Highest supported version: 6", []),
        ("badmagic", b"\x19" + file_header(6)[1:] + ok_chunk, "File header corrupt!", []),
        ("short", file_header(6)[:8], "File header corrupt!", []),
        ("cutblock", file_header(6) + ok_chunk + chunk_bytes(1, 2, floats(4, 801))[:30], "",
         [0]),
        ("neglength", file_header(6) + ok_chunk + block_header(BLOCK_METADATA, -12) +
         bytes(40), "", [0]),
        ("datalength", file_header(6) + ok_chunk +
         chunk_bytes(1, 2, floats(4, 802), data_length=1 << 40), "", [0]),
        ("hugelength", file_header(6) + ok_chunk + block_header(BLOCK_CHUNK, 1 << 62) +
         bytes(60), "", [0]),
    ]
    ok_samples = floats(4, 800)
    for name, content, message, live in damaged:
        rel = put("damaged_%s/%s" % (name, hex_name(FLOAT_BASE, 60)), content)
        add(name="damaged_" + name, kind="float", file=rel, damaged=True,
            refused=bool(message), channelFile="damaged_%s/%s.dat" % (name, FLOAT_BASE),
            message=message, chunks=[chunk_entry(0, 1, ok_samples) for _ in live], metadata=[])

    write_measurement_fixtures(put, add)

    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1, sort_keys=True)


# ---------------------------------------------------------------------------------------------
# Measurement files
#
# File header with file type 1, then one measurement block (type 7), then device blocks (type
# 2), each followed by the channel blocks (type 4) of that device, each channel block followed
# by the parameter blocks (type 3) of that channel, then the device's own parameter blocks; then
# the measurement's own channels (each with its parameters) and the measurement's own
# parameters. Text fields are string variants. Body lengths:
#   measurement: int32 semantic, uuid, int64 createdAt (ms since 1970 UTC), path; 40 + L
#   device: uuid, plugin uuid, serial number, name; 56 + L1 + L2
#   channel: int32 id, device uuid, container uuid, int32 type, int32 semantic, name, desc,
#            unit, int32 reserved (0), double sample rate, int32 phase, uint8 transient;
#            97 + L1 + L2 + L3
#   parameter: int32 id, int32 channel id (-1 none), int32 phase, device uuid, container uuid,
#              int32 semantic, name, description, base unit, int32 unit semantic, int32
#              decimals, value; 104 + L1 + L2 + L3 + L4
# where L is the length field of a variant block. Reading: versions 2 and 3 store the PD
# extinction voltage as semantic 10027 (read as 24); a version-2 file without an Operating Mode
# (semantic 3) parameter of the measurement itself gains one with value 0 and the next free id;
# channels of semantic 10007 are dropped; a phase channel (10006) is never transient; a channel
# whose device block is missing is dropped with its parameters; a later channel block with the
# same key replaces the earlier; an unknown block type ends the reading.

BLOCK_MEASUREMENT, BLOCK_DEVICE, BLOCK_PARAMETER, BLOCK_CHANNEL = 7, 2, 3, 4
MEASUREMENT = uuid.UUID("3c1d0e4f-aaaa-4bbb-8ccc-0123456789ab")
PLUGIN = uuid.UUID("5a5a5a5a-0000-4000-8000-00000000f00d")
NULL = uuid.UUID(int=0)
CREATED_MS = 1700000000123


def text_variant(value):
    return variant_block(T_STRING, 0, value.encode("utf-8"))


def variant_length(variant):
    return struct.unpack_from("<q", variant, 4)[0]


def measurement_block(semantic, path, uid=MEASUREMENT, created=CREATED_MS):
    p = text_variant(path)
    return (block_header(BLOCK_MEASUREMENT, 40 + variant_length(p)) +
            struct.pack("<i16sq", semantic, uid.bytes, created) + p)


def device_block(device, serial, name, plugin=PLUGIN):
    s, n = text_variant(serial), text_variant(name)
    return (block_header(BLOCK_DEVICE, 56 + variant_length(s) + variant_length(n)) +
            device.bytes + plugin.bytes + s + n)


def channel_block(cid, device, semantic, desc="", phase=1, transient=0, data_type=2, rate=1e6,
                  name=None, unit="pC", container=MEASUREMENT):
    texts = [text_variant(t) for t in (name or "ch%d" % cid, desc, unit)]
    return (block_header(BLOCK_CHANNEL, 97 + sum(variant_length(t) for t in texts)) +
            struct.pack("<i16s16sii", cid, device.bytes, container.bytes, data_type, semantic) +
            b"".join(texts) + struct.pack("<idiB", 0, rate, phase, transient))


def parameter_block(pid, semantic, value, channel=-1, device=NULL, phase=-1, name=None,
                    unit="", container=MEASUREMENT, unit_semantic=0, decimals=3):
    texts = [text_variant(t) for t in (name or "p%d" % pid, "about p%d" % pid, unit)]
    length = 104 + sum(variant_length(t) for t in texts) + variant_length(value)
    return (block_header(BLOCK_PARAMETER, length) +
            struct.pack("<iii16s16si", pid, channel, phase, device.bytes, container.bytes,
                        semantic) +
            b"".join(texts) + struct.pack("<ii", unit_semantic, decimals) + value)


def double_variant(x):
    return variant_block(T_DOUBLE, 0, struct.pack("<d", x))


def write_measurement_fixtures(put, add):
    def measurement_file(version, body, file_type=FILE_TYPE_MEASUREMENT):
        return file_header(version, file_type) + body

    def entry(name, content, read=True, complete=True, message="", path="T_1/M_a", semantic=5,
              devices=(), channels=(), parameters=()):
        rel = put("measurement_%s/.measurement" % name, content)
        add(name="measurement_" + name, kind="measurement", file=rel, read=read,
            complete=complete, message=message, path=path, semantic=semantic,
            uuid=str(MEASUREMENT), createdAt=CREATED_MS, devices=sorted(devices),
            channels=sorted(channels), parameters=sorted(parameters))

    dev = DEVICE
    other = OTHER_DEVICE
    steps = variant_block(T_LIST, C_POINTS, struct.pack("<4d", 3, 1.0, 5, 1.7))
    full = (measurement_block(5, "T_1/M_a") +
            device_block(dev, "SN-1", "Device one") +
            channel_block(1, dev, 1, desc="raw pd") +
            parameter_block(10, 4, double_variant(1.5), channel=1, device=dev) +
            channel_block(2, dev, 10006, transient=1) +
            channel_block(3, dev, 10007) +
            parameter_block(11, 10025, text_variant("Device one"), device=dev) +
            parameter_block(14, 10027, double_variant(2e4), device=dev, phase=1) +
            channel_block(5, NULL, 10000, desc="old") +
            channel_block(5, NULL, 10000, desc="new") +
            parameter_block(12, 3, variant_block(T_USER, C_OPMODE, struct.pack("<i", 1))) +
            parameter_block(13, 33, steps))
    full_channels = [[str(dev), 1, "raw pd", False, str(dev)],
                     [str(dev), 2, "", False, str(dev)],
                     [str(NULL), 5, "new", False, "measurement"]]
    full_parameters = [["channel:%s:1" % dev, 10, 4], ["measurement", 11, 10025],
                       ["measurement", 12, 3], ["measurement", 13, 33]]
    entry("full", measurement_file(6, full), devices=[[str(dev), "SN-1", "Device one"]],
          channels=full_channels, parameters=full_parameters + [["measurement", 14, 10027]])

    # The same content as versions 3 and 2: 10027 becomes 24, and version 2 gains no Operating
    # Mode because it has one.
    entry("full_v3", measurement_file(3, full), devices=[[str(dev), "SN-1", "Device one"]],
          channels=full_channels, parameters=full_parameters + [["measurement", 14, 24]])

    # The Operating Mode of a device does not count as the measurement's.
    v2 = (measurement_block(2, "T_1/M_b") +
          device_block(dev, "SN-1", "Device one") +
          parameter_block(7, 10027, double_variant(1.2e4), device=dev, phase=1) +
          parameter_block(6, 3, variant_block(T_USER, C_OPMODE, struct.pack("<i", 2)),
                          device=dev) +
          parameter_block(4, 9, double_variant(120.0), phase=1))
    v2_devices = [[str(dev), "SN-1", "Device one"]]
    entry("v2_no_operating_mode", measurement_file(2, v2), path="T_1/M_b", semantic=2,
          devices=v2_devices,
          parameters=[["measurement", 4, 9], ["measurement", 7, 24], ["measurement", 6, 3],
                      ["measurement", 8, 3]])
    entry("v3_no_operating_mode", measurement_file(3, v2), path="T_1/M_b", semantic=2,
          devices=v2_devices,
          parameters=[["measurement", 4, 9], ["measurement", 7, 24], ["measurement", 6, 3]])
    entry("v2_empty", measurement_file(2, measurement_block(0, "T_1/M_c")), path="T_1/M_c",
          semantic=0, parameters=[["measurement", 0, 3]])

    # A device's channel whose device block is missing, with its parameter.
    orphan = (measurement_block(5, "T_1/M_d") +
              channel_block(1, other, 1) +
              parameter_block(1, 4, double_variant(2.0), channel=1, device=other) +
              parameter_block(2, 11, double_variant(1.2e4)))
    entry("missing_device", measurement_file(6, orphan), path="T_1/M_d",
          parameters=[["measurement", 2, 11]])

    # A block of type 5 ends the reading; what came before stays.
    typed5 = (measurement_block(5, "T_1/M_e") +
              device_block(dev, "SN-1", "Device one") +
              channel_block(1, dev, 1) +
              parameter_block(1, 4, double_variant(2.0), channel=1, device=dev) +
              chunk_bytes(0.0, 0.001, floats(4, 900), channel=1) +
              parameter_block(2, 11, double_variant(1.2e4)))
    entry("block_type5", measurement_file(6, typed5), path="T_1/M_e", complete=False,
          devices=[[str(dev), "SN-1", "Device one"]],
          channels=[[str(dev), 1, "", False, str(dev)]],
          parameters=[["channel:%s:1" % dev, 1, 4]])

    # Stored paths that must never decide where anything is written.
    for name, path in (("path_empty", ""), ("path_dotdot", "../x"),
                       ("path_absolute", "/tmp/corvane-outside")):
        entry(name, measurement_file(6, measurement_block(5, path) +
                                     parameter_block(1, 11, double_variant(1.0))),
              path=path, parameters=[["measurement", 1, 11]])

    # Cut inside the last parameter block, and inside the measurement block.
    whole = measurement_file(6, full)
    entry("truncated", whole[:-6], complete=False, devices=[[str(dev), "SN-1", "Device one"]],
          channels=full_channels,
          parameters=full_parameters[:-1] + [["measurement", 14, 10027]])
    entry("truncated_header", whole[:30], read=False,
          message="Can't read measurement block header!")

    entry("channel_file", file_header(6) + chunk_bytes(0.0, 0.001, floats(4, 901)), read=False,
          message="No measurement file")
    entry("version7", measurement_file(7, full), read=False,
          message="File version 7 not supported. Highest supported version: 6")


def parse_measurement(data, version, problems, info):
    """Checks the blocks of a measurement file after its header."""
    pos = 12
    first = True
    section = None  # device uuid of the device section, NULL for the measurement's own part
    last_channel = None
    own_parameters = False
    devices = set()

    def texts(at, end, count, where):
        values = []
        for _ in range(count):
            value, at = parse_variant(data, at, end, problems, where)
            if value["type"] != T_STRING:
                problems.append("%s: text field stored as variant type %d" % (where,
                                                                              value["type"]))
            values.append(value.get("value", ""))
        return values, at

    while pos < len(data):
        where = "offset %d" % pos
        if len(data) - pos < 12:
            raise Deviation("%s: block header cut off" % where)
        block_type, length = struct.unpack_from("<Iq", data, pos)
        body = pos + 12
        end = body + length
        if length < 0 or end > len(data):
            raise Deviation("%s: block length %d does not fit" % (where, length))
        block = {"offset": pos, "type": block_type, "length": length}
        if first and block_type != BLOCK_MEASUREMENT:
            raise Deviation("%s: first block of type %d, expected 7" % (where, block_type))
        if block_type == BLOCK_MEASUREMENT:
            if not first:
                problems.append("%s: second measurement block" % where)
            if length < 40:
                raise Deviation("%s: measurement block of length %d" % (where, length))
            semantic, uid, created = struct.unpack_from("<i16sq", data, body)
            (path,), at = texts(body + 28, end, 1, where)
            block.update(semantic=semantic, uuid=str(uuid.UUID(bytes=uid)), createdAt=created,
                         path=path)
        elif block_type == BLOCK_DEVICE:
            if length < 56:
                raise Deviation("%s: device block of length %d" % (where, length))
            if section == NULL:
                problems.append("%s: device block after the measurement's own blocks" % where)
            device, plugin = (uuid.UUID(bytes=data[body:body + 16]),
                              uuid.UUID(bytes=data[body + 16:body + 32]))
            (serial, name), at = texts(body + 32, end, 2, where)
            block.update(device=str(device), plugin=str(plugin), serial=serial, name=name)
            section = device
            devices.add(device)
            last_channel = None
        elif block_type == BLOCK_CHANNEL:
            if length < 97:
                raise Deviation("%s: channel block of length %d" % (where, length))
            cid, device, container, dtype, semantic = struct.unpack_from("<i16s16sii", data,
                                                                         body)
            device = uuid.UUID(bytes=device)
            (name, desc, unit), at = texts(body + 44, end, 3, where)
            if end - at != 17:
                raise Deviation("%s: channel block length %d does not match its fields"
                                % (where, length))
            reserved, rate, phase, transient = struct.unpack_from("<idiB", data, at)
            at += 17
            if reserved != 0:
                problems.append("%s: reserved field %d" % (where, reserved))
            if transient not in (0, 1):
                problems.append("%s: transient flag %d" % (where, transient))
            if device == NULL:
                if own_parameters:
                    problems.append("%s: measurement channel after measurement parameters"
                                    % where)
                section = NULL
            elif device != section:
                problems.append("%s: channel of device %s outside its device's blocks"
                                % (where, device))
            last_channel = (uuid.UUID(bytes=container), device, cid)
            block.update(id=cid, device=str(device), container=str(last_channel[0]),
                         dataType=dtype, semantic=semantic, name=name, desc=desc, unit=unit,
                         sampleRate=rate, phase=phase, transient=transient)
        elif block_type == BLOCK_PARAMETER:
            if length < 104:
                raise Deviation("%s: parameter block of length %d" % (where, length))
            pid, channel, phase, device, container, semantic = struct.unpack_from(
                "<iii16s16si", data, body)
            device, container = uuid.UUID(bytes=device), uuid.UUID(bytes=container)
            (name, desc, unit), at = texts(body + 48, end, 3, where)
            if end - at < 8:
                raise Deviation("%s: parameter block cut off" % where)
            unit_semantic, decimals = struct.unpack_from("<ii", data, at)
            value, at = parse_variant(data, at + 8, end, problems, where)
            if channel != -1:
                if last_channel != (container, device, channel):
                    problems.append("%s: parameter of channel %d not behind its channel block"
                                    % (where, channel))
            elif device != NULL:
                if device != section or last_channel is not None and last_channel[1] != device:
                    problems.append("%s: parameter of device %s outside its device's blocks"
                                    % (where, device))
                last_channel = None
            else:
                own_parameters = True
                section = NULL
                last_channel = None
            block.update(id=pid, channel=channel, phase=phase, device=str(device),
                         container=str(container), semantic=semantic, name=name,
                         description=desc, unit=unit, unitSemantic=unit_semantic,
                         decimals=decimals, value=value)
        else:
            raise Deviation("%s: block type %d in a measurement file" % (where, block_type))
        if block_type in (BLOCK_MEASUREMENT, BLOCK_DEVICE, BLOCK_CHANNEL, BLOCK_PARAMETER) and \
                at != end:
            problems.append("%s: block length %d, fields end at %d" % (where, length, at - body))
        info["blocks"].append(block)
        first = False
        pos = end
    if first:
        problems.append("no measurement block")


# ---------------------------------------------------------------------------------------------
# Reading and checking


class Deviation(Exception):
    pass


def parse_variant(data, pos, end, problems, where):
    """Parses a variant block at pos; returns (description, position after it)."""
    if end - pos < 20:
        raise Deviation("%s: variant block header cut off" % where)
    block_type, length, vtype, code = struct.unpack_from("<IqII", data, pos)
    if block_type != BLOCK_VARIANT:
        raise Deviation("%s: variant block type %d, expected 1" % (where, block_type))
    if length < 8 or pos + 12 + length > end:
        raise Deviation("%s: variant length %d does not fit" % (where, length))
    payload = data[pos + 20:pos + 12 + length]
    value = {"type": vtype, "code": code, "length": length}
    n = len(payload)
    if vtype not in KNOWN_TYPES:
        problems.append("%s: variant type %d is not in the table" % (where, vtype))
    elif vtype in FIXED_PAYLOAD:
        if n not in (0, FIXED_PAYLOAD[vtype]):
            problems.append("%s: type %d with a payload of %d bytes" % (where, vtype, n))
        elif n:
            fmt = {T_BOOL: "<B", T_INT: "<i", T_UINT: "<I", T_USHORT: "<I", T_LONGLONG: "<q",
                   T_ULONGLONG: "<Q", T_DATETIME: "<q"}.get(vtype, "<d")
            value["value"] = struct.unpack(fmt, payload)[0]
            if vtype == T_BOOL and payload[0] not in (0, 1):
                problems.append("%s: bool written as %d" % (where, payload[0]))
        if code != 0:
            problems.append("%s: code %d for type %d" % (where, code, vtype))
    elif vtype == T_INVALID:
        if n or code:
            problems.append("%s: invalid value with payload or code" % where)
    elif vtype in (T_STRING, T_BYTEARRAY):
        value["value"] = payload.decode("utf-8") if vtype == T_STRING else payload.hex()
    elif vtype == T_STRINGLIST:
        if n:
            count = struct.unpack_from("<i", payload, 0)[0]
            at, texts = 4, []
            for _ in range(max(count, 0)):
                if at + 8 > n:
                    problems.append("%s: string list cut off" % where)
                    break
                size = struct.unpack_from("<q", payload, at)[0]
                if size < 0 or at + 8 + size > n:
                    problems.append("%s: string of %d bytes does not fit" % (where, size))
                    break
                texts.append(payload[at + 8:at + 8 + size].decode("utf-8"))
                at += 8 + size
            else:
                if at != n:
                    problems.append("%s: string list followed by %d bytes" % (where, n - at))
            value["value"] = texts
    elif vtype == T_LIST:
        if n == 0:
            if code not in (0,) and code not in LIST_CODES:
                problems.append("%s: empty list with code %d" % (where, code))
            value["value"] = []
        elif code not in LIST_CODES:
            problems.append("%s: list element code %d is not in the table" % (where, code))
        elif n % LIST_CODES[code]:
            problems.append("%s: list payload %d is no whole number of elements" % (where, n))
        else:
            fmt = {C_DOUBLES: "d", C_INTS: "i", C_LONGLONGS: "q", C_POINTS: "d"}[code]
            items = list(struct.unpack("<%d%s" % (n // struct.calcsize(fmt), fmt), payload))
            if code == C_POINTS:
                items = [[items[i], items[i + 1]] for i in range(0, len(items), 2)]
            value["value"] = items
    else:  # user types
        if code not in USER_CODES:
            problems.append("%s: user type code %d is not in the table" % (where, code))
        elif n not in (0, USER_CODES[code]):
            problems.append("%s: user code %d with %d bytes" % (where, code, n))
        elif n == 16:
            value["value"] = str(uuid.UUID(bytes=payload))
        elif n == 4:
            value["value"] = struct.unpack("<i", payload)[0]
    return value, pos + 12 + length


def parse_file(path):
    """Returns (description, list of deviations)."""
    with open(path, "rb") as f:
        data = f.read()
    problems = []
    info = {"file": path, "size": len(data), "blocks": []}
    try:
        if len(data) < 12:
            raise Deviation("file of %d bytes is shorter than its header" % len(data))
        magic, version, file_type = struct.unpack_from("<Iii", data, 0)
        info.update(version=version, fileType=file_type)
        if magic != MAGIC:
            raise Deviation("magic 0x%08X, expected 0x%08X" % (magic, MAGIC))
        if not 2 <= version <= 6:
            raise Deviation("version %d outside 2 to 6" % version)
        if file_type == FILE_TYPE_MEASUREMENT:
            parse_measurement(data, version, problems, info)
            return info, problems
        if file_type != FILE_TYPE_CHANNEL:
            raise Deviation("file type %d, expected 1 or 2" % file_type)
        pos = 12
        previous = None  # type of the block before, for the metadata rule
        last_chunk_type = None
        while pos < len(data):
            where = "offset %d" % pos
            if len(data) - pos < 12:
                raise Deviation("%s: block header cut off" % where)
            block_type, length = struct.unpack_from("<Iq", data, pos)
            body = pos + 12
            if length < 0 or body + length > len(data):
                raise Deviation("%s: block length %d does not fit" % (where, length))
            block = {"offset": pos, "type": block_type, "length": length}
            if block_type == BLOCK_CHUNK:
                if length < 49:
                    raise Deviation("%s: chunk block of length %d" % (where, length))
                erased, channel, device, dtype, begin, end, n = struct.unpack_from(
                    "<Bi16siddq", data, body)
                block.update(erased=erased, channel=channel, device=str(uuid.UUID(bytes=device)),
                             dataType=dtype, begin=begin, end=end, dataLength=n)
                if erased not in (0, 1):
                    problems.append("%s: erased flag %d" % (where, erased))
                if n < 0 or length != 49 + n:
                    raise Deviation("%s: chunk data length %d in a block of %d" % (where, n, length))
                if not (math.isfinite(begin) and math.isfinite(end)) or end < begin:
                    problems.append("%s: chunk span [%r, %r)" % (where, begin, end))
                size = ELEMENT_SIZE.get(dtype)
                if size is None:
                    problems.append("%s: data type %d" % (where, dtype))
                elif n % size:
                    problems.append("%s: %d data bytes for data type %d" % (where, n, dtype))
                elif dtype == 3 and abs((end - begin) - n // size) > 1e-9 * max(1, n // size):
                    problems.append("%s: PD-event span [%r, %r) for %d records"
                                    % (where, begin, end, n // size))
                data_bytes = data[body + 49:body + 49 + n]
                block["data"] = data_bytes.hex()
                if dtype == 3 and version >= 6:
                    for i in range(0, n - n % RECORD_SIZE, RECORD_SIZE):
                        record = data_bytes[i:i + RECORD_SIZE]
                        if record[0] not in (0, 1) or any(record[1:8]) or any(record[9:16]):
                            problems.append("%s: PD event %d has set reserved bytes"
                                            % (where, i // RECORD_SIZE))
                last_chunk_type = dtype
            elif block_type == BLOCK_METADATA:
                if previous not in (BLOCK_CHUNK, BLOCK_METADATA):
                    problems.append("%s: metadata block not after a chunk" % where)
                elif last_chunk_type == 3:
                    problems.append("%s: metadata block after PD events" % where)
                if length < 32:
                    raise Deviation("%s: metadata block of length %d" % (where, length))
                key, begin, end = struct.unpack_from("<idd", data, body)
                value, after = parse_variant(data, body + 20, body + length, problems, where)
                if after != body + length:
                    problems.append("%s: metadata length %d is not 32 + L (%d)"
                                    % (where, length, value["length"]))
                block.update(key=key, begin=begin, end=end, value=value)
            else:
                problems.append("%s: block type %d in a channel data file" % (where, block_type))
            info["blocks"].append(block)
            previous = block_type
            pos = body + length
    except Deviation as deviation:
        problems.append(str(deviation))
    return info, problems


def main(argv):
    if len(argv) >= 3 and argv[1] == "write":
        os.makedirs(argv[2], exist_ok=True)
        write_fixtures(argv[2])
        return 0
    if len(argv) >= 3 and argv[1] == "check":
        failed = False
        for path in argv[2:]:
            _, problems = parse_file(path)
            for problem in problems:
                print("%s: %s" % (path, problem))
            if problems:
                failed = True
            else:
                print("%s: OK" % path)
        return 1 if failed else 0
    if len(argv) == 3 and argv[1] == "dump":
        info, problems = parse_file(argv[2])
        info["problems"] = problems
        print(json.dumps(info, indent=1))
        return 1 if problems else 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
