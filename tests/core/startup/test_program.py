"""Starts the real program the way an operator or a service manager does and checks how it ends.

argv[1] is the build folder. Every wait is bounded; the program is killed if a bound passes.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
import unittest

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.abspath("build")
PROGRAM = os.path.join(BUILD, "corvane")
BOUND = 60


def environment(extra=None):
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    if extra:
        env.update(extra)
    return env


def show_debug_entries(data):
    """Configures the debug level, so debug entries reach standard error."""
    os.makedirs(data, exist_ok=True)
    with open(os.path.join(data, "corvane.cfg"), "a", encoding="utf-8") as cfg:
        cfg.write("[Logging]\nDebug=true\n")


class Run:
    """One program run whose standard error is read in the background."""

    def __init__(self, program, folder, env=None, extra_args=(), debug=True):
        self.folder = folder
        self.data = os.path.join(folder, "data")
        self.log = os.path.join(folder, "log")
        if debug:
            show_debug_entries(self.data)
        self.lines = []
        self.ready = threading.Event()
        self.process = subprocess.Popen(
            [program, "--data-dir", self.data, "--log-dir", self.log, *extra_args],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env or environment(),
            cwd=folder, text=True, errors="replace")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stderr:
            self.lines.append(line)
            # With debug entries configured the start-up time shows the moment the event loop
            # is about to run.
            if "Startup time:" in line:
                self.ready.set()

    def wait(self):
        try:
            return self.process.wait(BOUND)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(BOUND)
            raise AssertionError("program did not end within %d s" % BOUND)

    def log_lines(self):
        with open(os.path.join(self.log, "corvane.log"), encoding="utf-8") as f:
            return f.read().splitlines()


def fresh_folder(name):
    folder = os.path.join(os.getcwd(), name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


class ProgramTest(unittest.TestCase):
    def stop_with(self, sig, folder, extra_args=()):
        run = Run(PROGRAM, folder, extra_args=extra_args)
        if not run.ready.wait(BOUND):
            run.process.kill()
            run.wait()
            self.fail("program never reached its event loop:\n" + "".join(run.lines))
        run.process.send_signal(sig)
        self.assertEqual(run.wait(), 0, "".join(run.lines))
        return run

    def check_log_format(self, lines):
        self.assertTrue(lines)
        for line in lines:
            entry = json.loads(line)
            self.assertEqual(list(entry.keys()), ["Date", "Level", "Messages", "Time"])
            self.assertEqual(line, json.dumps(entry, separators=(",", ":"), ensure_ascii=False))

    def test_sigterm_ends_with_zero_and_log_holds_banner(self):
        run = self.stop_with(signal.SIGTERM, fresh_folder("sigterm"))
        lines = run.log_lines()
        self.check_log_format(lines)
        banners = [json.loads(l) for l in lines if "--- Corvane v4.4.2 Build" in l]
        self.assertEqual(len(banners), 1)
        self.assertEqual(banners[0]["Level"], "Info")
        self.assertRegex(banners[0]["Messages"][0], r"^--- Corvane v4\.4\.2 Build \S+ \(.+\) ---$")
        self.assertFalse([l for l in lines if "setup failed" in l])

    def test_sigint_ends_with_zero_and_rotates_previous_log(self):
        folder = fresh_folder("sigint")
        self.stop_with(signal.SIGINT, folder)
        run = self.stop_with(signal.SIGINT, folder)
        rotated = [n for n in os.listdir(run.log) if re.fullmatch(r"corvane_\d{17}\.log", n)]
        self.assertEqual(len(rotated), 1, os.listdir(run.log))
        self.check_log_format(run.log_lines())

    def test_console_shows_only_the_configured_levels(self):
        # A default configuration: no debug entry reaches standard error, information does.
        run = Run(PROGRAM, fresh_folder("quietconsole"), extra_args=["--hidden"], debug=False)
        deadline = time.monotonic() + BOUND
        while time.monotonic() < deadline and run.process.poll() is None and not any(
                "Loaded device plugin" in l for l in run.lines):
            time.sleep(0.05)
        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait(), 0, "".join(run.lines))
        self.assertTrue([l for l in run.lines if "] [Info] " in l], "".join(run.lines))
        self.assertEqual([l for l in run.lines if "] [Debug] " in l], [])

    def test_hidden_window_still_ends_on_stop_signal(self):
        # The window is never shown, so closing it emits no last-window-closed signal.
        run = self.stop_with(signal.SIGTERM, fresh_folder("hidden"), ["--hidden"])
        self.check_log_format(run.log_lines())

    def test_crash_dump_of_previous_run_is_logged_at_next_start(self):
        folder = fresh_folder("crashdump")
        program_folder = os.path.join(folder, "bin")
        os.makedirs(os.path.join(program_folder, "plugins", "devices"))
        program = os.path.join(program_folder, "corvane")
        shutil.copy2(PROGRAM, program)
        env = environment({"LD_LIBRARY_PATH": BUILD})
        for attempt in range(2):
            run = Run(program, folder, env)
            if not run.ready.wait(BOUND):
                run.process.kill()
                run.wait()
                self.fail("program never reached its event loop:\n" + "".join(run.lines))
            run.process.send_signal(signal.SIGTERM)
            self.assertEqual(run.wait(), 0, "".join(run.lines))
            crashes = [l for l in run.lines if "BreakpadQt crash" in l]
            if attempt == 0:
                self.assertEqual(crashes, [])
                # Stands for the dump a crash of this run would have left.
                time.sleep(0.05)
                with open(os.path.join(program_folder, "earlier.dmp"), "w") as f:
                    f.write("signal 11\n")
            else:
                self.assertEqual(len(crashes), 1, "".join(run.lines))
                self.assertIn("earlier.dmp", crashes[0])

    def test_fresh_data_folder_gives_no_disk_space_warning(self):
        # A first start: neither the data folder nor the log folder exists yet.
        folder = fresh_folder("firststart")
        run = Run(PROGRAM, folder, extra_args=["--hidden"])
        deadline = time.monotonic() + BOUND
        while time.monotonic() < deadline and not any(
                "Free disk space of" in l for l in run.lines):
            if run.process.poll() is not None:
                break
            time.sleep(0.05)
        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait(), 0, "".join(run.lines))
        checked = [l for l in run.lines if "Free disk space of" in l]
        self.assertEqual(len(checked), 1, "".join(run.lines))
        self.assertIn(run.data, checked[0])
        self.assertNotRegex(checked[0], r": 0 MB")
        for line in run.lines + run.log_lines():
            self.assertNotIn("disk space left", line)
            self.assertNotIn("cannot be read", line)

    def test_missing_device_plugin_folder_exits_with_seven(self):
        folder = fresh_folder("noplugins")
        program_folder = os.path.join(folder, "bin")
        os.makedirs(program_folder)
        program = os.path.join(program_folder, "corvane")
        shutil.copy2(PROGRAM, program)
        env = environment({"LD_LIBRARY_PATH": BUILD})
        run = Run(program, folder, env)
        self.assertEqual(run.wait(), 7, "".join(run.lines))
        entries = [json.loads(l) for l in run.log_lines()]
        critical = [e["Messages"] for e in entries if e["Level"] == "Critical"]
        self.assertIn(["[CoreContext]:", "Can't initialize DeviceManager!"], critical)
        self.assertIn(["Can't initialize core!"], critical)
        self.assertEqual(critical[-1], ["Application setup failed with error code: 7"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
