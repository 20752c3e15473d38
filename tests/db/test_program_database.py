"""Starts the real program and checks what it does with its database at start-up.

argv[1] is the build folder. Every wait is bounded; the program is killed if a bound passes.
"""
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import threading
import unittest

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.abspath("build")
PROGRAM = os.path.join(BUILD, "corvane")
BOUND = 60
SECRET = "TopSecret"


def environment():
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["LD_LIBRARY_PATH"] = BUILD
    return env


def program_copy(name):
    """The program alone in a folder of its own, so that its default data folder is fresh."""
    folder = os.path.join(os.getcwd(), name)
    shutil.rmtree(folder, ignore_errors=True)
    program_folder = os.path.join(folder, "bin")
    os.makedirs(os.path.join(program_folder, "plugins", "devices"))
    program = os.path.join(program_folder, "corvane")
    shutil.copy2(PROGRAM, program)
    # The configuration beside the program asks for debug entries, so the start-up time shows
    # on standard error when the event loop is about to run.
    with open(os.path.join(program_folder, "corvane.cfg"), "w", encoding="utf-8") as cfg:
        cfg.write("[Logging]\nDebug=true\n")
    return folder, program


class Run:
    def __init__(self, program, folder, args=()):
        self.lines = []
        self.ready = threading.Event()
        self.process = subprocess.Popen(
            [program, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            env=environment(), cwd=folder, text=True, errors="replace")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stderr:
            self.lines.append(line)
            if "Startup time:" in line:
                self.ready.set()

    def wait(self):
        try:
            code = self.process.wait(BOUND)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(BOUND)
            raise AssertionError("program did not end within %d s" % BOUND)
        self.reader.join(BOUND)
        return code


def log_text(folder):
    texts = []
    for root, _, files in os.walk(folder):
        for name in files:
            if name.endswith(".log"):
                with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                    texts.append(f.read())
    return "\n".join(texts)


def critical_entries(folder):
    entries = []
    for line in log_text(folder).splitlines():
        try:
            entry = json.loads(line)
        except ValueError:
            continue
        if entry.get("Level") == "Critical":
            entries.append(entry["Messages"])
    return entries


class ProgramDatabase(unittest.TestCase):
    def start_and_stop(self, program, folder, args=()):
        run = Run(program, folder, args)
        if not run.ready.wait(BOUND):
            run.process.kill()
            run.wait()
            self.fail("program never reached its event loop:\n" + "".join(run.lines))
        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait(), 0, "".join(run.lines))
        return run

    def test_fresh_start_creates_the_database_and_the_next_reuses_it(self):
        folder, program = program_copy("fresh")
        database = os.path.join(folder, "bin", "data", "corvane.sqlite")
        run = self.start_and_stop(program, folder)
        self.assertTrue(os.path.isfile(database), "".join(run.lines))
        with sqlite3.connect(database) as db:
            tables = {row[0] for row in db.execute("SELECT name FROM sqlite_master "
                                                   "WHERE type = 'table'")}
        for table in ("cables", "stations", "segments", "segment_descriptions",
                      "segment_isolations", "segment_types", "switch_gears", "terminators",
                      "tasks", "report_files", "schema_version"):
            self.assertIn(table, tables)
        # A migration message would block the start in a modal box; reaching the event loop
        # again shows there was none.
        second = self.start_and_stop(program, folder)
        self.assertFalse([l for l in second.lines if "Data Migration" in l])
        self.assertTrue([l for l in second.lines if "connect to" in l and "corvane.sqlite" in l])

    def test_unusable_connection_strings_stop_the_start(self):
        cases = {
            "nodriver": ("server=127.0.0.1;pwd=%s;db=x;" % SECRET, "names no driver"),
            # The last pair counts without its ";": the start goes on to the server named.
            "lastpair": ("server=127.0.0.1;port=1;pwd=%s;db=x;driver=postgresql" % SECRET,
                         "Cannot open the database"),
            "unknown": ("db=x.sqlite;pwd=%s;driver=sqlite;" % SECRET, "unknown driver"),
            "sqlite2": ("db=old.db;pwd=%s;driver=sqllite2;" % SECRET,
                        "SQLite 2 databases are not supported"),
            "json": ('{"Driver":"postgresql","pwd":"%s"}' % SECRET, "names no driver"),
        }
        for name, (text, problem) in cases.items():
            with self.subTest(name):
                folder, program = program_copy("unusable-" + name)
                run = Run(program, folder, ["--db", text])
                self.assertEqual(run.wait(), 7, "".join(run.lines))
                logged = log_text(folder) + "".join(run.lines)
                self.assertIn(problem, logged)
                self.assertNotIn(SECRET, logged)
                self.assertIn(["[CoreContext]:", "Can't initialize DatabaseManager!"],
                              critical_entries(folder))
                self.assertFalse(os.path.exists(os.path.join(folder, "bin", "data",
                                                             "corvane.sqlite")))

    def test_mistyped_sqlite_folder_stops_the_start(self):
        folder, program = program_copy("mistyped-folder")
        missing = os.path.join(folder, "Daten")
        text = "db=%s;driver=sqllite3;" % os.path.join(missing, "field.sqlite")
        run = Run(program, folder, ["--db", text])
        self.assertEqual(run.wait(), 7, "".join(run.lines))
        logged = log_text(folder) + "".join(run.lines)
        self.assertIn("the folder %s of the database file does not exist" % missing, logged)
        self.assertIn(["[CoreContext]:", "Can't initialize DatabaseManager!"],
                      critical_entries(folder))
        self.assertFalse(os.path.exists(missing))

        # The same string works once the folder is there.
        os.makedirs(missing)
        self.start_and_stop(program, folder, ["--db", text])
        self.assertTrue(os.path.isfile(os.path.join(missing, "field.sqlite")))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
