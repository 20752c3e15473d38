#!/usr/bin/env python3
"""End to end: the program in remote mode, driven by the independent test-van peer.

Starts `corvane --remote --hidden --data-dir <temporary folder>` with the server bound to
127.0.0.1 on a free port, lets the peer take full-client rights, read the state, switch to the
start screen and end the program, and checks that the program exits with 0.
"""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time

BOUND_S = 60

# Screens the main window offers the van while no task is open: start, task, settings, cables.
MODES_WITHOUT_TASK = 2 | 4 | 64 | 128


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


def main():
    build = os.path.abspath(sys.argv[1])
    source = os.environ.get("CORVANE_SOURCE_DIR") or os.path.join(build, "..")
    program = os.path.join(build, "corvane")
    peer = os.path.join(source, "tests", "peers", "vanpeer.py")

    with tempfile.TemporaryDirectory() as data_dir:
        port = free_port()
        # The configuration file sits in the data folder; the current layout version keeps the
        # first-start defaults from replacing the port.
        with open(os.path.join(data_dir, "corvane.cfg"), "w", encoding="utf-8") as cfg:
            cfg.write("[General]\nConfigVersion=2\nRemoteServerPort=%d\n"
                      "RemoteServerAddress=127.0.0.1\n" % port)

        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        process = subprocess.Popen([program, "--remote", "--hidden", "--data-dir", data_dir],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            if not wait_listening(port, process, 30):
                print("the program did not listen on port %d" % port)
                return 1

            start = {"cmd": 1, "id": 1}
            state = {"cmd": 3, "id": 2}
            to_start_screen = {"cmd": 12, "id": 3, "data": [["i32le", 2], ["str", ""]]}
            push = {"cmd": 3, "type": 0, "data": [u32le(2), u32le(MODES_WITHOUT_TASK)]}
            exit_cmd = {"cmd": 15, "id": 4}
            script = [
                {"send": start}, {"expect": dict(start, type=1)},
                {"send": state},
                {"expect": dict(state, type=1, data=[u32le(1), u32le(MODES_WITHOUT_TASK)])},
                {"send": to_start_screen}, {"expect": {"cmd": 12, "id": 3, "type": 1}},
                # The main window reports the screen it switched to: every client hears of it.
                {"expect": push, "save_id": "push"},
                {"send": {"cmd": 3, "id": "$push", "type": 1}},
                {"send": exit_cmd},
                {"expect": dict(exit_cmd, type=1), "skip": [{"cmd": 3, "type": 0}]},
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
            return 0
        finally:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)
            output = process.stdout.read().decode("utf-8", errors="replace")
            print(output[-4000:])


if __name__ == "__main__":
    sys.exit(main())
