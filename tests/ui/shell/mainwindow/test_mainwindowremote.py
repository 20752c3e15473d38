#!/usr/bin/env python3
"""End to end: the program in remote mode, its main window driven by the independent test-van peer.

Starts `corvane --remote --hidden --data-dir <temporary folder>` with the server on 127.0.0.1 and
a free port. The peer takes full-client rights and checks the screens the window reports: a mode
that is not enabled changes nothing, the cable screen opens, show and hide return to the start
screen; it sets a theme, offers a language that is no locale name, and ends the program, which
exits with 0 without asking. The stored configuration shows the theme and the unchanged language.
"""

import configparser
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

BOUND_S = 90

START, TASK, CALIBRATION, MEASUREMENT, SETTINGS, CABLES = 2, 4, 8, 16, 64, 128
MODES_WITHOUT_TASK = START | TASK | SETTINGS | CABLES


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_listening(port, process, bound_s):
    deadline = time.monotonic() + bound_s
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.1)
    return False


def u32le(value):
    return ["u32le", value]


def push(mode, enabled):
    return {"cmd": 3, "type": 0, "data": [u32le(mode), u32le(enabled)]}


def pushed(mode, enabled):
    """The state the program pushes, and the client's acknowledgement of it."""
    return [{"expect": push(mode, enabled), "save_id": "push"},
            {"send": {"cmd": 3, "id": "$push", "type": 1}}]


def change_mode(mode, msg_id):
    return {"cmd": 12, "id": msg_id, "data": [["i32le", mode], ["str", ""]]}


def main():
    build = os.path.abspath(sys.argv[1])
    source = os.environ.get("CORVANE_SOURCE_DIR") or os.path.join(build, "..")
    program = os.path.join(build, "corvane")
    peer = os.path.join(source, "tests", "peers", "vanpeer.py")

    with tempfile.TemporaryDirectory() as data_dir:
        port = free_port()
        config_path = os.path.join(data_dir, "corvane.cfg")
        with open(config_path, "w", encoding="utf-8") as cfg:
            cfg.write("[General]\nConfigVersion=2\nRemoteServerPort=%d\n"
                      "RemoteServerAddress=127.0.0.1\nLocale=en_GB\n" % port)

        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        process = subprocess.Popen([program, "--remote", "--hidden", "--data-dir", data_dir],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            if not wait_listening(port, process, 30):
                print("the program did not listen on port %d" % port)
                return 1

            skip_pushes = [{"cmd": 3, "type": 0}]
            script = [
                {"send": {"cmd": 1, "id": 1}}, {"expect": {"cmd": 1, "id": 1, "type": 1}},
                {"send": {"cmd": 3, "id": 2}},
                {"expect": {"cmd": 3, "id": 2, "type": 1,
                            "data": [u32le(1), u32le(MODES_WITHOUT_TASK)]}},
                # Without a task calibration and measuring are not enabled: nothing changes.
                {"send": change_mode(CALIBRATION, 3)}, {"expect": {"cmd": 12, "id": 3, "type": 1}},
                {"send": change_mode(MEASUREMENT, 4)}, {"expect": {"cmd": 12, "id": 4, "type": 1}},
                {"expect_silence": 500},
                # The cable screen opens; the window reports it with the modes it allows there.
                {"send": change_mode(CABLES, 5)}, {"expect": {"cmd": 12, "id": 5, "type": 1}},
                *pushed(1, START | CABLES),
                *pushed(CABLES, START | CABLES),
                # Hide returns to the start screen, with the modes of the start screen again.
                {"send": {"cmd": 11, "id": 6}}, {"expect": {"cmd": 11, "id": 6, "type": 1}},
                *pushed(CABLES, MODES_WITHOUT_TASK),
                *pushed(START, MODES_WITHOUT_TASK),
                {"send": change_mode(SETTINGS, 7)}, {"expect": {"cmd": 12, "id": 7, "type": 1}},
                *pushed(START, START | SETTINGS),
                *pushed(SETTINGS, START | SETTINGS),
                {"send": {"cmd": 10, "id": 8, "data": [["u8", 0]]}},
                {"expect": {"cmd": 10, "id": 8, "type": 1}},
                *pushed(SETTINGS, MODES_WITHOUT_TASK),
                *pushed(START, MODES_WITHOUT_TASK),
                {"send": {"cmd": 19, "id": 9, "data": [["str", "Night-Dark"]]}},
                {"expect": {"cmd": 19, "id": 9, "type": 1}},
                # A language that is no locale name is refused.
                {"send": {"cmd": 18, "id": 10, "data": [["str", "../../x"]]}},
                {"expect": {"cmd": 18, "id": 10, "type": 8}},
                {"send": {"cmd": 15, "id": 11}},
                {"expect": {"cmd": 15, "id": 11, "type": 1}, "skip": skip_pushes},
                {"expect_closed": True},
            ]
            run = subprocess.run([sys.executable, peer, "run", "--port", str(port),
                                  "--script", json.dumps(script)],
                                 capture_output=True, text=True, timeout=BOUND_S)
            print(run.stdout, run.stderr)
            if run.returncode != 0:
                return 1
            try:
                code = process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                print("the program did not end after the exit command")
                return 1
            if code != 0:
                print("the program exited with %d" % code)
                return 1

            stored = configparser.ConfigParser(strict=False, interpolation=None)
            stored.read(config_path, encoding="utf-8")
            general = stored["General"] if "General" in stored else {}
            if general.get("StyleSheet") != "3":
                print("style sheet %r instead of 3" % general.get("StyleSheet"))
                return 1
            if general.get("Locale") != "en_GB":
                print("locale %r instead of en_GB" % general.get("Locale"))
                return 1
            if "MainWindow" not in stored or not stored["MainWindow"].get("State"):
                print("the window state was not stored")
                return 1
            return 0
        finally:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)
            output = process.stdout.read().decode("utf-8", errors="replace")
            print(output[-4000:])


if __name__ == "__main__":
    sys.exit(main())
