"""What the peers' own tests share: a check that names what failed, and a peer program started
on a free port with an optional scenario, recording what it receives into a folder."""

import json
import os
import subprocess
import sys


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class PeerRun:
    def __init__(self, script, directory, scenario=None, lifetime=20):
        args = [sys.executable, script, "--lifetime", str(lifetime), "--record",
                os.path.join(directory, "record.jsonl")]
        if scenario is not None:
            path = os.path.join(directory, "scenario.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(scenario, f)
            args += ["--scenario", path]
        self.directory = directory
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        self.port = int(self.process.stdout.readline())

    def control(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().strip()
        check(answer == "ok " + line, "control %r answered %r" % (line, answer))

    def records(self):
        with open(os.path.join(self.directory, "record.jsonl"), encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def end(self):
        self.process.kill()
        self.process.wait(5)
