#!/usr/bin/env python3
"""End to end: the program in remote mode, its main window driven by the independent test-van peer.

Starts `corvane --remote --hidden --data-dir <temporary folder>` with the server on 127.0.0.1 and
a free port. The peer takes full-client rights and checks the screens the window reports: a mode
that is not enabled changes nothing, the cable screen opens, show and hide return to the start
screen; it sets a theme, offers a language that is no locale name, and ends the program, which
exits with 0 without asking. The stored configuration shows the theme and the unchanged language.
"""

import configparser
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "support"))
from remoteprogram import run_session, u32le  # noqa: E402

BOUND_S = 180

START, TASK, CALIBRATION, MEASUREMENT, SETTINGS, CABLES = 2, 4, 8, 16, 64, 128
MODES_WITHOUT_TASK = START | TASK | SETTINGS | CABLES


def push(mode, enabled):
    return {"cmd": 3, "type": 0, "data": [u32le(mode), u32le(enabled)]}


# A screen change builds the screen before the window pushes its state: on a busy machine the
# settings screen alone can take seconds.
SCREEN_CHANGE_MS = 30000


def pushed(mode, enabled):
    """The state the program pushes, and the client's acknowledgement of it."""
    return [{"expect": push(mode, enabled), "save_id": "push", "timeout_ms": SCREEN_CHANGE_MS},
            {"send": {"cmd": 3, "id": "$push", "type": 1}}]


def change_mode(mode, msg_id):
    return {"cmd": 12, "id": msg_id, "data": [["i32le", mode], ["str", ""]]}


def check_stored(config_path):
    stored = configparser.ConfigParser(strict=False, interpolation=None)
    stored.read(config_path, encoding="utf-8")
    general = stored["General"] if "General" in stored else {}
    if general.get("StyleSheet") != "3":
        return "style sheet %r instead of 3" % general.get("StyleSheet")
    if general.get("Locale") != "en_GB":
        return "locale %r instead of en_GB" % general.get("Locale")
    if "MainWindow" not in stored or not stored["MainWindow"].get("State"):
        return "the window state was not stored"
    return None


def main():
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
    return run_session(sys.argv[1], script, bound_s=BOUND_S, extra_config="Locale=en_GB\n",
                       check_stored=check_stored)


if __name__ == "__main__":
    sys.exit(main())
