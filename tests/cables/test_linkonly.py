#!/usr/bin/env python3
"""The cable entity library stands on its own: a consumer that links only it (and the entity
base it builds on) builds and runs, and the library exports nothing beyond its entity classes,
their interfaces and the validator."""

import os
import re
import shutil
import subprocess
import sys
import tempfile


def cache_value(build_dir, name):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


def run(cmd, **kwargs):
    result = subprocess.run(cmd, capture_output=True, text=True, timeout=300, **kwargs)
    if result.returncode != 0:
        sys.stdout.write(result.stdout)
        sys.stderr.write(result.stderr)
        raise SystemExit("command failed: " + " ".join(cmd))
    return result.stdout


def check_consumer(build_dir, source_dir):
    project = os.path.join(source_dir, "tests", "cables", "linkonly")
    work = tempfile.mkdtemp(prefix="linkonly-")
    try:
        configure = ["cmake", "-S", project, "-B", work,
                     "-DCORVANE_BUILD_DIR=" + build_dir, "-DCORVANE_SOURCE_DIR=" + source_dir]
        compiler = cache_value(build_dir, "CMAKE_CXX_COMPILER")
        if compiler:
            configure.append("-DCMAKE_CXX_COMPILER=" + compiler)
        run(configure)
        run(["cmake", "--build", work, "-j2"])
        link_map = run(["ldd", os.path.join(work, "linkonly")])
        if "corvanecore" in link_map:
            raise SystemExit("the consumer pulled in corvanecore")
        print(run([os.path.join(work, "linkonly")]).strip())
    finally:
        shutil.rmtree(work, ignore_errors=True)


EXPORTED = re.compile(
    r"^(?:(?:vtable|typeinfo|typeinfo name|VTT) for |non-virtual thunk to |virtual thunk to )?"
    r"(?:Cables::Entities::(?:Cable|Phase|Segment|SegmentDetail|SegmentType|Station|Switchgear"
    r"|Termination|Insulation|Owner|Route|Point|Rating)\b"
    r"|Cables::Entities::Interfaces::I[A-Za-z]+\b"
    r"|Cables::Validators::PdCableValidator::validate\("
    r"|std::|Q[A-Za-z]+\b)")

# Put there by the linker in every shared library.
LINKER_SYMBOLS = {"__bss_start", "_edata", "_end"}


def check_exports(build_dir):
    symbols = run(["nm", "-D", "-C", "--defined-only", os.path.join(build_dir, "libcables.so")])
    strays = []
    for line in symbols.splitlines():
        parts = line.split(" ", 2)
        if len(parts) < 3:
            continue
        name = parts[2]
        if name in LINKER_SYMBOLS:
            continue
        if not EXPORTED.match(name) or "Private" in name or "Internal" in name:
            strays.append(name)
    if strays:
        raise SystemExit("exported beyond the library's interface:\n  " + "\n  ".join(strays))
    print("exports: ok")


def main():
    build_dir = os.path.abspath(sys.argv[1])
    source_dir = os.environ.get("CORVANE_SOURCE_DIR") or cache_value(build_dir, "corvane_SOURCE_DIR")
    check_exports(build_dir)
    check_consumer(build_dir, source_dir)


if __name__ == "__main__":
    main()
