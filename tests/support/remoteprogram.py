"""Runs the built program in remote mode against the independent test-van peer.

`run_session` starts `corvane --remote --hidden --data-dir <temporary folder>` with the remote
server on 127.0.0.1 and a free port, lets tests/peers/vanpeer.py play a script against it, and
expects the program to end with exit code 0 once the script is through. Every wait is bounded.
"""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time


def u32le(value):
    return ["u32le", value]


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


def run_session(build, script, bound_s=60, extra_config="", check_stored=None):
    """Plays the script and returns 0 when the peer and the program both succeed.

    extra_config: lines added to the [General] group of the program's configuration file.
    check_stored(config_path): called after the program ended; returns an error text or None.
    """
    build = os.path.abspath(build)
    source = os.environ.get("CORVANE_SOURCE_DIR") or os.path.join(build, "..")
    program = os.path.join(build, "corvane")
    peer = os.path.join(source, "tests", "peers", "vanpeer.py")

    with tempfile.TemporaryDirectory() as data_dir:
        port = free_port()
        # The configuration file sits in the data folder; the current layout version keeps the
        # first-start defaults from replacing the port.
        config_path = os.path.join(data_dir, "corvane.cfg")
        with open(config_path, "w", encoding="utf-8") as cfg:
            cfg.write("[General]\nConfigVersion=2\nRemoteServerPort=%d\n"
                      "RemoteServerAddress=127.0.0.1\n%s" % (port, extra_config))

        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        process = subprocess.Popen([program, "--remote", "--hidden", "--data-dir", data_dir],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            if not wait_listening(port, process, 30):
                print("the program did not listen on port %d" % port)
                return 1
            run = subprocess.run([sys.executable, peer, "run", "--port", str(port),
                                  "--script", json.dumps(script)],
                                 capture_output=True, text=True, timeout=bound_s)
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
            if check_stored is not None:
                error = check_stored(config_path)
                if error:
                    print(error)
                    return 1
            return 0
        finally:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=10)
            output = process.stdout.read().decode("utf-8", errors="replace")
            print(output[-4000:])
