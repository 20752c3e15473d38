"""Checks that ./run.sh builds what the program loads at run time and nothing of the tests.

The plugins are loaded, not linked, so building the program alone leaves build/plugins empty on
a clean clone. This configures the source tree afresh, as run.sh does on a clean clone, asks
CMake's file API for the target graph and checks the target that run.sh builds against it: every
plugin module below plugins/ and every target that makes translation files (".qm") must be built
with it; no test or benchmark may be.

argv[1] is the build folder (unused: the check configures a folder of its own).
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BOUND = 300


def script_text(name):
    with open(os.path.join(SOURCE, name), encoding="utf-8") as f:
        # Continued lines count as one.
        return f.read().replace("\\\n", " ")


def configure_options(text):
    """The -D options of the script's configure line of the shared build folder."""
    match = re.search(r"cmake\s+-S\s+\S+\s+-B\s+build\b([^\n>|&;]*)", text)
    if not match:
        return None
    options = {}
    for word in shlex.split(match.group(1)):
        if word.startswith("-D") and "=" in word:
            key, value = word[2:].split("=", 1)
            options[key.split(":")[0]] = value
    return options


class TargetGraph:
    """The targets of one configuration, read through CMake's file API."""

    def __init__(self, build):
        reply = os.path.join(build, ".cmake", "api", "v1", "reply")
        index = sorted(n for n in os.listdir(reply) if n.startswith("index-"))[-1]
        with open(os.path.join(reply, index), encoding="utf-8") as f:
            model_file = json.load(f)["reply"]["client-corvane"]["codemodel-v2"]["jsonFile"]
        with open(os.path.join(reply, model_file), encoding="utf-8") as f:
            model = json.load(f)
        self.targets = {}
        for entry in model["configurations"][0]["targets"]:
            with open(os.path.join(reply, entry["jsonFile"]), encoding="utf-8") as f:
                self.targets[entry["id"]] = json.load(f)
        self.by_name = {t["name"]: i for i, t in self.targets.items()}

    def closure(self, name):
        """The target and everything it depends on, by name."""
        seen = set()
        stack = [self.by_name[name]]
        while stack:
            current = stack.pop()
            if current in seen:
                continue
            seen.add(current)
            stack.extend(d["id"] for d in self.targets[current].get("dependencies", []))
        return {self.targets[i]["name"] for i in seen}

    def source_folder(self, name):
        return self.targets[self.by_name[name]]["paths"]["source"]

    def names(self, predicate):
        return {t["name"] for t in self.targets.values() if predicate(t)}


def under(folder, top):
    return folder == top or folder.startswith(top + "/")


def makes_translations(target):
    return any(s["path"].endswith((".qm", ".qm.rule")) for s in target.get("sources", []))


class RunTarget(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.run_text = script_text("run.sh")
        build = os.path.join(os.getcwd(), "configured")
        shutil.rmtree(build, ignore_errors=True)
        query = os.path.join(build, ".cmake", "api", "v1", "query", "client-corvane")
        os.makedirs(query)
        open(os.path.join(query, "codemodel-v2"), "w").close()
        options = configure_options(cls.run_text) or {}
        arguments = ["-D%s=%s" % item for item in sorted(options.items())]
        done = subprocess.run(["cmake", "-S", SOURCE, "-B", build, *arguments],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              timeout=BOUND)
        if done.returncode != 0:
            raise AssertionError("configure failed:\n" + done.stdout)
        cls.graph = TargetGraph(build)

    def test_run_builds_every_plugin_and_translation_but_no_test(self):
        built = re.findall(r"cmake\s+--build\s+build\b[^\n]*?--target[\s=]+(\S+)", self.run_text)
        self.assertTrue(built, "run.sh builds no named target, so it would build the tests too")
        graph = self.graph
        plugins = graph.names(lambda t: t["type"] == "MODULE_LIBRARY"
                              and under(t["paths"]["source"], "plugins"))
        self.assertIn("corvane2", plugins, "the device plugin is not a module below plugins/")
        translations = graph.names(lambda t: makes_translations(t)
                                   and not under(t["paths"]["source"], "tests"))
        for name in built:
            with self.subTest(target=name):
                self.assertIn(name, graph.by_name, "run.sh builds an unknown target")
                closure = graph.closure(name)
                self.assertIn("corvane", closure)
                self.assertEqual(set(), plugins - closure, "plugins not built by run.sh")
                self.assertEqual(set(), translations - closure,
                                 "translation files not built by run.sh")
                extra = {n for n in closure
                         if under(graph.source_folder(n), "tests")
                         or under(graph.source_folder(n), "bench")}
                self.assertEqual(set(), extra, "run.sh builds tests or benchmarks")

    def test_device_plugin_lands_where_the_program_looks(self):
        target = self.graph.targets[self.graph.by_name["corvane2"]]
        paths = [a["path"] for a in target.get("artifacts", [])]
        self.assertTrue(any(p.startswith("plugins/devices/") for p in paths), paths)

    def test_run_and_test_scripts_agree_on_the_shared_build_folder(self):
        # An option that one script sets and the other sets differently would make each run
        # reconfigure the folder the other one left, dropping its targets.
        run_options = configure_options(self.run_text)
        test_options = configure_options(script_text("test.sh"))
        self.assertIsNotNone(run_options)
        self.assertIsNotNone(test_options)
        for key in set(run_options) & set(test_options):
            self.assertEqual(run_options[key], test_options[key], key)


if __name__ == "__main__":
    import sys
    unittest.main(argv=[sys.argv[0]], verbosity=2)
