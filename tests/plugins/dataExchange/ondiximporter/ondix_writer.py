#!/usr/bin/env python3
"""Writes oscillating-wave test folders for the importer's tests and benchmarks.

    ondix_writer.py write SCENARIO.json OUTDIR
        writes OUTDIR/test (the test folder) and OUTDIR/expected.json
    ondix_writer.py size MEASUREMENTS PD_BYTES TAN_LINES OUTDIR
        writes OUTDIR/test with one calibration per phase and MEASUREMENTS measurements of
        PD_BYTES binary PD samples and TAN_LINES voltage and charge lines each, and
        OUTDIR/expected.json with their counts

The folder format is written from its description: the start-mask file "StartMask.dat", PD
records ("<phase>_<number>.cal", "<phase>_<voltage>_<time>[PDIV|PDEV].loc") with text headers
and a binary or text body, and voltage and charge tables (".tan"). What a correct reader
yields is computed here by reading the written bytes back with the rules of that description;
nothing is shared with the program. The cable's "operationVoltage" is what the program's cable
holds: the peak in volts of the start mask's NominalVoltage (U0 in kV rms), value x sqrt(2) x
1000. A line longer than MAX_LINE bytes (start mask: characters) ends the reading of its file
with an error naming the file and the line.

Scenario (JSON; every member optional):
{
  "startMask": {"codec": "cp1251", "newline": "\\r\\n", "lines": ["CableNumber=K1", ...]}
               or null for no start-mask file,
  "calibrations": [{"name": "L1_1000.cal" | "phase": "L1", "number": "1000",
                    "header": ["Date: 05/03/2019", "Time: 10:20:30"],
                    "interval": "1e-8" | null, "intervalForm": "Delta x:",
                    "body": BODY}],
  "measurements": [{"name": "..." | "phase": "L1", "voltage": "12kV5",
                    "time": "2019-05-13-10'22'33", "suffix": "PDIV" | "PDEV" | "",
                    "extension": "loc", "header": [...], "interval": "1e-8",
                    "intervalForm": "Delta x:", "body": BODY, "tan": TAN | null}],
  "files": [{"name": "...", "text": "..."}]
}
BODY: {"type": "binary", "markers": ["\\r\\n"] (line ends after "BINARY:", in file order),
       "int8": 0, "int32": 0, "lower": -100.0, "upper": 100.0, "spare": 0,
       "samples": [0, 128, 255] | "random": {"count": N, "seed": S},
       "length": total bytes after the last marker (cut or padded with zeros)}
    | {"type": "text", "marker": "DATA:" | null, "skip": "index" | null,
       "samples": ["1.5", ...]}
    | {"type": "none"}
TAN:  {"header": [...], "interval": "1e-4" | null, "intervalForm": "Delta x:",
       "hz": ["50"], "marker": "Voltage [kV]  Charge [pC]" | null, "skip": "---" | null,
       "rows": ["1.5 20.0", ...], "newline": "\\n"}
"""

import base64
import json
import math
import os
import random
import re
import struct
import sys

FLT_MAX = 3.4028234663852886e38
ALL_PHASES = 1000
# Volts peak of one kV rms: 1000 x sqrt(2).
PEAK_VOLTS_PER_RMS_KV = 1414.213562373095
# The longest line a reader takes, without its line end; a longer one ends the reading.
MAX_LINE = 8192

# ---------------------------------------------------------------------------------------------
# Number conversions as the reader's text conversions behave


DECIMAL = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?", re.ASCII)
INTEGER = re.compile(r"[+-]?\d+", re.ASCII)


def to_double(text, trim=True):
    """A decimal number (white space around it allowed); None when it is none."""
    s = text.strip(" \t\n\r\f\v") if trim else text
    if DECIMAL.fullmatch(s):
        value = float(s)
        mantissa = re.split(r"[eE]", s)[0]
        # A number beyond the range of doubles, or one that vanishes below it, does not read.
        if math.isinf(value) or (value == 0 and re.search(r"[1-9]", mantissa)):
            return None
        return value
    if s.lower() in ("nan", "+nan", "-nan"):
        return float("nan")
    if s.lower() in ("inf", "+inf"):
        return float("inf")
    if s.lower() == "-inf":
        return float("-inf")
    return None


def f32(value):
    """The value rounded to single precision as a C cast does: beyond the range it is infinite."""
    try:
        return struct.unpack("<f", struct.pack("<f", value))[0]
    except OverflowError:
        return math.copysign(float("inf"), value)


def to_float(text):
    """A decimal number rounded to single precision; None when it is none or leaves the range."""
    d = to_double(text)
    if d is None:
        return None
    if math.isfinite(d) and abs(d) > FLT_MAX:
        return None
    f = f32(d)
    if d != 0 and f == 0:
        return None
    return f


def to_int(text):
    """A base-10 integer of 32 bits, the text taken as it is (no white space)."""
    if not INTEGER.fullmatch(text):
        return None
    value = int(text)
    if value < -(2 ** 31) or value > 2 ** 31 - 1:
        return None
    return value


def floats_base64(values):
    return base64.b64encode(struct.pack("<%df" % len(values), *values)).decode("ascii")


# ---------------------------------------------------------------------------------------------
# Lines as a text stream splits them: at "\n", a "\r" before it dropped, the last line without
# a line end.


def split_lines(data):
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return [line[:-1] if line.endswith(b"\r") else line for line in lines]


def bounded_lines(data):
    """The lines a reader gets before the first one longer than MAX_LINE, and the number (from
    1) of that line, None when every line is within the bound."""
    lines = split_lines(data)
    for i, line in enumerate(lines):
        if len(line) > MAX_LINE:
            return lines[:i], i + 1
    return lines, None


def too_long(path, number):
    return "%s: line %d is longer than %d bytes" % (path, number, MAX_LINE)


def decode(line):
    return line.decode("utf-8", errors="replace")


# ---------------------------------------------------------------------------------------------
# Header fields


SECTION_MARKERS = ("Voltage", "Data:", "DATA-TOTAL:", "ASCII:", "DATA:")
INTERVAL = re.compile(r"Delta[ |\-|_]x:(.*)", re.ASCII)
FREQUENCY = re.compile(r"Hz=(.*)", re.ASCII)
TIME = re.compile(r"Time:.*(\d{2}):(\d{2})", re.ASCII)
NUMERIC_DATE = re.compile(r"Date:.*(\d{2})/(\d{2})/(\d{4})", re.ASCII)
DAY = re.compile(r"\b(\d{1,2})\b", re.ASCII)
YEAR = re.compile(r"(\d{4})", re.ASCII)
# The month names of the languages this writer writes dates in.
MONTHS = [
    ["January", "Januar"], ["February", "Februar"], ["March", "März"], ["April", "April"],
    ["May", "Mai"], ["June", "Juni"], ["July", "Juli"], ["August", "August"],
    ["September", "September"], ["October", "Oktober"], ["November", "November"],
    ["December", "Dezember"],
]


def sample_rate_of_line(text):
    m = INTERVAL.search(text)
    if not m:
        return None
    interval = to_double(m.group(1))
    if interval is None or not math.isfinite(interval) or interval <= 0:
        return None
    rate = 1.0 / interval
    return rate if math.isfinite(rate) else None


def header_lines(data):
    """The lines a header reader of a PD record or table gets: those before a too long line, up
    to the line that ends in the binary marker (sample bytes follow it)."""
    lines = []
    for line in bounded_lines(data)[0]:
        if line.endswith(b"BINARY:"):
            break
        lines.append(line)
    return lines


def first_rate(data):
    for line in header_lines(data):
        rate = sample_rate_of_line(decode(line))
        if rate is not None:
            return rate
    return None


def valid_date(year, month, day):
    if year == 0 or not 1 <= month <= 12 or day < 1:
        return False
    days = [31, 29 if (year % 4 == 0 and (year % 100 != 0 or year % 400 == 0)) else 28, 31, 30,
            31, 30, 31, 31, 30, 31, 30, 31][month - 1]
    return day <= days


def read_date(text):
    """(found, date) where date is (y, m, d) or None when the found date is invalid."""
    m = NUMERIC_DATE.search(text)
    if m:
        day, month, year = int(m.group(1)), int(m.group(2)), int(m.group(3))
        return True, (year, month, day) if valid_date(year, month, day) else None
    d = DAY.search(text)
    y = YEAR.search(text)
    if not d or not y:
        return False, None
    day, year = int(d.group(1)), int(y.group(1))
    for month, names in enumerate(MONTHS, start=1):
        if any(name in text for name in names):
            if valid_date(year, month, day):
                return True, (year, month, day)
            return False, None
    return False, None


def read_time(text):
    m = TIME.search(text)
    if not m:
        return None
    hour, minute = int(m.group(1)), int(m.group(2))
    if hour > 23 or minute > 59:
        return None
    return (hour, minute, 0)


def seek_data_section(lines):
    """Index of the first data line, or None."""
    for i, line in enumerate(lines):
        if any(marker.encode() in line for marker in SECTION_MARKERS):
            if i + 1 >= len(lines):
                return None
            return i + 2
    return None


# ---------------------------------------------------------------------------------------------
# Loaders


def replace_suffix(path, suffix):
    if path.endswith(suffix):
        return path
    folder, _, name = path.rpartition("/")
    prefix = folder + "/" if folder or path.startswith("/") else ""
    dot = name.find(".")
    if dot < 0:
        return prefix + name + suffix
    return prefix + name[: dot + 1] + suffix


def binary_start(data):
    i = data.find(b"BINARY:\r\n")
    if i >= 0:
        return i + 9
    i = data.find(b"BINARY:\n")
    if i >= 0:
        return i + 8
    return None


def charge_of(lower, upper, sample):
    half = (upper - lower) * 0.5
    return f32(((sample - 128) * 0.0078125 * half + (upper - half)) * 1e-12)


def load_pd(path, shown_path):
    """(samples, error); samples None on failure."""
    if not os.path.isfile(path):
        return None, "open"
    with open(path, "rb") as handle:
        data = handle.read()
    if not data:
        return None, "Can't map file %s: the file is empty" % shown_path
    start = binary_start(data)
    if start is None:
        lines, long_line = bounded_lines(data)
        first = seek_data_section(lines)
        if first is None:
            if long_line is not None:
                return None, too_long(shown_path, long_line)
            return None, "Could not find pd data position in " + shown_path
        values = []
        for index in range(first, len(lines)):
            field = decode(lines[index].split(b"\t")[0])
            if field == "NaN":
                return None, '%s: line %d holds "NaN" where a PD sample belongs' % (shown_path,
                                                                                   index + 1)
            value = to_float(field)
            if value is None:
                return None, "Could not convert loaded data to float. %s: line %d" % (
                    shown_path, index + 1)
            values.append(value)
        if long_line is not None:
            return None, too_long(shown_path, long_line)
        return values, None
    if len(data) - start < 22:
        return None, "Wrong header size " + shown_path
    lower = struct.unpack(">d", data[start + 5:start + 13])[0]
    upper = struct.unpack(">d", data[start + 13:start + 21])[0]
    table = [charge_of(lower, upper, b) for b in range(256)]
    return [table[b] for b in data[start + 22:]], None


VALUE_PAIR = re.compile(
    r"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s+([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)",
    re.ASCII)


def column_value(line, charge):
    m = VALUE_PAIR.search(line.decode("latin-1"))
    if not m:
        return None
    value = to_float(m.group(2 if charge else 1))
    if value is None:
        return None
    return f32(value * f32(1e-12)) if charge else f32(value * 1000.0)


def load_table(path, shown_path, charge):
    """(samples, error, last unread line)."""
    if not os.path.isfile(path):
        return None, "open", None
    with open(path, "rb") as handle:
        lines, long_line = bounded_lines(handle.read())
    first = seek_data_section(lines)
    if first is None:
        if long_line is not None:
            return None, too_long(shown_path, long_line), None
        return None, "Could not find data in" + shown_path, None
    values = []
    unread = None
    for line in lines[first:]:
        value = column_value(line, charge)
        if value is None:
            unread = line
        else:
            values.append(value)
    if long_line is not None:
        return None, too_long(shown_path, long_line), None
    return values, None, unread


def zero_crossing_index(samples):
    if len(samples) < 2:
        return 0.0
    falling = not samples[0] < 0
    for i in range(1, len(samples)):
        p, c = samples[i - 1], samples[i]
        if (falling and p >= 0 and c < 0) or (not falling and p <= 0 and c > 0):
            x = i - c / (c - p)
            return 0.0 if x < 0 else x
    return 0.0


def expected_load(entry):
    """What loading the entry's channels gives, following the request of its kind."""
    path = entry["path"]
    calibration = entry["kind"] in (1, 2)
    pd_path = replace_suffix(path, "cal" if calibration else "loc")
    tan_path = replace_suffix(path, "tan")
    channels = [("pd", entry["pdSampleRate"], pd_path)]
    if not calibration:
        channels += [("voltage", entry["sampleRate"], tan_path),
                     ("charge", entry["sampleRate"], tan_path)]
    result = {"success": True, "error": "", "channels": {}, "zeroCrossingTime": 0.0,
              "split": not calibration and entry["kind"] != 3}
    for name, rate, file_path in channels:
        if not rate > 0:
            result["success"] = False
            result["error"] = "No sample rate for channel %s of %s" % (
                {"pd": "PdRaw", "voltage": "VoltageRaw", "charge": "ChargeRaw"}[name],
                file_path)
            return result

    def store(name, values):
        result["channels"][name] = {"count": len(values), "samples": floats_base64(values)}

    def fail(error):
        result["success"] = False
        if error is not None:
            result["error"] = error
        return result

    order = [c for c in channels if c[0] == "voltage"] + [c for c in channels if c[0] != "voltage"]
    for name, rate, file_path in order:
        if name == "pd":
            values, error = load_pd(file_path, file_path)
            if values is None:
                return fail("open:" + file_path if error == "open" else error)
        else:
            values, error, unread = load_table(file_path, file_path, name == "charge")
            if values is None:
                return fail("open:" + file_path if error == "open" else error)
            if unread is not None:
                result["error"] = "Could not read value from" + decode(unread)
            if name == "voltage":
                result["zeroCrossingTime"] = zero_crossing_index(values) / rate
        store(name, values)
    return result


# ---------------------------------------------------------------------------------------------
# Start mask


def search(pattern, text):
    return re.search(pattern, text, re.ASCII)


def text_lines(text):
    """The lines of a decoded text as a text stream reads them."""
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [line[:-1] if line.endswith("\r") else line for line in lines]


def unquote(text):
    if len(text) > 1 and text.startswith('"') and text.endswith('"'):
        return text[1:-1]
    return text


def read_start_mask(text):
    """The cable, stations, task and segments a start mask gives, and whether it parses."""
    cable = {"number": "", "location": "", "owner": "", "cableType": 0, "operationVoltage": 0.0,
             "length": 0, "installationDate": None}
    near = {"name": "", "city": "", "description": "", "switchgearName": "", "terminatorName": ""}
    remote = dict(near)
    task = {"tester": "", "recommendation": "", "createdAt": None}
    segments = {}
    construction = 0
    year = 0

    def add_segment(record):
        if cable["cableType"] in (1, 2):
            record = dict(record, phase=ALL_PHASES)
        segments.setdefault(record["phase"], []).append(record)

    def text_of(pattern, line, group=1, allow_empty=False):
        m = search(pattern, line)
        if not m:
            return None
        value = unquote(m.group(group))
        if value == "" and not allow_empty:
            return None
        return value

    def int_of(pattern, line):
        m = search(pattern, line)
        if not m:
            return None, False
        return to_int(m.group(1)), True

    warnings = []
    for number, raw in enumerate(text_lines(text), start=1):
        if len(raw) > MAX_LINE:
            return {"ok": False, "nodes": False, "warnings": warnings,
                    "message": "line %d is longer than %d characters" % (number, MAX_LINE)}
        line = raw.strip()
        m = search(r"CableTypeInL(\d)=(.*)", line)
        if m:
            add_segment({"typeName": unquote(m.group(2)), "phase": int(m.group(1)) - 1,
                         "position": 0, "isJoint": False})
            continue
        m = search(r"JointLocationL(\d)\d\d=(.*)", line)
        if m:
            phase = int(m.group(1)) - 1
            t = search(r"(.*),(.*),(.*)", unquote(m.group(2)))
            fields = (t.group(1), t.group(2), t.group(3)) if t else ("", "", "")
            position = to_int(fields[1]) or 0
            add_segment({"typeName": fields[0], "phase": phase, "position": position,
                         "isJoint": True})
            add_segment({"typeName": fields[2], "phase": phase, "position": position,
                         "isJoint": False})
            continue
        value = text_of(r"Owner=(.*)", line)
        if value is not None:
            cable["owner"] = value
            continue
        number, matched = int_of(r"CableConstruction=(.*)", line)
        if matched:
            construction = number or 0
            if number is not None:
                if 0 <= number <= 2:
                    cable["cableType"] = number + 1
                continue
        value = text_of(r"PlaceCity=(.*)", line)
        if value is not None:
            cable["location"] = near["city"] = remote["city"] = value
            continue
        value = text_of(r"FromStation=(.*)", line)
        if value is not None:
            near["name"] = value
            continue
        value = text_of(r"ToStation=(.*)", line)
        if value is not None:
            remote["name"] = value
            continue
        value = text_of(r"TypeofSwitchgearFrom=(.*)", line)
        if value is not None:
            near["description"] = near["switchgearName"] = value
            continue
        value = text_of(r"TypeofSwitchgearTo=(.*)", line)
        if value is not None:
            remote["description"] = remote["switchgearName"] = value
            continue
        value = text_of(r"NearTerminationType(.*)=(.*)", line, 2)
        if value is not None:
            near["terminatorName"] = value
            continue
        value = text_of(r"RemoteTerminationType(.*)=(.*)", line, 2)
        if value is not None:
            remote["terminatorName"] = value
            continue
        value = text_of(r"CableNumber=(.*)", line)
        if value is not None:
            cable["number"] = value
            continue
        number, matched = int_of(r"CableLength=(.*)", line)
        if matched:
            cable["length"] = number or 0
            if number is not None:
                continue
        m = search(r"NominalVoltage=(.*)", line)
        if m:
            voltage = to_double(m.group(1))
            # The start mask gives U0 in kV rms; the cable holds its peak in volts.
            cable["operationVoltage"] = (voltage * PEAK_VOLTS_PER_RMS_KV
                                         if voltage is not None else 0.0)
            if voltage is not None:
                continue
        number, matched = int_of(r"YearofInstallation=(.*)", line)
        if matched:
            year = number or 0
            if number is not None:
                cable["installationDate"] = "%04d-01-01" % year if year > 0 else None
                continue
        value = text_of(r"Inspector=(.*)", line)
        if value is not None:
            task["tester"] = value
            continue
        value = text_of(r"Comment\d\d=(.*)", line, allow_empty=True)
        if value is not None:
            task["recommendation"] += value + "\n"
            continue
        m = search(r"MeasurementDirectory=.*(\d{4})-(\d{2})-(\d{2})-(\d{2})'(\d{2})'(\d{2})",
                      line)
        if m:
            y, mo, d, h, mi, s = (int(g) for g in m.groups())
            date_ok = valid_date(y, mo, d)
            time_ok = h <= 23 and mi <= 59 and s <= 59
            if not date_ok:
                warnings.append("Could not parse valid Date.")
            if not time_ok:
                warnings.append("Could not parse valid Time.")
            task["createdAt"] = ("%04d-%02d-%02dT%02d:%02d:%02d" % (y, mo, d, h, mi, s)
                                 if date_ok and time_ok else None)

    # A cable of one piece: the length with no segment lines is one segment per run, one run
    # for all phases of a single-core or three-core cable, one per phase otherwise.
    if not segments and cable["length"] > 0:
        keys = [ALL_PHASES] if cable["cableType"] in (1, 2) else [0, 1, 2]
        for key in keys:
            segments[key] = [{"typeName": "", "phase": key, "position": 0, "isJoint": False}]
    for key, records in segments.items():
        records.sort(key=lambda r: (r["position"], 0 if r["isJoint"] else 1))
        total = 0
        for i, record in enumerate(records):
            record["length"] = 0
            if record["isJoint"]:
                continue
            end = records[i + 1]["position"] if i + 1 < len(records) else cable["length"]
            length = end - record["position"]
            if length < 0:
                return {"ok": False, "nodes": False, "warnings": warnings,
                        "message": "Could not reconstruct cable length as specified in "
                                   "CableLength attribute."}
            record["length"] = length
            total += length
        if total != cable["length"]:
            return {"ok": False, "nodes": False, "warnings": warnings,
                    "message": "Could not reconstruct cable length as specified in "
                               "CableLength attribute."}
    result = {"ok": task["createdAt"] is not None, "nodes": True, "warnings": warnings,
              "message": "" if task["createdAt"] is not None
              else "Could not parse valid DateTime.",
              "cable": cable, "nearStation": near, "remoteStation": remote, "task": task,
              "segments": {str(k): [{"typeName": r["typeName"], "position": r["position"],
                                     "length": r["length"], "isJoint": r["isJoint"]}
                                    for r in v] for k, v in sorted(segments.items())}}
    return result


def phase_voltages(text, phase, kind):
    """Volts of every inception (PDIV) or extinction (PDEV) entry of the phase, in file order."""
    pattern = r"InceptionVoltagePeakL(\d)=(.*)" if kind == 6 else r"ExtinctionVoltagePeakL(\d)=(.*)"
    values = []
    for line in text_lines(text):
        if len(line) > MAX_LINE:
            break
        m = search(pattern, line)
        if not m:
            continue
        value = to_double(m.group(2))
        if value is None or int(m.group(1)) - 1 != phase:
            continue
        values.append(value * 1000)
    return values


# ---------------------------------------------------------------------------------------------
# Folder scan


def phase_of(token):
    if token == "All":
        return ALL_PHASES
    number = to_int(token.replace("L", ""))
    if number is None or number == -(2 ** 31):
        return -1
    return number - 1


def voltage_of(token):
    value = to_double(token.replace("kV", "."))
    return -1.0 if value is None else value


def listed(folder, extension):
    names = [n for n in os.listdir(folder)
             if n.lower().endswith("." + extension) and os.path.isfile(os.path.join(folder, n))]
    return sorted(names)


def time_of(text):
    m = re.fullmatch(r"(\d{4})-(\d{2})-(\d{2})-(\d{2})'(\d{2})'(\d{2})", text, re.ASCII)
    if not m:
        return None
    y, mo, d, h, mi, s = (int(g) for g in m.groups())
    if not valid_date(y, mo, d) or h > 23 or mi > 59 or s > 59:
        return None
    return "%04d-%02d-%02dT%02d:%02d:%02d" % (y, mo, d, h, mi, s)


def scan(folder, start_mask_text):
    entries = []
    messages = []
    numbers = {}
    for name in listed(folder, "cal"):
        m = search(r"(.*)_(\d*)", name)
        if not m:
            continue
        phase = phase_of(m.group(1))
        if phase == -1:
            continue
        number = to_int(m.group(2)) if m.group(2) else 0
        numbers.setdefault(phase, {})[number or 0] = name
    phases = [ALL_PHASES] if ALL_PHASES in numbers else sorted(numbers)
    for phase in phases:
        by_number = numbers[phase]
        ordered = sorted(by_number)
        below = [n for n in ordered if n <= 2000]
        chosen = below[-1] if below else ordered[0]
        name = by_number[chosen]
        path = os.path.join(folder, name)
        with open(path, "rb") as handle:
            data = handle.read()
        rate = first_rate(data) or 0.0
        date = time = None
        for line in header_lines(data):
            text = decode(line)
            found, value = read_date(text)
            if found:
                date = value
                continue
            t = read_time(text)
            if t is not None:
                time = t
        created = ("%04d-%02d-%02dT%02d:%02d:%02d" % (date + time)
                   if date is not None and time is not None else None)
        entries.append({"file": name, "path": path, "kind": 1, "phase": phase,
                        "testVoltage": 0.0, "pdSampleRate": rate, "sampleRate": rate,
                        "createdAt": created, "frequencies": [], "phaseVoltages": []})
    pattern = re.compile(r"(.*)_(\d*kV\d*)_(.[^PDIV|PDEV|.]*)(PDIV|PDEV)?.*", re.ASCII)
    for name in listed(folder, "loc"):
        m = pattern.search(name)
        if not m:
            continue
        phase = phase_of(m.group(1))
        kilovolts = voltage_of(m.group(2))
        suffix = m.group(4) or ""
        kind = {"PDEV": 5, "PDIV": 6}.get(suffix, 3 if abs(kilovolts) <= 1e-12 else 4)
        if kilovolts == -1.0:
            messages.append("Could not parse valid test voltage from " + m.group(2))
            continue
        created = time_of(m.group(3))
        if created is None:
            messages.append("Could not parse DateTime from " + m.group(3))
            continue
        path = os.path.join(folder, name)
        with open(path, "rb") as handle:
            pd_rate = first_rate(handle.read()) or 0.0
        tan = replace_suffix(path, "tan")
        rate = 0.0
        frequencies = []
        if os.path.isfile(tan):
            with open(tan, "rb") as handle:
                data = handle.read()
            rate = first_rate(data) or 0.0
            # The header, up to and with the line that opens the data section.
            for line in bounded_lines(data)[0]:
                f = FREQUENCY.search(decode(line))
                if f and to_double(f.group(1)) is not None:
                    frequencies.append(to_double(f.group(1)))
                if any(marker.encode() in line for marker in SECTION_MARKERS):
                    break
        voltages = phase_voltages(start_mask_text, phase, kind) if kind in (5, 6) else []
        entries.append({"file": name, "path": path, "kind": kind, "phase": phase,
                        "testVoltage": kilovolts * 1000, "pdSampleRate": pd_rate,
                        "sampleRate": rate, "createdAt": created, "frequencies": frequencies,
                        "phaseVoltages": voltages})
    return entries, messages


# ---------------------------------------------------------------------------------------------
# Writing


def interval_line(form, value):
    return "%s %s" % (form or "Delta x:", value)


def body_bytes(body):
    kind = (body or {}).get("type", "none")
    if kind == "binary":
        out = bytearray()
        for ending in body.get("markers", ["\r\n"]):
            out += b"BINARY:" + ending.encode("ascii")
        head = struct.pack(">bi", body.get("int8", 0), body.get("int32", 0))
        head += struct.pack(">dd", body.get("lower", -100.0), body.get("upper", 100.0))
        head += bytes([body.get("spare", 0)])
        if "random" in body:
            generator = random.Random(body["random"].get("seed", 1))
            samples = generator.randbytes(body["random"]["count"])
        else:
            samples = bytes(body.get("samples", []))
        payload = head + samples
        if "length" in body:
            payload = payload[: body["length"]].ljust(body["length"], b"\0")
        return bytes(out) + payload
    if kind == "text":
        lines = []
        if body.get("marker") is not None:
            lines.append(body["marker"])
            if body.get("skip", "index") is not None:
                lines.append(body.get("skip", "index"))
        lines += body.get("samples", [])
        return ("\r\n".join(lines) + ("\r\n" if lines else "")).encode("latin-1")
    return b""


def pd_record(spec, calibration):
    header = list(spec.get("header", []))
    if not calibration:
        header.insert(0, "Measurement")
    if spec.get("interval") is not None:
        header.append(interval_line(spec.get("intervalForm"), spec["interval"]))
    text = "".join(line + "\r\n" for line in header)
    return text.encode("latin-1") + body_bytes(spec.get("body"))


def table(spec):
    newline = spec.get("newline", "\r\n")
    lines = list(spec.get("header", ["Test values"]))
    if spec.get("interval") is not None:
        lines.append(interval_line(spec.get("intervalForm"), spec["interval"]))
    for hz in spec.get("hz", []):
        lines.append("Hz=" + hz)
    if spec.get("marker") is not None:
        lines.append(spec["marker"])
        if spec.get("skip", "kV pC") is not None:
            lines.append(spec.get("skip", "kV pC"))
    lines += spec.get("rows", [])
    return (newline.join(lines) + (newline if lines and not spec.get("noFinalNewline") else "")
            ).encode("latin-1")


def calibration_name(spec):
    return spec.get("name") or "%s_%s.cal" % (spec.get("phase", "L1"), spec.get("number", "1000"))


def measurement_name(spec):
    if spec.get("name"):
        return spec["name"]
    return "%s_%s_%s%s.%s" % (spec.get("phase", "L1"), spec.get("voltage", "12kV5"),
                              spec.get("time", "2019-05-13-10'22'33"), spec.get("suffix", ""),
                              spec.get("extension", "loc"))


def write_folder(scenario, folder):
    os.makedirs(folder, exist_ok=True)
    start_mask = scenario.get("startMask", {"lines": []})
    text = ""
    if start_mask is not None:
        newline = start_mask.get("newline", "\r\n")
        text = "".join(line + newline for line in start_mask.get("lines", []))
        with open(os.path.join(folder, "StartMask.dat"), "wb") as handle:
            handle.write(text.encode(start_mask.get("codec", "latin-1")))
    for spec in scenario.get("calibrations", []):
        with open(os.path.join(folder, calibration_name(spec)), "wb") as handle:
            handle.write(pd_record(spec, True))
    for spec in scenario.get("measurements", []):
        name = measurement_name(spec)
        with open(os.path.join(folder, name), "wb") as handle:
            handle.write(pd_record(spec, False))
        if spec.get("tan", {}) is not None:
            with open(replace_suffix(os.path.join(folder, name), "tan"), "wb") as handle:
                handle.write(table(spec.get("tan", {})))
    for extra in scenario.get("files", []):
        with open(os.path.join(folder, extra["name"]), "wb") as handle:
            handle.write(extra.get("text", "").encode("latin-1"))
    return start_mask, text


def expected(folder, start_mask, start_mask_text):
    result = {"startMask": None, "measurements": [], "messages": []}
    if start_mask is None:
        result["startMask"] = {"ok": False, "nodes": False, "message": "Could not open"}
        return result
    parsed = read_start_mask(start_mask_text)
    result["startMask"] = parsed
    if not parsed["nodes"]:
        return result
    # The phase voltages are read with the default text decoding; their keys are ASCII.
    ascii_text = start_mask_text.encode(start_mask.get("codec", "latin-1")).decode(
        "utf-8", errors="replace")
    entries, messages = scan(folder, ascii_text)
    result["messages"] = messages
    for entry in entries:
        entry["load"] = expected_load(entry)
        entry["path"] = os.path.basename(entry["path"])
        result["measurements"].append(entry)
    return result


def write(scenario_path, outdir):
    with open(scenario_path, "r", encoding="utf-8") as handle:
        scenario = json.load(handle)
    folder = os.path.join(outdir, "test")
    start_mask, text = write_folder(scenario, folder)
    with open(os.path.join(outdir, "expected.json"), "w", encoding="utf-8") as handle:
        json.dump(expected(folder, start_mask, text), handle, indent=1)


def write_size(count, pd_bytes, tan_lines, outdir):
    """A large folder: samples repeat a ramp, the table a sine, so writing stays quick."""
    folder = os.path.join(outdir, "test")
    os.makedirs(folder, exist_ok=True)
    lines = ["CableNumber=B1", "CableLength=1000", "CableConstruction=2",
             "MeasurementDirectory=C:\\data\\2020-01-02-03'04'05"]
    with open(os.path.join(folder, "StartMask.dat"), "wb") as handle:
        handle.write("".join(l + "\r\n" for l in lines).encode("ascii"))
    ramp = bytes(range(256)) * (1 << 12)
    for phase in ("L1", "L2", "L3"):
        with open(os.path.join(folder, "%s_1000.cal" % phase), "wb") as handle:
            handle.write(pd_record({"header": ["Date: 02/01/2020", "Time: 03:04"],
                                    "interval": "1e-8",
                                    "body": {"type": "binary", "samples": list(ramp[:4096])}},
                                   True))
    period = 200
    rows = "".join("%.4f %.3f\r\n" % (10.0 * math.sin(2 * math.pi * (i % period) / period),
                                      (i % 97) * 0.5) for i in range(period * 97))
    block = rows.encode("ascii")
    row_count = period * 97
    names = []
    for index in range(count):
        seconds = index % 60
        minutes = index // 60
        name = "L%d_12kV0_2020-01-02-03'%02d'%02d.loc" % (index % 3 + 1, minutes, seconds)
        names.append(name)
        path = os.path.join(folder, name)
        with open(path, "wb") as handle:
            handle.write(pd_record({"interval": "1e-8"}, False))
            head = b"BINARY:\r\n" + struct.pack(">bidd", 0, 0, -100.0, 100.0) + b"\0"
            handle.write(head)
            left = pd_bytes
            while left > 0:
                piece = ramp[: min(left, len(ramp))]
                handle.write(piece)
                left -= len(piece)
        with open(replace_suffix(path, "tan"), "wb") as handle:
            handle.write(table({"interval": "1e-4", "hz": ["50"], "marker": "Voltage [kV]"}))
            left = tan_lines
            while left >= row_count:
                handle.write(block)
                left -= row_count
            if left:
                handle.write("".join(rows.splitlines(True)[:left]).encode("ascii"))
    with open(os.path.join(outdir, "expected.json"), "w", encoding="utf-8") as handle:
        json.dump({"measurements": [{"file": n, "pdCount": pd_bytes, "tanCount": tan_lines}
                                    for n in names], "calibrations": 3}, handle)


def main(argv):
    if len(argv) == 4 and argv[1] == "write":
        write(argv[2], argv[3])
        return 0
    if len(argv) == 6 and argv[1] == "size":
        write_size(int(argv[2]), int(argv[3]), int(argv[4]), argv[5])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
