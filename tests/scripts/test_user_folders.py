"""Started the way ./run.sh starts it, the program keeps its data, logs and device list in the
user's data folder, outside build/; folders the user names win; started directly it keeps its
own defaults beside itself.

./run.sh installs, builds and then hands over to scripts/start-program.sh: the test checks that
hand-over and runs start-program.sh with the program of the build folder under test, reading the
folders the program reports at the end of its help text.

argv[1] is the build folder.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(SOURCE, "build")
BOUND_S = 60


def folders_of(output):
    """The folders the help text reports, by their label."""
    tail = output.split("Folders of this start:\n", 1)
    if len(tail) != 2:
        return {}
    found = {}
    for line in tail[1].splitlines():
        match = re.match(r"\s+([A-Za-z ]+):\s+(\S.*)$", line)
        if match:
            found[match.group(1)] = match.group(2)
    return found


class UserFolders(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="corvane-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        # A program folder of its own, as ./run.sh finds it: build/corvane beside scripts/, with
        # the program of the build folder under test.
        self.tree = os.path.join(self.home, "tree")
        os.makedirs(os.path.join(self.tree, "scripts"))
        os.makedirs(os.path.join(self.tree, "build"))
        shutil.copy(os.path.join(SOURCE, "scripts", "start-program.sh"),
                    os.path.join(self.tree, "scripts"))
        os.symlink(os.path.join(BUILD, "corvane"), os.path.join(self.tree, "build", "corvane"))

    def start(self, arguments, xdg_data_home=True, script=True):
        environment = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        environment["HOME"] = self.home
        environment["QT_QPA_PLATFORM"] = "offscreen"
        if xdg_data_home:
            environment["XDG_DATA_HOME"] = os.path.join(self.home, "xdg")
        command = ([os.path.join(self.tree, "scripts", "start-program.sh")] if script
                   else [os.path.join(BUILD, "corvane")])
        result = subprocess.run(command + arguments, env=environment, capture_output=True,
                                text=True, timeout=BOUND_S, cwd=self.home)
        self.assertEqual(0, result.returncode, result.stderr)
        return result.stdout

    def test_run_sh_hands_over_to_the_start_script(self):
        with open(os.path.join(SOURCE, "run.sh"), encoding="utf-8") as f:
            lines = [line.strip() for line in f if line.strip() and not line.startswith("#")]
        self.assertEqual('exec ./scripts/start-program.sh "$@"', lines[-1])
        self.assertFalse(any(re.search(r"(^|\s)\./build/corvane\b", line) for line in lines),
                         "run.sh starts the program without the start script")

    def test_folders_of_a_start(self):
        xdg = os.path.join(self.home, "xdg", "corvane")
        default_home = os.path.join(self.home, ".local", "share", "corvane")
        own = os.path.join(self.home, "own")
        cases = [
            # arguments, XDG_DATA_HOME set, data folder, log folder
            ([], True, xdg + "/data", xdg + "/log"),
            ([], False, default_home + "/data", default_home + "/log"),
            (["--data-dir", own + "/data"], True, own + "/data", xdg + "/log"),
            (["--log-dir=" + own + "/log"], True, xdg + "/data", own + "/log"),
        ]
        for arguments, xdg_set, data, log in cases:
            with self.subTest(arguments=arguments, xdg=xdg_set):
                folders = folders_of(self.start(["--help"] + arguments, xdg_set))
                self.assertEqual(data, folders.get("Data"), folders)
                self.assertEqual(log, folders.get("Logs"), folders)
                self.assertEqual(data + "/devices.cfg", folders.get("Device list"), folders)
                self.assertEqual(data + "/corvane.cfg", folders.get("Configuration"), folders)
                # Nothing beside the program (the test's own folders may lie below build/).
                for path in folders.values():
                    for program_folder in (self.tree, BUILD):
                        first = os.path.relpath(path, program_folder).split(os.sep)[0]
                        self.assertNotIn(first, ("build", "data", "log", "devices.cfg",
                                                 "corvane.cfg"), path)
                # The folders the start chose are made on the first start.
                for folder in (data, log):
                    if not folder.startswith(own):
                        self.assertTrue(os.path.isdir(folder), folder)

    def test_version_says_the_version_alone(self):
        self.assertRegex(self.start(["--version"]), r"^\d+\.\d+\.\d+\n$")

    def test_started_directly_the_program_keeps_its_defaults(self):
        folders = folders_of(self.start(["--help"], script=False))
        self.assertEqual(os.path.join(BUILD, "data"), folders.get("Data"), folders)
        self.assertEqual(os.path.join(BUILD, "log"), folders.get("Logs"), folders)
        self.assertEqual(os.path.join(BUILD, "devices.cfg"), folders.get("Device list"), folders)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
