#!/usr/bin/env python3
"""End to end: the program in remote mode, driven by the independent test-van peer.

Starts `corvane --remote --hidden --data-dir <temporary folder>` with the server bound to
127.0.0.1 on a free port, lets the peer take full-client rights, read the state, switch to the
start screen and end the program, and checks that the program exits with 0.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from remoteprogram import run_session, u32le  # noqa: E402

BOUND_S = 60

# Screens the main window offers the van while no task is open: start, task, settings, cables.
MODES_WITHOUT_TASK = 2 | 4 | 64 | 128


def main():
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
    return run_session(sys.argv[1], script, bound_s=BOUND_S)


if __name__ == "__main__":
    sys.exit(main())
