#!/usr/bin/env python3
"""Reference for the exchange document "data.keld", independent of the program's reader.

    keld_ref.py write <folder>          makes the fixture folders below <folder> and prints one
                                        line per fixture: its name and the path of its document
    keld_ref.py check <file>            prints every deviation of a written document from the
                                        written forms; exit status 1 when there is one
    keld_ref.py read <file> <facet>     prints what a reader gets: facet 0 reads the cable data,
                                        an odd facet the cable data and then the task data into
                                        one tree (as the program's import does), any other facet
                                        nothing

The summary of `read` (compared line by line with the program's reading of the same document):

    state <n>
    cable <uuid> <fields>               per cable of the tree, in document order
     stationA <uuid> <fields> | -       each end's station with its record
     stationB ...
     phase <n>                          phases in ascending order
      segment <uuid> <fields>           segments in child order
       description <uuid> <fields> | -
     evaluation <fields> | -
      values <phase>: <kind> <uuid> <value>; ...
    task <uuid> <fields>                per task, in document order
     cable <uuid> | -
     station <uuid> <fields> | -
     report <uuid> <fields>             report children in order
     measurement <uuid> <fields>
     evaluation ...
    log <level> <message>               warnings and critical lines, sorted
    # ...                               dropped elements and why; not compared

Texts are JSON strings, reals "%.17g", dates "yyyy-MM-dd", date-times "yyyy-MM-dd hh:mm", "-" for
an invalid one. A picture path kept by the reader is shown relative to the document's folder.
UUIDs are lower-case braced text; a UUID the reader made up (one that is neither in the document
nor in the fixed tables) is shown as a label G1, G2, ... in order of appearance, so that the same
label means the same UUID. Messages whose end carries values other than numbers (UUIDs, texts,
nodes) are shown up to their fixed text.

Standard library only.
"""

import json
import os
import re
import sys
import uuid as uuidlib

NULL = "{00000000-0000-0000-0000-000000000000}"
TAG = "[JsonSerializer]: "
UUID_RE = re.compile(
    r"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")

SWITCHGEAR_REPLACEMENTS = {
    "{4ee60b37-c534-4cac-9a4e-879e930e5b41}": "{210d4c62-6512-474f-be59-9a36faf651ad}",
    "{fb7ef08f-59ed-46cc-80e7-6aa15c7f33eb}": "{aece3e84-1d24-422b-9886-f761c84d949c}",
    "{1ed7571e-2129-4dd3-9e6a-6bf167d46a5d}": "{eac9d561-33ad-427a-96e4-281fed01593c}",
}
TERMINATION_REPLACEMENTS = {
    "{69351ea7-ce26-4770-90ff-bbc66a5d10c9}": "{f7e9e4d2-76dd-4fc1-b6d3-2371d451fbeb}",
    "{3d262bc0-4cd5-46e6-a09e-95ed4515ea75}": "{5c1e2bd5-da3c-4005-8f1b-a4f9acf57de7}",
    "{4626e1b8-403b-4568-b8d7-20454e9a1a58}": "{d6f928c7-f1a7-4d06-84b3-817c0a720dff}",
    "{66c6c32c-ef9e-4b9c-a721-890577103688}": "{e7058423-bda0-4432-8a1b-0fcfc3f3368d}",
    "{15c01247-20bf-48e0-9c1b-9e65f459d0e7}": "{a982e1dd-5c42-47c7-86fe-eff3ee00fd44}",
}
BUILTIN_INSULATIONS = {
    0: "{43186217-0e5c-47c8-b00a-c4b186ca2cda}",
    1: "{9e942235-9d3b-4baa-8e84-bab5d8311e59}",
    2: "{8b49cf33-5a01-4996-ae0c-61565844d1af}",
    3: "{5bd7187b-a313-44df-a2de-e7003fe33e7d}",
    4: "{2d75a45d-9222-4748-a875-d3627eaa81ea}",
    5: "{cf88ec6a-643a-429f-ab7a-376df6eb1ad8}",
    6: "{74922196-d604-4b23-9abe-35244b4f2e4a}",
}
INSULATION_REPLACEMENTS = {
    "{c4fb6739-98ce-46b2-abde-a8f4f3e325d2}": "{5bd7187b-a313-44df-a2de-e7003fe33e7d}",
    "{08d6b7af-fa99-4296-a141-86b0e66bdc53}": "{9e942235-9d3b-4baa-8e84-bab5d8311e59}",
    "{802cb412-638e-47a9-9396-7eebd257017f}": "{8b49cf33-5a01-4996-ae0c-61565844d1af}",
    "{f8a6f9b8-5889-4bfd-b89e-c3b565eed695}": "{2d75a45d-9222-4748-a875-d3627eaa81ea}",
    "{18ed3483-43c8-4e79-a20a-ec6b4d1f50ea}": "{cf88ec6a-643a-429f-ab7a-376df6eb1ad8}",
}
FIXED_UUIDS = set(SWITCHGEAR_REPLACEMENTS.values()) | set(TERMINATION_REPLACEMENTS.values()) | \
    set(BUILTIN_INSULATIONS.values()) | set(INSULATION_REPLACEMENTS.values()) | {NULL}

CONSTRUCTIONS = [("Single-core", 1), ("Three-core", 2), ("Three single-core", 3),
                 ("SingleCore", 1), ("ThreeCore", 2), ("ThreeSingleWire", 3)]
GROUP_A = {2, 3}
GROUP_B = {4, 5, 6, 7, 10, 11}

# Messages cut after their fixed text, since what follows is no number.
DETAILED = ["No Id found for task",
            "Insufficient information to complete TaskNode. Missing cable",
            "Could not find all stations.",
            "Unsafe task path skipped:",
            "Unsafe measurement path skipped:",
            "Unsafe picture path ignored:"]


# ---------------------------------------------------------------------------------------------
# JSON values read the way the document's readers take them


def is_object(v):
    return isinstance(v, dict)


def to_object(v):
    return v if isinstance(v, dict) else {}


def to_array(v):
    return v if isinstance(v, list) else []


def to_text(v):
    return v if isinstance(v, str) else ""


def text_or(v, default):
    return v if isinstance(v, str) else default


def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def to_int(v, default=0):
    if not is_number(v):
        return default
    if isinstance(v, float):
        if v != v or v in (float("inf"), float("-inf")) or v != int(v):
            return default
        v = int(v)
    return v if -2**31 <= v < 2**31 else default


def to_real(v, default=0.0):
    return float(v) if is_number(v) else default


def to_bool(v):
    return v if isinstance(v, bool) else False


def text_to_int(text):
    """A decimal text as a 32-bit integer; 0 when it is none."""
    if not re.fullmatch(r"[ \t\n\r\f\v]*[+-]?[0-9]+[ \t\n\r\f\v]*", text):
        return 0
    n = int(text.strip())
    return n if -2**31 <= n < 2**31 else 0


def parse_uuid(text):
    """UUID text with or without braces, either letter case; the null UUID otherwise."""
    if not isinstance(text, str):
        return NULL
    m = re.match(r"\{?(" + UUID_RE.pattern + ")", text)
    return "{" + m.group(1).lower() + "}" if m else NULL


def new_uuid():
    return "{" + str(uuidlib.uuid4()) + "}"


def parse_date(text):
    m = re.fullmatch(r"(\d{4})-(\d{2})-(\d{2})", text)
    if not m:
        return None
    y, mo, d = (int(g) for g in m.groups())
    if not valid_date(y, mo, d):
        return None
    return "%04d-%02d-%02d" % (y, mo, d)


def valid_date(y, mo, d):
    if y == 0 or not 1 <= mo <= 12 or d < 1:
        return False
    days = [31, 29 if (y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)) else 28, 31, 30, 31, 30,
            31, 31, 30, 31, 30, 31]
    return d <= days[mo - 1]


def parse_date_time(text):
    m = re.fullmatch(r"(\d{4}-\d{2}-\d{2}) (\d{2}):(\d{2})", text)
    if not m or parse_date(m.group(1)) is None:
        return None
    h, mi = int(m.group(2)), int(m.group(3))
    if h > 23 or mi > 59:
        return None
    return "%s %02d:%02d" % (m.group(1), h, mi)


def read_date(obj, key, current):
    """(ok, value): a missing member is fine and keeps the value."""
    if key not in obj:
        return True, current
    value = parse_date(to_text(obj[key]))
    return value is not None, value


def read_date_time(obj, key, current):
    if key not in obj:
        return True, current
    value = parse_date_time(to_text(obj[key]))
    return value is not None, value


# ---------------------------------------------------------------------------------------------
# Paths taken from the document


def looks_absolute(path):
    return path.startswith("/") or path.startswith("\\") or re.match(r"^[A-Za-z]:", path)


def inside(path, folder):
    return path.startswith(folder + "/") and len(path) > len(folder) + 1


def resolve_inside(base, rel):
    """The resolved path when rel stays strictly inside base (never leaving it through a link);
    None otherwise."""
    if not rel.strip() or looks_absolute(rel):
        return None
    if ".." in re.split(r"[/\\]", rel):
        return None
    base_real = os.path.realpath(base)
    joined = os.path.normpath(os.path.join(base_real, rel))
    if not inside(joined, base_real):
        return None
    probe = joined
    while not os.path.exists(probe):
        if os.path.islink(probe):
            return None
        probe = os.path.dirname(probe)
    resolved = os.path.realpath(joined)
    return resolved if inside(resolved, base_real) else None


# ---------------------------------------------------------------------------------------------
# The tree a read builds


class Station:
    def __init__(self, rec):
        self.rec = rec


class Description:
    def __init__(self, rec):
        self.rec = rec


class Segment:
    def __init__(self, rec, description):
        self.rec = rec
        self.description = description


class Evaluation:
    def __init__(self, rec):
        self.rec = rec


class Cable:
    def __init__(self, rec):
        self.rec = rec
        self.segments = []
        self.station_children = []
        self.ends = {"A": None, "B": None}
        self.evaluations = []
        self.log = None

    def phases(self):
        return sorted({s.rec["phase"] for s in self.segments})

    def phase_segments(self, phase):
        return [s for s in self.segments if s.rec["phase"] == phase]

    def set_station(self, end, station):
        if station is None:
            self.log("warning", "[CableNode]: StationNode is 0")
            return
        if self.ends[end] is not None:
            self.log("warning", "[CableNode]: Station already set:")
            return
        self.ends[end] = (station.rec["location"], station.rec["uuid"])
        self.station_children.append(station)

    def station(self, end):
        remembered = self.ends[end]
        if remembered is None:
            return None
        name, uid = remembered
        if uid != NULL:
            for s in self.station_children:
                if s.rec["uuid"] == uid:
                    return s
        if name:
            for s in self.station_children:
                if s.rec["location"] == name:
                    return s
        return None


class Task:
    def __init__(self, rec):
        self.rec = rec
        self.cable = None
        self.station = None
        self.reports = []
        self.measurements = []
        self.evaluation = None


class Reader:
    def __init__(self):
        self.insulations = {}
        self.descriptions = {}
        self.stations = {}
        self.cables = {}
        self.reports = {}
        self.int_ids = {}
        self.logs = []
        self.dropped = []
        self.root_cables = []
        self.root_tasks = []
        self.state = 5

    def log(self, level, message):
        self.logs.append((level, message))

    def drop(self, what):
        self.dropped.append(what)

    def convert_int_to_uuid(self, category, number, suggestion):
        table = self.int_ids.setdefault(category, {})
        if number not in table:
            table[number] = suggestion if suggestion != NULL else new_uuid()
        return table[number]

    def read(self, path, facet):
        if not (facet == 0 or facet % 2 == 1):
            self.log("warning", TAG + "No facette to read specified.")
            self.state = 3
            return False
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            self.log("critical", "[JsonHelpers]:")
            self.state = 2
            return False
        try:
            doc = json.loads(data.decode("utf-8"), parse_constant=reject_constant)
        except (ValueError, UnicodeDecodeError, RecursionError):
            self.log("critical", "[JsonHelpers]:")
            self.state = 2
            return False
        root = doc if is_object(doc) else {}
        if not root:
            self.log("warning", TAG + "Root Object is empty!")
            self.state = 4
            return False
        version = (to_int(root.get("version")), to_int(root.get("versionMinor")))
        if version[0] < 2:
            self.log("critical", TAG + "FileVersion not supported!")
            self.state = 1
            return False
        folder = os.path.dirname(os.path.abspath(path))
        self.read_stations(version, root, folder)
        if facet == 0:
            self.read_insulations(version, root)
            self.read_descriptions(version, root)
            self.read_cables(version, root)
        else:
            self.read_reports(root)
            self.read_tasks(version, root, folder)
        self.state = 0
        return True

    # -- stations and reports

    def read_stations(self, version, root, folder):
        stations = to_array(root.get("stations"))
        if not stations:
            self.log("warning", TAG + "No stations to read")
            return
        for element in stations:
            obj = to_object(element)
            rec = {"uuid": NULL, "location": "", "city": "", "imagedata": "", "imagepath": "",
                   "description": "", "switchgearName": "", "switchgearUuid": NULL,
                   "terminationName": "", "terminationUuid": NULL}
            if version[0] == 2:
                number = to_int(obj.get("id"))
                rec["location"] = to_text(obj.get("location"))
                rec["imagepath"] = to_text(obj.get("imagepath"))
                rec["imagedata"] = to_text(obj.get("imagedata"))
                rec["description"] = to_text(obj.get("descriptionalText"))
                rec["switchgearName"] = text_or(obj.get("switchgear"), "switchgearName")
                rec["terminationName"] = text_or(obj.get("termination"), "terminatorName")
                rec["switchgearUuid"] = parse_uuid(obj.get("switchgearUuid"))
                rec["terminationUuid"] = parse_uuid(obj.get("terminatorUuid"))
                rec["uuid"] = self.convert_int_to_uuid("station", number, NULL)
            else:
                rec["uuid"] = parse_uuid(obj.get("id"))
                rec["switchgearUuid"] = parse_uuid(obj.get("switchgearId"))
                rec["terminationUuid"] = parse_uuid(obj.get("terminationId"))
                rec["location"] = to_text(obj.get("location"))
                rec["city"] = to_text(obj.get("city"))
                rec["imagepath"] = to_text(obj.get("imagepath"))
                rec["imagedata"] = to_text(obj.get("imagedata"))
                rec["description"] = to_text(obj.get("descriptionalText"))
                if rec["description"] and not rec["location"]:
                    rec["location"] = rec["description"]
                elif not rec["description"] and rec["location"]:
                    rec["description"] = rec["location"]
                elif not rec["description"] and not rec["location"]:
                    rec["location"] = rec["city"]
            rec["switchgearUuid"] = SWITCHGEAR_REPLACEMENTS.get(rec["switchgearUuid"],
                                                                rec["switchgearUuid"])
            rec["terminationUuid"] = TERMINATION_REPLACEMENTS.get(rec["terminationUuid"],
                                                                  rec["terminationUuid"])
            if rec["imagepath"]:
                resolved = resolve_inside(folder, rec["imagepath"])
                if resolved is None or not os.path.isfile(resolved):
                    self.log("warning", TAG + "Unsafe picture path ignored:")
                    self.drop("picture path %s of station %s" % (rec["imagepath"], rec["uuid"]))
                    rec["imagepath"] = ""
                else:
                    rec["imagepath"] = resolved
            self.stations[rec["uuid"]] = Station(rec)

    def read_reports(self, root):
        for element in to_array(root.get("reports")):
            obj = to_object(element)
            uid = parse_uuid(obj.get("uuid"))
            if uid == NULL:
                self.log("warning", TAG + "Invalid report uuid extracted.")
                self.drop("report without uuid")
                continue
            ok, created = read_date_time(obj, "createdAt", None)
            if not ok:
                self.log("warning", TAG + "createdAt was invalid!")
            rec = {"uuid": uid, "createdAt": created, "filePath": to_text(obj.get("filepath")),
                   "taskUuids": [parse_uuid(t) for t in to_array(obj.get("taskUuid"))]}
            self.reports[uid] = rec

    # -- tasks and measurements

    def task_folder_ok(self, folder, rec):
        """Whether the task stays: its folder is safe and exists."""
        path = rec["path"]
        resolved = resolve_inside(folder, path)
        if resolved is None:
            self.log("warning", TAG + "Unsafe task path skipped:")
            self.drop("task %s: unsafe path %r" % (rec["uuid"], path))
            return False
        if not os.path.isdir(resolved):
            self.drop("task %s: folder %r missing" % (rec["uuid"], path))
            return False
        return True

    def read_tasks(self, version, root, folder):
        if version[0] not in (2, 3, 4):
            self.log("warning", TAG + "Version %d not supported by JsonSerializer::readTasks"
                     % version[0])
            return
        for element in to_array(root.get("tasks")):
            obj = to_object(element)
            rec = {"uuid": NULL, "createdAt": None, "tester": "", "path": "", "comment": "",
                   "recommendation": "", "deviceUuids": [], "measurementPaths": [],
                   "sensitivityLevels": {}, "softwareVersion": "", "systemType": "",
                   "serialNumber": "", "calibrationDate": None}
            if version[0] == 2:
                cable_id = self.convert_int_to_uuid("cable", to_int(obj.get("cableId")), NULL)
                station_id = self.convert_int_to_uuid("station", to_int(obj.get("stationId")),
                                                      NULL)
                rec["uuid"] = parse_uuid(obj.get("uuid"))
                if rec["uuid"] == NULL:
                    rec["uuid"] = new_uuid()
                for key in ("comment", "tester", "path", "recommendation"):
                    rec[key] = to_text(obj.get(key))
                if not self.task_folder_ok(folder, rec):
                    continue
                ok, rec["createdAt"] = read_date_time(obj, "createdAt", None)
                if not ok:
                    self.log("warning", TAG + "createdAt was invalid!")
                self.read_device_uuids(obj, rec)
                self.read_measurement_paths(obj, rec)
                task = Task(rec)
                task.cable = self.cables.get(cable_id)
                task.station = self.stations.get(station_id)
            else:
                rec["uuid"] = parse_uuid(obj.get("uuid"))
                cable_id = parse_uuid(obj.get("cableId"))
                station_id = parse_uuid(obj.get("stationId"))
                for key in ("recommendation", "path", "tester", "comment"):
                    rec[key] = to_text(obj.get(key))
                self.read_sensitivity_levels(version, rec, obj)
                if version[0] == 4 and version[1] >= 2:
                    for key in ("softwareVersion", "systemType", "serialNumber"):
                        rec[key] = to_text(obj.get(key))
                    _, rec["calibrationDate"] = read_date_time(obj, "calibrationDate", None)
                if rec["uuid"] == NULL:
                    self.log("warning", TAG + "No Id found for task")
                    self.drop("task without uuid")
                    continue
                cable = self.cables.get(cable_id)
                station = self.stations.get(station_id)
                if cable is None:
                    self.log("warning", TAG + "Insufficient information to complete TaskNode. "
                             "Missing cable")
                    self.drop("task %s: cable %s missing" % (rec["uuid"], cable_id))
                    continue
                ok, rec["createdAt"] = read_date_time(obj, "createdAt", None)
                if not ok:
                    self.log("warning", TAG + "createdAt was invalid!")
                self.read_measurement_paths(obj, rec)
                if not self.task_folder_ok(folder, rec):
                    continue
                self.read_device_uuids(obj, rec)
                task = Task(rec)
                task.cable = cable
                task.station = station
            self.read_report_uuids(obj, task)
            self.read_measurements(obj, task, folder)
            if version[0] != 2:
                task.evaluation = self.read_evaluation(obj)
            self.root_tasks.append(task)

    @staticmethod
    def read_measurement_paths(obj, rec):
        for element in to_array(obj.get("measurementPaths")):
            text = to_text(element)
            if text:
                rec["measurementPaths"].append(text)

    def read_report_uuids(self, obj, task):
        for element in to_array(obj.get("reportUuids")):
            uid = parse_uuid(to_text(element))
            if uid != NULL and uid in self.reports:
                task.reports.append(self.reports[uid])

    def read_measurements(self, obj, task, folder):
        kept = []
        groups = set()
        for element in to_array(obj.get("measurements")):
            if not is_object(element) or not element:
                continue
            ok, created = read_date_time(element, "createdAt", None)
            if not ok:
                self.log("warning", TAG + "createdAt is invalid!")
            info = {"createdAt": created, "name": to_text(element.get("path")),
                    "semantic": to_int(element.get("semantic")),
                    "uuid": parse_uuid(element.get("uuid"))}
            if not self.measurement_path_ok(folder, task.rec["path"], info["name"]):
                self.log("warning", TAG + "Unsafe measurement path skipped:")
                self.drop("measurement %s: unsafe path %r" % (info["uuid"], info["name"]))
                continue
            semantic = info["semantic"]
            if semantic == 0:
                self.log("warning", TAG + "Undefined semantic for measurement")
                self.drop("measurement %s: semantic 0" % info["uuid"])
                continue
            if semantic in GROUP_A:
                groups.add("A")
            elif semantic in GROUP_B:
                groups.add("B")
            else:
                self.drop("measurement %s: semantic %d not taken" % (info["uuid"], semantic))
                continue
            kept.append(info)
        if groups == {"A", "B"}:
            task.measurements = kept
        elif kept:
            self.drop("measurements of task %s: not both groups" % task.rec["uuid"])

    @staticmethod
    def measurement_path_ok(folder, task_path, path):
        prefix = task_path + "/"
        if not path.startswith(prefix):
            return False
        rest = path[len(prefix):]
        if not rest or rest == "." or "/" in rest or "\\" in rest:
            return False
        return resolve_inside(folder, path) is not None

    # -- evaluations, device lists and levels

    def read_evaluation(self, holder):
        obj = to_object(holder.get("evaluation"))
        rec = {"taskID": parse_uuid(obj.get("taskId")), "cableID": parse_uuid(obj.get("cableId")),
               "automatic": to_int(obj.get("auto")), "oldCable": to_int(obj.get("old")),
               "eventselectionmodel": to_int(obj.get("model")),
               "comment": to_text(obj.get("comment")), "measureTime": None, "values": {}}
        _, rec["measureTime"] = read_date_time(obj, "timestamp", None)
        fault = False
        values = to_object(obj.get("values"))
        for name in sorted(values):
            phase = text_to_int(name)
            rec["values"][phase] = []
            if fault:
                continue
            for item in to_array(values[name]):
                if not is_object(item) or len(item) != 1:
                    fault = True
                    break
                (key, number), = item.items()
                value = to_real(number, -1.0)
                if "TermA-" in key:
                    uid, kind = parse_uuid(key.replace("TermA-", "")), 1
                elif "TermB-" in key:
                    uid, kind = parse_uuid(key.replace("TermB-", "")), 0
                else:
                    uid, kind = parse_uuid(key), -1
                entries = rec["values"][phase]
                for entry in entries:
                    if entry[0] == uid and entry[1] == kind:
                        entry[2] = value
                        break
                else:
                    entries.append([uid, kind, value])
        if fault:
            self.log("warning", TAG + "At least one segment rating could not be read!")
        return Evaluation(rec)

    @staticmethod
    def read_device_uuids(obj, rec):
        for element in to_array(obj.get("deviceUuids")):
            rec["deviceUuids"].append(parse_uuid(to_text(element)))

    @staticmethod
    def read_sensitivity_levels(version, rec, obj):
        if version[0] == 4 and version[1] >= 1:
            levels = to_object(obj.get("sensitivityLevels"))
            for name in sorted(levels):
                rec["sensitivityLevels"][text_to_int(name)] = to_int(levels[name], 1)
        else:
            rec["sensitivityLevels"] = {0: 0}

    # -- insulations and descriptions

    def read_insulations(self, version, root):
        if version[0] == 2:
            for element in to_array(root.get("segmentIsolations")):
                obj = to_object(element)
                number = to_int(obj.get("id"), -1)
                uid = parse_uuid(to_text(obj.get("uuid")))
                if uid == NULL:
                    if number < 0:
                        self.log("warning", TAG + "Missing SegmentIsolation Id (Uuid and Int).")
                        self.drop("insulation without identity")
                        continue
                    uid = BUILTIN_INSULATIONS.get(number) or new_uuid()
                uid = INSULATION_REPLACEMENTS.get(uid, uid)
                if uid in self.insulations:
                    self.log("warning", TAG + "Duplicate SegmentIsolation Id found.")
                    self.drop("insulation %s: duplicate" % uid)
                    continue
                if number >= 0:
                    uid = self.convert_int_to_uuid("segmentIsolation", number, uid)
                self.insulations[uid] = True
        elif version[0] in (3, 4):
            for element in to_array(root.get("segmentInsulation")):
                uid = parse_uuid(to_object(element).get("id"))
                if uid == NULL:
                    self.log("warning", TAG + "No id found in isolation.")
                    self.drop("insulation without id")
                    continue
                if uid in self.insulations:
                    self.log("warning", TAG + "Duplicate SegmentIsolation Id found.")
                    self.drop("insulation %s: duplicate" % uid)
                    continue
                self.insulations[uid] = True
        else:
            self.log("warning", TAG + "Version %d not supported by "
                     "JsonSerializer::readSegmentIsolations" % version[0])

    def read_segment_type(self, obj):
        text = to_text(obj.get("segmentType"))
        if text in ("TransitionJoint", "StraightJoint", "Joint"):
            return True, 2
        if text == "Cable":
            return True, 1
        self.log("warning", TAG + "Could not extract segment type")
        return False, 0

    def read_descriptions(self, version, root):
        if version[0] not in (2, 3, 4):
            self.log("warning", TAG + "Version %d not supported by "
                     "JsonSerializer::readSegmentDescriptions" % version[0])
            return
        for element in to_array(root.get("segmentDescriptions")):
            obj = to_object(element)
            rec = {"uuid": NULL, "isolationUuid": NULL, "name": to_text(obj.get("name")),
                   "segmentType": 0, "velocity": to_real(obj.get("velocity"))}
            if version[0] == 2:
                number = to_int(obj.get("id"))
                insulation = to_int(obj.get("isolationId"))
                _, rec["segmentType"] = self.read_segment_type(obj)
                if rec["segmentType"] != 2:
                    rec["isolationUuid"] = self.convert_int_to_uuid("segmentIsolation",
                                                                    insulation, NULL)
                rec["uuid"] = self.convert_int_to_uuid("segmentDescription", number, NULL)
            else:
                rec["uuid"] = parse_uuid(obj.get("id"))
                rec["isolationUuid"] = parse_uuid(obj.get("insulationId"))
                if rec["uuid"] == NULL:
                    self.log("warning", TAG + "Segment Description has no id.")
                    self.drop("description without id")
                    continue
                _, rec["segmentType"] = self.read_segment_type(obj)
            if rec["uuid"] in self.descriptions:
                self.drop("description %s: already read" % rec["uuid"])
                continue
            self.descriptions[rec["uuid"]] = Description(rec)

    # -- cables and phases

    def read_cable_type(self, obj):
        text = to_text(obj.get("cableType"))
        number = to_int(obj.get("cableTypeId"))
        if number in (1, 2, 3):
            return True, number
        for name, code in CONSTRUCTIONS:
            if text == name:
                return True, code
        self.log("warning", TAG + "Could not extract cable type")
        return False, 0

    def read_cables(self, version, root):
        for element in to_array(root.get("cables")):
            obj = to_object(element)
            rec = {"uuid": NULL, "fileVersion": version[0], "number": "", "location": "",
                   "comment": "", "owner": "", "terminationA": NULL, "terminationB": NULL,
                   "switchgearA": NULL, "switchgearB": NULL, "cableType": 0,
                   "operationVoltage": 0.0, "length": 0, "importance": 0,
                   "installationDate": None, "lastModified": None}
            if version[0] == 2:
                number = to_int(obj.get("id"))
                rec["uuid"] = self.convert_int_to_uuid("cable", number, NULL)
                station_a = self.stations.get(
                    self.convert_int_to_uuid("station", to_int(obj.get("stationAId")), NULL))
                station_b = self.stations.get(
                    self.convert_int_to_uuid("station", to_int(obj.get("stationBId")), NULL))
                self.read_cable_texts(obj, rec)
                ok, rec["cableType"] = self.read_cable_type(obj)
                if not ok:
                    self.log("warning", TAG + "Could not extract cable type.")
                    self.drop("cable %s: no construction" % rec["uuid"])
                    continue
                if station_a:
                    rec["terminationA"] = station_a.rec["terminationUuid"]
                    rec["switchgearA"] = station_a.rec["switchgearUuid"]
                if station_b:
                    rec["terminationB"] = station_b.rec["terminationUuid"]
                    rec["switchgearB"] = station_b.rec["switchgearUuid"]
                self.read_cable_dates(obj, rec)
            elif version[0] in (3, 4):
                uid = parse_uuid(obj.get("id"))
                a_id = parse_uuid(obj.get("stationAId"))
                b_id = parse_uuid(obj.get("stationBId"))
                station_a = self.stations.get(a_id)
                station_b = self.stations.get(b_id)
                if NULL in (uid, a_id, b_id) or station_a is None or station_b is None:
                    self.log("warning", TAG + "Could not find all stations.")
                    self.drop("cable %s: stations missing" % uid)
                    continue
                ok, rec["cableType"] = self.read_cable_type(obj)
                if not ok:
                    self.log("warning", TAG + "Could not extract cable type.")
                    self.drop("cable %s: no construction" % uid)
                    continue
                self.read_cable_dates(obj, rec)
                rec["uuid"] = uid
                self.read_cable_texts(obj, rec)
                rec["terminationA"] = parse_uuid(obj.get("terminationIdA"))
                rec["terminationB"] = parse_uuid(obj.get("terminationIdB"))
                rec["switchgearA"] = parse_uuid(obj.get("switchgearIdA"))
                rec["switchgearB"] = parse_uuid(obj.get("switchgearIdB"))
            else:
                self.log("warning", TAG + "Version %d not supported by JsonSerializer::readCables"
                         % version[0])
                self.drop("cable: version %d" % version[0])
                continue
            cable = Cable(rec)
            cable.log = self.log
            self.read_cable_phases(version, obj, cable)
            if version[0] > 2:
                cable.evaluations.append(self.read_evaluation(obj))
            cable.set_station("A", station_a)
            cable.set_station("B", station_b)
            self.cables[rec["uuid"]] = cable
            self.root_cables.append(cable)

    @staticmethod
    def read_cable_texts(obj, rec):
        rec["comment"] = to_text(obj.get("comment"))
        rec["length"] = to_int(obj.get("length"))
        rec["importance"] = to_int(obj.get("importance"))
        rec["location"] = to_text(obj.get("location"))
        rec["number"] = to_text(obj.get("number"))
        rec["operationVoltage"] = to_real(obj.get("operationVoltage"))
        rec["owner"] = to_text(obj.get("owner"))

    def read_cable_dates(self, obj, rec):
        ok, rec["installationDate"] = read_date(obj, "installationDate", None)
        if not ok:
            self.log("warning", TAG + "installationDate was invalid!")
        ok, rec["lastModified"] = read_date_time(obj, "lastModified", None)
        if not ok:
            self.log("warning", TAG + "lastModified was invalid!")

    def read_cable_phases(self, version, obj, cable):
        cable_int = to_int(obj.get("id"))
        for element in to_array(obj.get("phases")):
            phase_obj = to_object(element)
            if version[0] == 2:
                construction = self.read_cable_type_quietly(obj)
                number = to_int(phase_obj.get("id"))
                if construction == 1:
                    phases = [0]
                else:
                    phases = [0, 1, 2] if number == 1000 else [number]
                for item in to_array(phase_obj.get("segments")):
                    seg = to_object(item)
                    rec = {"uuid": NULL, "descriptionalText": to_text(seg.get("descriptionalText")),
                           "installationDate": None, "phase": 0,
                           "length": to_int(seg.get("length")), "isJoint": False}
                    ok, rec["installationDate"] = read_date(seg, "installationDate", None)
                    if not ok:
                        self.log("warning", TAG + "installationDate was invalid for %d"
                                 % cable_int)
                    description = self.descriptions.get(self.convert_int_to_uuid(
                        "segmentDescription", to_int(seg.get("segmentDescriptionId")), NULL))
                    if description is None:
                        self.log("warning", TAG + "segmentDescriptionId was invalid for %d"
                                 % cable_int)
                        rec["isJoint"] = to_bool(seg["isJoint"]) if "isJoint" in seg \
                            else rec["length"] == 0
                    else:
                        rec["isJoint"] = description.rec["segmentType"] != 1
                    rec["uuid"] = new_uuid()
                    for p in phases:
                        copy = dict(rec)
                        copy["phase"] = p
                        cable.segments.append(Segment(copy, description))
            else:
                number = to_int(phase_obj.get("id"))
                for item in to_array(phase_obj.get("segments")):
                    seg = to_object(item)
                    rec = {"uuid": NULL, "descriptionalText": "", "installationDate": None,
                           "phase": number, "length": to_int(seg.get("length")),
                           "isJoint": False}
                    ok, rec["installationDate"] = read_date(seg, "installationDate", None)
                    if not ok:
                        self.log("warning", TAG + "installationDate was invalid!")
                    description_id = parse_uuid(seg.get("segmentDescriptionId"))
                    description = self.descriptions.get(description_id) \
                        if description_id != NULL else None
                    if description is None:
                        rec["isJoint"] = to_bool(seg.get("isJoint"))
                    else:
                        rec["descriptionalText"] = description.rec["uuid"]
                        rec["isJoint"] = description.rec["segmentType"] != 1
                    segment_id = parse_uuid(seg.get("segmentId"))
                    rec["uuid"] = segment_id if segment_id != NULL else new_uuid()
                    cable.segments.append(Segment(rec, description))
        if version[0] != 2 and cable.rec["cableType"] in (2, 3):
            present = cable.phases()
            if not present:
                self.log("warning", "Phase List of imported cable is empty")
                return
            template = cable.phase_segments(present[0])
            for p in (0, 1, 2):
                if p in present:
                    continue
                for segment in template:
                    rec = dict(segment.rec)
                    rec["phase"] = p
                    rec["uuid"] = NULL
                    description = self.descriptions.get(parse_uuid(rec["descriptionalText"])) \
                        if rec["descriptionalText"] else None
                    cable.segments.append(Segment(rec, description))

    def read_cable_type_quietly(self, obj):
        number = to_int(obj.get("cableTypeId"))
        if number in (1, 2, 3):
            return number
        text = to_text(obj.get("cableType"))
        for name, code in CONSTRUCTIONS:
            if text == name:
                return code
        return 0


def reject_constant(name):
    raise ValueError("not JSON: " + name)


# ---------------------------------------------------------------------------------------------
# The summary


def q(text):
    return json.dumps(text, ensure_ascii=False)


def real(value):
    return "%.17g" % value


def when(value):
    return value if value else "-"


def summary(reader, document_path):
    folder = os.path.realpath(os.path.dirname(os.path.abspath(document_path)))
    out = ["state %d" % reader.state]

    def station_line(prefix, station):
        if station is None:
            return prefix + " -"
        r = station.rec
        picture = r["imagepath"]
        if picture.startswith(folder + "/"):
            picture = picture[len(folder) + 1:]
        return ("%s %s location=%s city=%s description=%s imagepath=%s imagedata=%s "
                "switchgear=%s/%s termination=%s/%s" % (
                    prefix, r["uuid"], q(r["location"]), q(r["city"]), q(r["description"]),
                    q(picture), q(r["imagedata"]), q(r["switchgearName"]), r["switchgearUuid"],
                    q(r["terminationName"]), r["terminationUuid"]))

    def evaluation_lines(indent, evaluation):
        if evaluation is None:
            return [indent + "evaluation -"]
        r = evaluation.rec
        lines = [indent + "evaluation auto=%d old=%d model=%d task=%s cable=%s comment=%s "
                 "time=%s" % (r["automatic"], r["oldCable"], r["eventselectionmodel"],
                              r["taskID"], r["cableID"], q(r["comment"]),
                              when(r["measureTime"]))]
        for phase in sorted(r["values"]):
            items = "; ".join("%d %s %s" % (kind, uid, real(value))
                              for uid, kind, value in r["values"][phase])
            lines.append(indent + " values %d: %s" % (phase, items))
        return lines

    for cable in reader.root_cables:
        r = cable.rec
        out.append("cable %s version=%d number=%s location=%s owner=%s comment=%s type=%d "
                   "voltage=%s length=%d importance=%d installed=%s modified=%s termA=%s "
                   "termB=%s swA=%s swB=%s" % (
                       r["uuid"], r["fileVersion"], q(r["number"]), q(r["location"]),
                       q(r["owner"]), q(r["comment"]), r["cableType"],
                       real(r["operationVoltage"]), r["length"], r["importance"],
                       when(r["installationDate"]), when(r["lastModified"]), r["terminationA"],
                       r["terminationB"], r["switchgearA"], r["switchgearB"]))
        out.append(station_line(" stationA", cable.station("A")))
        out.append(station_line(" stationB", cable.station("B")))
        for phase in cable.phases():
            out.append(" phase %d" % phase)
            for segment in cable.phase_segments(phase):
                s = segment.rec
                out.append("  segment %s length=%d joint=%d text=%s installed=%s" % (
                    s["uuid"], s["length"], 1 if s["isJoint"] else 0, q(s["descriptionalText"]),
                    when(s["installationDate"])))
                d = segment.description
                if d is None:
                    out.append("   description -")
                else:
                    out.append("   description %s name=%s type=%d velocity=%s insulation=%s" % (
                        d.rec["uuid"], q(d.rec["name"]), d.rec["segmentType"],
                        real(d.rec["velocity"]), d.rec["isolationUuid"]))
        out.extend(evaluation_lines(" ", cable.evaluations[-1] if cable.evaluations else None))

    for task in reader.root_tasks:
        r = task.rec
        levels = ",".join("%d:%d" % (k, v) for k, v in sorted(r["sensitivityLevels"].items()))
        out.append("task %s created=%s tester=%s path=%s comment=%s recommendation=%s devices=%s "
                   "paths=%s levels=%s software=%s system=%s serial=%s calibration=%s" % (
                       r["uuid"], when(r["createdAt"]), q(r["tester"]), q(r["path"]),
                       q(r["comment"]), q(r["recommendation"]), ",".join(r["deviceUuids"]),
                       q(",".join(r["measurementPaths"])), levels, q(r["softwareVersion"]),
                       q(r["systemType"]), q(r["serialNumber"]), when(r["calibrationDate"])))
        out.append(" cable %s" % (task.cable.rec["uuid"] if task.cable else "-"))
        out.append(station_line(" station", task.station))
        for report in task.reports:
            out.append(" report %s created=%s file=%s tasks=%s" % (
                report["uuid"], when(report["createdAt"]), q(report["filePath"]),
                ",".join(report["taskUuids"])))
        for m in task.measurements:
            out.append(" measurement %s created=%s path=%s semantic=%d" % (
                m["uuid"], when(m["createdAt"]), q(m["name"]), m["semantic"]))
        out.extend(evaluation_lines(" ", task.evaluation))

    for level, message in sorted(reader.logs):
        for fixed in DETAILED:
            if message.startswith(TAG + fixed):
                message = TAG + fixed
        out.append("log %s %s" % (level, " ".join(message.split())))
    return out


def label(lines, literal):
    labels = {}

    def replace(match):
        text = "{" + match.group(1).lower() + "}"
        if text in literal:
            return text
        if text not in labels:
            labels[text] = "G%d" % (len(labels) + 1)
        return labels[text]

    pattern = re.compile(r"\{(" + UUID_RE.pattern + r")\}")
    return [pattern.sub(replace, line) for line in lines]


def command_read(path, facet):
    reader = Reader()
    if facet % 2 == 1:
        if reader.read(path, 0):
            reader.read(path, facet)
    else:
        reader.read(path, facet)
    literal = set(FIXED_UUIDS)
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        literal |= {"{" + m.lower() + "}" for m in UUID_RE.findall(text)}
    except OSError:
        pass
    for line in label(summary(reader, path), literal):
        print(line)
    for what in reader.dropped:
        print("# dropped " + what)
    return 0


# ---------------------------------------------------------------------------------------------
# The written forms


LOWER_UUID = re.compile(r"\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}")
UPPER_UUID = re.compile(r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}")
DATE = re.compile(r"\d{4}-\d{2}-\d{2}")
DATE_TIME = re.compile(r"\d{4}-\d{2}-\d{2} \d{2}:\d{2}")


class Checker:
    def __init__(self):
        self.deviations = []

    def fail(self, where, text):
        self.deviations.append("%s: %s" % (where, text))

    def check_frame(self, raw):
        if raw.startswith(b"\xef\xbb\xbf"):
            self.fail("file", "byte-order mark")
            raw = raw[3:]
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError:
            self.fail("file", "not UTF-8")
            return None
        depth = 0
        member = re.compile(r'"(?:[^"\\]|\\.)*": ')
        scalar = r'(?:"(?:[^"\\]|\\.)*"|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?|true|false|null)'
        for number, line in enumerate(text.split("\n"), 1):
            if line == "" and number > 1:
                continue
            stripped = line.lstrip(" ")
            indent = len(line) - len(stripped)
            closing = stripped[:1] in ("]", "}")
            expected = 4 * (depth - 1 if closing else depth)
            if indent != expected:
                self.fail("line %d" % number, "indented by %d, not %d" % (indent, expected))
            body = stripped
            m = member.match(body)
            if m:
                body = body[m.end():]
            elif body.startswith('"') and re.match(r'"(?:[^"\\]|\\.)*":', body):
                self.fail("line %d" % number, "no single blank after the colon")
            if closing:
                depth -= 1
                if not re.fullmatch(r"[\]}],?", body):
                    self.fail("line %d" % number, "more than one element on the line")
            elif body in ("{", "["):
                depth += 1
            elif not re.fullmatch(scalar + ",?", body):
                self.fail("line %d" % number, "more than one element on the line")
        return text

    def check_order(self, pairs_doc):
        def walk(value, where):
            if isinstance(value, Pairs):
                keys = [k for k, _ in value.pairs]
                if keys != sorted(keys):
                    self.fail(where, "members not in key order: %s" % ", ".join(keys))
                for k, v in value.pairs:
                    walk(v, where + "." + k)
            elif isinstance(value, list):
                for i, v in enumerate(value):
                    walk(v, "%s[%d]" % (where, i))
        walk(pairs_doc, "root")

    def uuid_member(self, obj, key, where, upper=False, required=True):
        if key not in obj:
            if required:
                self.fail(where, "%s missing" % key)
            return None
        value = obj[key]
        pattern = UPPER_UUID if upper else LOWER_UUID
        if not isinstance(value, str) or not pattern.fullmatch(value):
            self.fail(where, "%s is not %s-case UUID text: %r" % (
                key, "upper" if upper else "lower", value))
        return value

    def text_member(self, obj, key, where):
        if key in obj:
            if not isinstance(obj[key], str):
                self.fail(where, "%s is no text" % key)
            elif obj[key] == "":
                self.fail(where, "%s written empty" % key)

    def int_member(self, obj, key, where, nonzero=True):
        if key in obj:
            value = obj[key]
            if not isinstance(value, int) or isinstance(value, bool):
                self.fail(where, "%s is no integer: %r" % (key, value))
            elif nonzero and value == 0:
                self.fail(where, "%s written as 0" % key)

    def real_member(self, obj, key, where):
        if key in obj:
            value = obj[key]
            if not is_number(value):
                self.fail(where, "%s is no number" % key)
            elif value == 0:
                self.fail(where, "%s written as 0" % key)

    def date_member(self, obj, key, where, time=True):
        if key in obj:
            value = obj[key]
            form = DATE_TIME if time else DATE
            if not isinstance(value, str) or not form.fullmatch(value):
                self.fail(where, "%s is not a %s: %r" % (key, "date-time" if time else "date",
                                                       value))

    def array_member(self, obj, key, where, may_be_empty=False):
        if key not in obj:
            return []
        value = obj[key]
        if not isinstance(value, list):
            self.fail(where, "%s is no array" % key)
            return []
        if not value and not may_be_empty:
            self.fail(where, "%s written empty" % key)
        return value

    def only(self, obj, keys, where):
        for key in obj:
            if key not in keys:
                self.fail(where, "member %s is not written" % key)

    def unique(self, elements, key, where):
        seen = set()
        for element in elements:
            if isinstance(element, dict) and isinstance(element.get(key), str):
                value = element[key].lower()
                if value in seen:
                    self.fail(where, "%s %s written twice" % (key, element[key]))
                seen.add(value)

    def check_document(self, doc):
        if not isinstance(doc, dict):
            self.fail("root", "not an object")
            return
        self.only(doc, {"app", "version", "versionMinor", "segmentInsulation",
                        "segmentDescriptions", "stations", "cables", "reports", "tasks"}, "root")
        if doc.get("version") != 4 or isinstance(doc.get("version"), bool):
            self.fail("root", "version is not 4")
        if doc.get("versionMinor") != 2 or isinstance(doc.get("versionMinor"), bool):
            self.fail("root", "versionMinor is not 2")
        if not isinstance(doc.get("app"), str):
            self.fail("root", "app missing")
        for i, e in enumerate(self.array_member(doc, "segmentInsulation", "root")):
            where = "segmentInsulation[%d]" % i
            self.only(e, {"id"}, where)
            self.uuid_member(e, "id", where)
        descriptions = self.array_member(doc, "segmentDescriptions", "root")
        self.unique(descriptions, "id", "segmentDescriptions")
        for i, e in enumerate(descriptions):
            where = "segmentDescriptions[%d]" % i
            self.only(e, {"id", "velocity", "name", "segmentType", "insulationId"}, where)
            self.uuid_member(e, "id", where)
            self.uuid_member(e, "insulationId", where)
            self.real_member(e, "velocity", where)
            self.text_member(e, "name", where)
            if "segmentType" in e and e["segmentType"] not in ("Cable", "Joint"):
                self.fail(where, "segmentType %r" % e["segmentType"])
        stations = self.array_member(doc, "stations", "root")
        self.unique(stations, "id", "stations")
        for i, e in enumerate(stations):
            where = "stations[%d]" % i
            self.only(e, {"id", "location", "city", "imagepath", "imagedata",
                          "descriptionalText"}, where)
            self.uuid_member(e, "id", where)
            for key in ("location", "city", "imagepath", "imagedata", "descriptionalText"):
                self.text_member(e, key, where)
        for i, e in enumerate(self.array_member(doc, "cables", "root")):
            self.check_cable(e, "cables[%d]" % i)
        reports = self.array_member(doc, "reports", "root")
        self.unique(reports, "uuid", "reports")
        report_ids = set()
        for i, e in enumerate(reports):
            where = "reports[%d]" % i
            self.only(e, {"uuid", "createdAt", "taskUuid", "filepath"}, where)
            report_ids.add(self.uuid_member(e, "uuid", where, upper=True))
            self.date_member(e, "createdAt", where)
            if "taskUuid" not in e:
                self.fail(where, "taskUuid missing")
            for j, t in enumerate(self.array_member(e, "taskUuid", where, may_be_empty=True)):
                if not isinstance(t, str) or not LOWER_UUID.fullmatch(t):
                    self.fail("%s.taskUuid[%d]" % (where, j), "not lower-case UUID text")
            self.text_member(e, "filepath", where)
        tasks = self.array_member(doc, "tasks", "root")
        self.unique(tasks, "uuid", "tasks")
        for i, e in enumerate(tasks):
            self.check_task(e, "tasks[%d]" % i, report_ids)

    def check_cable(self, e, where):
        self.only(e, {"id", "stationAId", "stationBId", "number", "location", "owner", "comment",
                      "cableType", "cableTypeId", "terminationIdA", "terminationIdB",
                      "switchgearIdA", "switchgearIdB", "operationVoltage", "length",
                      "importance", "lastModified", "installationDate", "phases",
                      "evaluation"}, where)
        self.uuid_member(e, "id", where)
        for key in ("stationAId", "stationBId"):
            self.uuid_member(e, key, where, required=False)
        for key in ("terminationIdA", "terminationIdB", "switchgearIdA", "switchgearIdB"):
            self.uuid_member(e, key, where)
        for key in ("number", "location", "owner", "comment"):
            self.text_member(e, key, where)
        texts = {1: "Single-core", 2: "Three-core", 3: "Three single-core"}
        self.int_member(e, "cableTypeId", where)
        if e.get("cableTypeId") in texts:
            if e.get("cableType") != texts[e["cableTypeId"]]:
                self.fail(where, "cableType does not match cableTypeId")
        elif "cableType" in e or "cableTypeId" in e:
            self.fail(where, "construction outside 1 to 3 written")
        self.real_member(e, "operationVoltage", where)
        self.int_member(e, "length", where)
        self.int_member(e, "importance", where)
        self.date_member(e, "lastModified", where)
        self.date_member(e, "installationDate", where, time=False)
        phases = self.array_member(e, "phases", where)
        if not phases:
            self.fail(where, "a cable without phases is written")
        for i, p in enumerate(phases):
            pw = "%s.phases[%d]" % (where, i)
            self.only(p, {"id", "segments"}, pw)
            self.int_member(p, "id", pw, nonzero=False)
            if "id" not in p:
                self.fail(pw, "id missing")
            if "segments" not in p:
                self.fail(pw, "segments missing")
            for j, s in enumerate(self.array_member(p, "segments", pw, may_be_empty=True)):
                sw = "%s.segments[%d]" % (pw, j)
                self.only(s, {"segmentId", "length", "descriptionalText", "isJoint",
                              "segmentDescriptionId", "installationDate"}, sw)
                self.uuid_member(s, "segmentId", sw)
                self.int_member(s, "length", sw)
                self.text_member(s, "descriptionalText", sw)
                if not isinstance(s.get("isJoint"), bool):
                    self.fail(sw, "isJoint missing or no truth value")
                self.uuid_member(s, "segmentDescriptionId", sw, required=False)
                if "installationDate" in s and "segmentDescriptionId" not in s:
                    self.fail(sw, "installationDate without segmentDescriptionId")
                self.date_member(s, "installationDate", sw, time=False)
        if "evaluation" in e:
            self.check_evaluation(e["evaluation"], where + ".evaluation")

    def check_evaluation(self, e, where):
        if not isinstance(e, dict):
            self.fail(where, "no object")
            return
        self.only(e, {"comment", "taskId", "cableId", "auto", "old", "model", "timestamp",
                      "values"}, where)
        self.text_member(e, "comment", where)
        self.uuid_member(e, "taskId", where)
        self.uuid_member(e, "cableId", where)
        for key in ("auto", "old", "model"):
            self.int_member(e, key, where)
        self.date_member(e, "timestamp", where)
        if "values" in e:
            values = e["values"]
            if not isinstance(values, dict) or not values:
                self.fail(where, "values empty or no object")
                return
            for name, items in values.items():
                vw = "%s.values.%s" % (where, name)
                if not re.fullmatch(r"-?\d+", name):
                    self.fail(vw, "phase name is no number")
                if not isinstance(items, list):
                    self.fail(vw, "no array")
                    continue
                for k, item in enumerate(items):
                    if not isinstance(item, dict) or len(item) != 1:
                        self.fail("%s[%d]" % (vw, k), "not one member")
                        continue
                    (key, value), = item.items()
                    bare = key[6:] if key.startswith(("TermA-", "TermB-")) else key
                    if not LOWER_UUID.fullmatch(bare):
                        self.fail("%s[%d]" % (vw, k), "rating name %r" % key)
                    if not is_number(value):
                        self.fail("%s[%d]" % (vw, k), "rating is no number")

    def check_task(self, e, where, report_ids):
        self.only(e, {"uuid", "cableId", "stationId", "createdAt", "tester", "path",
                      "recommendation", "comment", "softwareVersion", "systemType",
                      "serialNumber", "calibrationDate", "sensitivityLevels", "deviceUuids",
                      "reportUuids", "measurements", "evaluation"}, where)
        self.uuid_member(e, "uuid", where, upper=True)
        self.uuid_member(e, "cableId", where)
        self.uuid_member(e, "stationId", where)
        self.date_member(e, "createdAt", where)
        for key in ("tester", "path", "recommendation", "comment"):
            self.text_member(e, key, where)
        for key in ("softwareVersion", "systemType", "serialNumber", "calibrationDate"):
            if not isinstance(e.get(key), str):
                self.fail(where, "%s missing or no text" % key)
        if e.get("calibrationDate"):
            self.date_member(e, "calibrationDate", where)
        if "sensitivityLevels" in e:
            levels = e["sensitivityLevels"]
            if not isinstance(levels, dict) or not levels:
                self.fail(where, "sensitivityLevels empty or no object")
            else:
                for name, value in levels.items():
                    if not re.fullmatch(r"-?\d+", name):
                        self.fail(where, "sensitivity level key %r" % name)
                    if not isinstance(value, int) or isinstance(value, bool):
                        self.fail(where, "sensitivity level %r is no integer" % value)
        for j, d in enumerate(self.array_member(e, "deviceUuids", where)):
            if not isinstance(d, str) or not UPPER_UUID.fullmatch(d):
                self.fail("%s.deviceUuids[%d]" % (where, j), "not upper-case UUID text")
        for j, r in enumerate(self.array_member(e, "reportUuids", where)):
            if not isinstance(r, str) or not UPPER_UUID.fullmatch(r):
                self.fail("%s.reportUuids[%d]" % (where, j), "not upper-case UUID text")
            elif r not in report_ids:
                self.fail("%s.reportUuids[%d]" % (where, j), "names no element of reports")
        for j, m in enumerate(self.array_member(e, "measurements", where)):
            mw = "%s.measurements[%d]" % (where, j)
            self.only(m, {"createdAt", "path", "semantic", "uuid"}, mw)
            self.date_member(m, "createdAt", mw)
            self.text_member(m, "path", mw)
            self.int_member(m, "semantic", mw)
            self.uuid_member(m, "uuid", mw, upper=True)
        if "evaluation" in e:
            self.check_evaluation(e["evaluation"], where + ".evaluation")


class Pairs:
    def __init__(self, pairs):
        self.pairs = pairs


def command_check(path):
    checker = Checker()
    with open(path, "rb") as f:
        raw = f.read()
    text = checker.check_frame(raw)
    if text is not None:
        try:
            doc = json.loads(text, parse_constant=reject_constant)
            checker.check_order(json.loads(text, object_pairs_hook=Pairs))
            checker.check_document(doc)
        except ValueError as error:
            checker.fail("file", "not JSON: %s" % error)
    for deviation in checker.deviations:
        print(deviation)
    return 1 if checker.deviations else 0


# ---------------------------------------------------------------------------------------------
# Fixtures


def U(n, upper=False):
    """A fixed UUID text per fixture number."""
    text = "{%08x-1111-4222-8333-%012x}" % (0x5eed0000 + n, n)
    return text.upper() if upper else text


def dump(doc):
    return json.dumps(doc, indent=4, sort_keys=True, ensure_ascii=False)


def make(folder, name, doc, folders=(), raw=None):
    target = os.path.join(folder, name)
    os.makedirs(target, exist_ok=True)
    for sub in folders:
        os.makedirs(os.path.join(target, sub), exist_ok=True)
    path = os.path.join(target, "data.keld")
    with open(path, "w", encoding="utf-8") as f:
        f.write(raw if raw is not None else dump(doc))
    return name, path


def fixture_v2():
    stations = [
        {"id": 1, "location": "North", "descriptionalText": "Yard", "switchgear": "Air",
         "switchgearUuid": "{4EE60B37-C534-4CAC-9A4E-879E930E5B41}", "termination": "Slip",
         "terminatorUuid": "{15c01247-20bf-48e0-9c1b-9e65f459d0e7}"},
        {"id": 2, "location": "South", "termination": "Cold",
         "terminatorUuid": "{69351EA7-CE26-4770-90FF-BBC66A5D10C9}",
         "switchgearUuid": U(90)},
        {"id": 3, "location": "East", "imagedata": "iVBORw0KGgo="},
    ]
    insulations = [
        {"id": 1, "uuid": "{08D6B7AF-FA99-4296-A141-86B0E66BDC53}"},
        {"id": 2, "uuid": "{802cb412-638e-47a9-9396-7eebd257017f}"},
        {"id": 3},
        {"id": 0},
        {"id": 6},
        {"id": 9},
        {"id": 10, "uuid": U(91)},
        {"id": 11, "uuid": U(91)},
        {"uuid": "not a uuid"},
    ]
    descriptions = [
        {"id": 1, "name": "XLPE single", "velocity": 85.0, "segmentType": "Cable",
         "isolationId": 1},
        {"id": 2, "name": "PILC belted", "velocity": 80.5, "segmentType": "Cable",
         "isolationId": 3},
        {"id": 3, "name": "Own insulation", "segmentType": "Cable", "isolationId": 9},
        {"id": 4, "name": "Unlisted A", "segmentType": "Cable", "isolationId": 4},
        {"id": 5, "name": "Unlisted B", "segmentType": "Cable", "isolationId": 4},
        {"id": 6, "name": "Straight", "segmentType": "StraightJoint", "isolationId": 1},
        {"id": 7, "name": "Untyped", "isolationId": 2},
        {"id": 8, "name": "Transition", "segmentType": "TransitionJoint"},
        {"id": 1, "name": "Second of id 1", "segmentType": "Cable"},
    ]
    cables = [
        {"id": 1, "number": "K1", "location": "Town", "owner": "Grid", "comment": "single core",
         "cableType": "SingleCore", "stationAId": 1, "stationBId": 2, "length": 300,
         "operationVoltage": 12.5, "importance": 2, "installationDate": "2001-02-03",
         "lastModified": "2020-05-04 07:30",
         "phases": [{"id": 2, "segments": [
             {"length": 100, "segmentDescriptionId": 1, "descriptionalText": "first",
              "installationDate": "2002-03-04"},
             {"length": 0, "segmentDescriptionId": 6},
             {"length": 200, "segmentDescriptionId": 2, "installationDate": "2019-02-30"}]}]},
        {"id": 2, "number": "K2", "location": "Town", "cableTypeId": 2, "stationAId": 2,
         "stationBId": 3,
         "phases": [{"id": 1000, "segments": [
             {"length": 50, "segmentDescriptionId": 3},
             {"length": 0},
             {"length": 70, "segmentDescriptionId": 99, "isJoint": True},
             {"length": 80, "segmentDescriptionId": 4},
             {"length": 90, "segmentDescriptionId": 5},
             {"length": 10, "segmentDescriptionId": 7},
             {"length": 5, "segmentDescriptionId": 8}]}]},
        {"id": 3, "number": "K3", "cableType": "Three single-core", "stationAId": 1,
         "stationBId": 42, "lastModified": "yesterday",
         "phases": [{"id": 0, "segments": [{"length": 10, "segmentDescriptionId": 1}]},
                    {"id": 1, "segments": [{"length": 11, "segmentDescriptionId": 1}]},
                    {"id": 5, "segments": [{"length": 12, "segmentDescriptionId": 1}]}]},
        {"id": 4, "number": "K4", "cableType": "single-core", "stationAId": 1,
         "stationBId": 2},
        {"id": 1, "number": "K1 again", "cableType": "Three-core", "stationAId": 3,
         "stationBId": 3, "phases": [{"id": 0, "segments": []}]},
    ]
    tasks = [
        {"uuid": U(10, True), "cableId": 2, "stationId": 3, "createdAt": "2021-06-07 08:09",
         "tester": "Ann", "path": "Task_v2a", "comment": "c", "recommendation": "r",
         "deviceUuids": [U(20, True), U(20, True), "no uuid"],
         "measurementPaths": ["Task_v2a/M_1", "", "Task_v2a/M_2"],
         "sensitivityLevels": {"1": 3},
         "measurements": [
             {"uuid": U(30, True), "path": "Task_v2a/M_1", "semantic": 2,
              "createdAt": "2021-06-07 08:10"},
             {"uuid": U(31, True), "path": "Task_v2a/M_2", "semantic": 5}]},
        {"cableId": 7, "stationId": 1, "path": "Task_v2b", "createdAt": "2021-13-01 00:00"},
        {"uuid": U(11, True), "cableId": 1, "stationId": 2, "path": "Task_missing"},
    ]
    doc = {"version": 2, "versionMinor": 0, "app": "3.1", "stations": stations,
           "segmentIsolations": insulations, "segmentDescriptions": descriptions,
           "cables": cables, "tasks": tasks}
    return doc, ["Task_v2a/M_1", "Task_v2a/M_2", "Task_v2b"]


def evaluation(task, cable, values, **flags):
    e = {"taskId": task, "cableId": cable, "values": values}
    e.update(flags)
    return e


def fixture_v3_4(major, minor):
    """A document of version major.minor with evaluations, levels, devices and every kind of
    measurement."""
    stations = [
        {"id": U(100), "location": "Alpha", "city": "Town", "descriptionalText": "Main yard",
         "switchgearId": "{FB7EF08F-59ED-46CC-80E7-6AA15C7F33EB}",
         "terminationId": "{3d262bc0-4cd5-46e6-a09e-95ed4515ea75}"},
        {"id": U(101), "descriptionalText": "Only a description"},
        {"id": U(102), "city": "Only a city"},
        {"id": U(103), "location": "Only a location", "imagepath": "pictures/beta.png"},
    ]
    insulations = [{"id": U(110)}, {"id": U(110)}, {"id": NULL}, {},
                   {"id": "{C4FB6739-98CE-46B2-ABDE-A8F4F3E325D2}"}]
    descriptions = [
        {"id": U(120), "name": "Cable type", "velocity": 1.7e8, "segmentType": "Cable",
         "insulationId": U(110)},
        {"id": U(121), "name": "Joint type", "segmentType": "Joint"},
        {"id": U(122), "name": "No kind"},
        {"name": "No id", "segmentType": "Cable"},
        {"id": U(120).upper(), "name": "Same id again", "segmentType": "Joint"},
    ]
    ratings = {"0": [{"TermA-" + U(130): 1.5}, {U(130): 2.5}, {U(131): "bad"},
                     {U(131): 3.25}],
               "1": [{"TermB-" + U(132): 0.5}],
               "10": [{U(133): 4.0}]}
    cables = [
        {"id": U(140), "stationAId": U(100), "stationBId": U(101), "number": "C1",
         "location": "Town", "owner": "Grid", "comment": "three core", "cableType": "Three-core",
         "cableTypeId": 2, "terminationIdA": U(150), "terminationIdB": U(151),
         "switchgearIdA": U(152), "switchgearIdB": NULL, "operationVoltage": 20.25,
         "length": 1234, "importance": 3, "installationDate": "1999-12-31",
         "lastModified": "2022-01-02 03:04",
         "phases": [{"id": 1, "segments": [
             {"segmentId": U(160), "length": 100, "segmentDescriptionId": U(120),
              "installationDate": "2000-01-01", "isJoint": True, "descriptionalText": "ignored"},
             {"segmentId": U(161), "segmentDescriptionId": U(121), "isJoint": False},
             {"segmentId": U(162), "length": 30, "segmentDescriptionId": U(122)},
             {"length": 40, "isJoint": True, "installationDate": "2000-02-30"},
             {"segmentId": NULL, "length": 50, "segmentDescriptionId": U(199)}]}],
         "evaluation": evaluation(U(180), U(140), ratings, auto=1, old=1, model=3,
                                  comment="rated", timestamp="2022-02-03 04:05")},
        {"id": U(141), "stationAId": U(102), "stationBId": U(103), "number": "C2",
         "cableTypeId": 7, "cableType": "ThreeSingleWire",
         "phases": [{"id": 0, "segments": [{"segmentId": U(163), "length": 5}]},
                    {"id": 2, "segments": [{"segmentId": U(164), "length": 6}]}],
         "evaluation": {"values": {"0": [{U(163): 1.0, U(164): 2.0}], "1": [{U(163): 7.0}],
                                   "x": []}}},
        {"id": U(142), "stationAId": U(100), "stationBId": NULL, "cableType": "Single-core"},
        {"id": U(143), "stationAId": U(100), "stationBId": U(199), "cableType": "Single-core"},
        {"id": U(144), "stationAId": U(102), "stationBId": U(102), "cableType": "Single-core",
         "number": "C5", "phases": [{"id": 2, "segments": [{"segmentId": U(165), "length": 9}]}],
         "installationDate": "31.12.1999"},
        {"id": U(145), "stationAId": U(100), "stationBId": U(101), "cableType": "single-core"},
        {"id": U(146), "stationAId": U(100), "stationBId": U(101), "cableTypeId": 3,
         "phases": []},
    ]
    semantics = list(range(0, 13))
    measurements = [{"uuid": U(200 + s, True), "path": "Task_a/M_%d" % s, "semantic": s,
                     "createdAt": "2023-03-04 05:%02d" % s} for s in semantics]
    measurements.append({"uuid": U(220, True), "path": "Task_a/M_bad", "semantic": 4,
                         "createdAt": "2023-03-04"})
    measurements.append({})
    measurements.append("not an object")
    reports = [
        {"uuid": U(300, True), "createdAt": "2023-04-05 06:07", "filepath": "Task_a/Report.pdf",
         "taskUuid": [U(400), "junk"]},
        {"uuid": NULL, "taskUuid": []},
        {"uuid": U(301, True), "createdAt": "soon", "taskUuid": [U(400)]},
    ]
    levels = {"10": 7, "2": 5, "1": "x", "-1": 4}
    device_members = {"softwareVersion": "4.4.2", "systemType": "Van", "serialNumber": "SN-1",
                      "calibrationDate": "2023-01-01 00:00"}
    tasks = [
        dict({"uuid": U(400, True), "cableId": U(140), "stationId": U(101),
              "createdAt": "2023-03-04 05:06", "tester": "Bo", "path": "Task_a",
              "comment": "comment", "recommendation": "recommend",
              "deviceUuids": [U(410, True), U(411, True)],
              "reportUuids": [U(300, True), U(301, True), U(399, True), NULL],
              "sensitivityLevels": levels, "measurements": measurements,
              "measurementPaths": ["Task_a/M_2"],
              "evaluation": evaluation(U(400), U(140), {"1": [{U(160): 9.5}]}, auto=1)},
             **device_members),
        dict({"uuid": U(401, True), "cableId": U(141), "stationId": U(199), "path": "Task_b",
              "measurements": [{"uuid": U(230, True), "path": "Task_b/M_4", "semantic": 4},
                               {"uuid": U(231, True), "path": "Task_b/M_5", "semantic": 5}],
              "calibrationDate": ""}, softwareVersion="", systemType="", serialNumber=""),
        {"uuid": U(402, True), "cableId": U(199), "stationId": U(100), "path": "Task_a"},
        {"uuid": U(403, True), "cableId": U(140), "stationId": U(100), "path": "Task_gone"},
        {"cableId": U(140), "stationId": U(100), "path": "Task_a"},
        {"uuid": U(404, True), "cableId": U(144), "stationId": U(102), "path": "Task_c",
         "createdAt": "2023-03-04 25:00", "sensitivityLevels": {"0": 9}},
    ]
    doc = {"version": major, "versionMinor": minor, "app": "4.x",
           "stations": stations, "segmentInsulation": insulations,
           "segmentDescriptions": descriptions, "cables": cables, "reports": reports,
           "tasks": tasks}
    folders = ["Task_a", "Task_b", "Task_c", "pictures"] + \
        ["Task_a/M_%d" % s for s in semantics] + ["Task_b/M_4", "Task_b/M_5"]
    return doc, folders


def fixture_v5():
    doc, folders = fixture_v3_4(4, 2)
    doc["version"] = 5
    return doc, folders


def write_fixtures(folder):
    made = []
    doc, folders = fixture_v2()
    made.append(make(folder, "v2", doc, folders))
    for major, minor in ((3, 0), (4, 0), (4, 1), (4, 2)):
        doc, folders = fixture_v3_4(major, minor)
        name = "v%d.%d" % (major, minor)
        made.append(make(folder, name, doc, folders))
        touch(os.path.join(folder, name, "pictures", "beta.png"))
    doc, folders = fixture_v5()
    made.append(make(folder, "v5", doc, folders))
    touch(os.path.join(folder, "v5", "pictures", "beta.png"))
    made.append(make(folder, "empty-root", {}))
    made.append(make(folder, "top-level-array", None, raw="[\n    1,\n    2\n]\n"))
    made.append(make(folder, "invalid-json", None, raw='{"version": 4, "tasks": [\n'))
    made.append(make(folder, "version-1", {"version": 1, "versionMinor": 9, "stations": []}))
    made.append(make(folder, "no-version", {"app": "x", "stations": []}))
    made.append(make_unsafe(folder))
    for name, path in made:
        print(name, path)
    return 0


def touch(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")


def make_unsafe(folder):
    """Paths that lead out of the document's folder, in every member that carries one."""
    outside = os.path.join(folder, "unsafe-outside")
    os.makedirs(os.path.join(outside, "M_1"), exist_ok=True)
    touch(os.path.join(outside, "picture.png"))
    target = os.path.join(folder, "unsafe")
    os.makedirs(os.path.join(target, "Task_ok", "M_in"), exist_ok=True)
    os.makedirs(os.path.join(target, "Task_other", "M_x"), exist_ok=True)
    touch(os.path.join(target, "pictures", "good.png"))
    for link, to in (("Task_link", outside), (os.path.join("Task_ok", "M_link"),
                                              os.path.join(outside, "M_1")),
                     (os.path.join("pictures", "out.png"), os.path.join(outside, "picture.png")),
                     ("Task_dangling", os.path.join(outside, "nothing"))):
        path = os.path.join(target, link)
        if not os.path.lexists(path):
            os.symlink(to, path)
    stations = [
        {"id": U(500), "location": "Good picture", "imagepath": "pictures/good.png"},
        {"id": U(501), "location": "Outside", "imagepath": "../unsafe-outside/picture.png",
         "imagedata": "kept"},
        {"id": U(502), "location": "Absolute",
         "imagepath": os.path.join(outside, "picture.png")},
        {"id": U(503), "location": "Through a link", "imagepath": "pictures/out.png"},
        {"id": U(504), "location": "A folder", "imagepath": "pictures"},
        {"id": U(505), "location": "Missing", "imagepath": "pictures/none.png"},
    ]
    cable = {"id": U(510), "stationAId": U(500), "stationBId": U(501), "cableType": "Single-core",
             "phases": [{"id": 0, "segments": [{"segmentId": U(511), "length": 3}]}]}

    def task(n, path, measurements=()):
        return {"uuid": U(n, True), "cableId": U(510), "stationId": U(500), "path": path,
                "measurements": list(measurements)}

    def m(n, path, semantic):
        return {"uuid": U(n, True), "path": path, "semantic": semantic}

    tasks = [
        task(520, "Task_ok", [m(530, "Task_ok/M_in", 2), m(531, "Task_ok/M_new", 5),
                              m(532, "Task_ok/../Task_other/M_x", 5),
                              m(533, "Task_other/M_x", 5), m(534, "Task_ok/M_link", 4),
                              m(535, "/tmp/M_abs", 4), m(536, "Task_ok/deeper/M", 4),
                              m(537, "Task_ok/.", 4), m(538, "Task_ok", 4),
                              m(539, "", 4)]),
        task(521, "../unsafe-outside"),
        task(522, outside),
        task(523, "Task_link"),
        task(524, "Task_ok/../Task_other"),
        task(525, "Task_dangling"),
        task(526, "."),
        task(527, "Task_link/M_1"),
    ]
    doc = {"version": 4, "versionMinor": 2, "app": "4.4", "stations": stations,
           "cables": [cable], "tasks": tasks}
    return make(folder, "unsafe", doc)


def main(argv):
    if len(argv) == 3 and argv[1] == "write":
        return write_fixtures(os.path.abspath(argv[2]))
    if len(argv) == 3 and argv[1] == "check":
        return command_check(argv[2])
    if len(argv) == 4 and argv[1] == "read":
        return command_read(argv[2], int(argv[3]))
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
