#!/usr/bin/env python3
"""Independent reader and writer of channel data files, from the format's description alone.

    channelfile_ref.py write FOLDER        writes the fixtures and FOLDER/manifest.json
    channelfile_ref.py check FILE...       reports every deviation from the format; exit 1 if any
    channelfile_ref.py dump FILE           prints what a file holds as JSON (blocks, values)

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

    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1, sort_keys=True)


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
        if file_type != FILE_TYPE_CHANNEL:
            raise Deviation("file type %d, expected 2" % file_type)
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
