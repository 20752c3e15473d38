#!/usr/bin/env python3
"""The reference script writes the same fixtures on every run, accepts its good fixtures and
names the fault of each damaged one."""

import filecmp
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "channelfile_ref.py")

# Fixture -> text the check must report (None: accepted as it is).
EXPECTED = {
    "damaged_badmagic": "magic 0x000B9019",
    "damaged_cutblock": "does not fit",
    "damaged_datalength": "chunk data length 1099511627776",
    "damaged_hugelength": "does not fit",
    "damaged_neglength": "block length -12",
    "damaged_short": "shorter than its header",
    "damaged_version0": "version 0",
    "damaged_version1": "version 1",
    "damaged_version7": "version 7",
    "float_series_v7": "version 7",
    "pd_badspan": "for 3 records",
    "pd_cut_tail": "does not fit",
    "variants": "variant type 65",
    "measurement_block_type5": "block type 5 in a measurement file",
    "measurement_missing_device": "outside its device's blocks",
    "measurement_truncated": "does not fit",
    "measurement_truncated_header": "does not fit",
    "measurement_version7": "version 7",
}


def run(*args):
    return subprocess.run([sys.executable, SCRIPT] + list(args), capture_output=True, text=True,
                          timeout=60)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as first, tempfile.TemporaryDirectory() as second:
        for folder in (first, second):
            result = run("write", folder)
            if result.returncode != 0:
                print(result.stdout, result.stderr)
                return 1
        compared = filecmp.dircmp(first, second)
        if compared.diff_files or compared.left_only or compared.right_only:
            failures.append("two runs wrote different fixtures")
        for sub in compared.subdirs.values():
            if sub.diff_files:
                failures.append("two runs differ in %s" % sub.diff_files)

        with open(os.path.join(first, "manifest.json")) as f:
            manifest = json.load(f)
        for fixture in manifest["fixtures"]:
            path = os.path.join(first, fixture["file"])
            result = run("check", path)
            expected = EXPECTED.get(fixture["name"])
            if expected is None and result.returncode != 0:
                failures.append("%s refused: %s" % (fixture["name"], result.stdout))
            if expected is not None and (result.returncode == 0 or expected not in result.stdout):
                failures.append("%s: expected '%s', got %s" % (fixture["name"], expected,
                                                               result.stdout))
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
