#!/usr/bin/env python3
"""Runs the SQL resource scripts on a hand-written database in the legacy numeric-key form and
checks the rows, columns, defaults and triggers they give. Usage: test_sqlscripts.py <build dir>"""

import os
import re
import sqlite3
import sys
import unittest
import xml.etree.ElementTree as ElementTree

SOURCE = os.environ.get("CORVANE_SOURCE_DIR",
                        os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
SQL_DIR = os.path.join(SOURCE, "resources", "sql")
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "legacy_schema.sql")
NULL_ID = "{00000000-0000-0000-0000-000000000000}"
RANDOM_ID = re.compile(r"^\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}$")

MIGRATIONS = [
    "DbMigrationAddUuidToSegmentIsolations.sql",
    "DbMigrationAddUuidToSwitchGears.sql",
    "DbMigrationAddUuidToTerminators.sql",
    "DbMigrationSetDefaultUuidInSegmentIsolations.sql",
    "DbMigrationSetDefaultUuidInSwitchGears.sql",
    "DbMigrationSetDefaultUuidInTerminators.sql",
    "DbMigrationAddMixedInsulation.sql",
    "DbMigrationToUuid.sql",
]


def run_script(db, name):
    with open(os.path.join(SQL_DIR, name), encoding="utf-8") as script:
        db.executescript(script.read())


def legacy_database():
    db = sqlite3.connect(":memory:")
    with open(FIXTURE, encoding="utf-8") as fixture:
        db.executescript(fixture.read())
    return db


def column(db, table, name):
    for row in db.execute("PRAGMA table_info(%s)" % table):
        if row[1] == name:
            return {"type": row[2], "notnull": row[3], "default": row[4]}
    return None


class SqlScripts(unittest.TestCase):
    def setUp(self):
        self.db = legacy_database()
        for name in MIGRATIONS:
            run_script(self.db, name)

    def one(self, sql, *args):
        return self.db.execute(sql, args).fetchone()

    def test_resources_list_every_script_at_the_root(self):
        tree = ElementTree.parse(os.path.join(SOURCE, "resources", "sql.qrc"))
        aliases = {f.get("alias"): f.text for f in tree.iter("file")}
        self.assertEqual(set(aliases), set(MIGRATIONS) | {"DefaultData.sql"})
        for alias, path in aliases.items():
            self.assertTrue(os.path.isfile(os.path.join(SOURCE, "resources", path)), path)

    def test_uuid_columns_and_their_defaults(self):
        for table in ("segment_isolations", "switch_gears", "terminators"):
            info = column(self.db, table, "uuid")
            self.assertEqual(info["type"], "VARCHAR(38)", table)
            self.assertEqual(info["notnull"], 1)
            self.assertEqual(info["default"], "'%s'" % NULL_ID)
        for table in ("cables", "report_files", "segments", "segment_descriptions", "stations",
                      "segment_types"):
            self.assertEqual(column(self.db, table, "uuid")["default"], "''", table)
        for table, name in (("report_files", "reportUuid"), ("tasks", "cableUuid"),
                            ("tasks", "stationUuid"), ("segment_descriptions", "segmentTypeUuid"),
                            ("segment_descriptions", "segmentIsolationUuid"),
                            ("cables", "stationAUuid"), ("cables", "stationBUuid"),
                            ("stations", "terminatorUuid"), ("stations", "switchGearUuid"),
                            ("segments", "cableUuid"), ("segments", "segmentDescriptionUuid")):
            info = column(self.db, table, name)
            self.assertIsNotNone(info, "%s.%s" % (table, name))
            self.assertEqual((info["type"], info["notnull"], info["default"]),
                             ("VARCHAR(38)", 1, "''"))

    def test_default_uuids_and_mixed_insulation(self):
        self.assertEqual(self.one("SELECT uuid FROM segment_isolations WHERE id = 4")[0],
                         "{C4FB6739-98CE-46B2-ABDE-A8F4F3E325D2}")
        self.assertEqual(self.one("SELECT uuid FROM switch_gears WHERE id = 3")[0],
                         "{FB7EF08F-59ED-46CC-80E7-6AA15C7F33EB}")
        self.assertEqual(self.one("SELECT uuid FROM terminators WHERE id = 6")[0],
                         "{3D262BC0-4CD5-46E6-A09E-95ED4515EA75}")
        self.assertEqual(self.one("SELECT id, color, nameTr, velocity, uuid FROM segment_isolations "
                                  "WHERE name = 'Mixed'"),
                         (7, "#FFA500", "Mixed", 164000000, "{74922196-D604-4B23-9ABE-35244B4F2E4A}"))
        self.assertEqual(self.one("SELECT id, nameTr, velocity, isVelocitySet, segmentIsolationId, "
                                  "segmentTypeId, isFavorite FROM segment_descriptions "
                                  "WHERE name = 'Mixed'"),
                         (100000, "Mixed", 0, 0, 7, 1, 0))

    def test_existing_rows_get_random_ids_but_types_stay_empty(self):
        for table in ("cables", "report_files", "segments", "segment_descriptions", "stations"):
            ids = [row[0] for row in self.db.execute("SELECT uuid FROM %s" % table)]
            self.assertTrue(ids)
            for value in ids:
                self.assertRegex(value, RANDOM_ID, table)
            self.assertEqual(len(set(ids)), len(ids), table)
        self.assertEqual({row[0] for row in self.db.execute("SELECT uuid FROM segment_types")},
                         {""})

    def test_foreign_ids_follow_numeric_keys(self):
        cable1 = self.one("SELECT uuid FROM cables WHERE id = 1")[0]
        north = self.one("SELECT uuid FROM stations WHERE id = 1")[0]
        south = self.one("SELECT uuid FROM stations WHERE id = 2")[0]
        self.assertEqual(self.one("SELECT stationAUuid, stationBUuid FROM cables WHERE id = 1"),
                         (north, south))
        self.assertEqual(self.one("SELECT stationBUuid FROM cables WHERE id = 2")[0], NULL_ID)
        self.assertEqual(self.one("SELECT cableUuid, stationUuid FROM tasks WHERE id = 2")[0:2],
                         (self.one("SELECT uuid FROM cables WHERE id = 2")[0], NULL_ID))
        self.assertEqual(self.one("SELECT cableUuid FROM segments WHERE id = 2")[0], cable1)
        self.assertEqual(self.one("SELECT segmentDescriptionUuid FROM segments WHERE id = 3")[0],
                         NULL_ID)
        self.assertEqual(self.one("SELECT terminatorUuid, switchGearUuid FROM stations "
                                  "WHERE id = 1"),
                         ("{15C01247-20BF-48E0-9C1B-9E65F459D0E7}",
                          "{FB7EF08F-59ED-46CC-80E7-6AA15C7F33EB}"))
        self.assertEqual(self.one("SELECT reportUuid FROM report_files WHERE id = 1")[0],
                         "{6a1b2c3d-0000-4000-8000-000000000001}")
        self.assertEqual(self.one("SELECT reportUuid FROM report_files WHERE id = 2")[0], NULL_ID)
        self.assertEqual(self.one("SELECT segmentIsolationUuid, segmentTypeUuid FROM "
                                  "segment_descriptions WHERE id = 1"),
                         ("{802CB412-638E-47A9-9396-7EEBD257017F}", ""))

    def test_triggers_keep_ids_in_step(self):
        names = {row[0] for row in self.db.execute(
            "SELECT name FROM sqlite_master WHERE type = 'trigger'")}
        stems = ["report_files", "tasks_stations", "tasks_cables", "cables_stationA",
                 "cables_stationB", "stations_terms", "stations_switch", "segments_cables",
                 "segments_descr", "descr_types", "descr_iso"]
        expected = {t + "_uuid" for t in ("cables", "report_files", "segments",
                                          "segment_descriptions", "stations", "segment_types")}
        expected |= {s + "_update" for s in stems} | {s + "_insert" for s in stems}
        self.assertEqual(names, expected)

        self.db.execute("INSERT INTO cables (id, number, stationAId, stationBId) "
                        "VALUES (3, 'K-3', 2, 1)")
        new_cable = self.one("SELECT uuid, stationAUuid, stationBUuid FROM cables WHERE id = 3")
        self.assertRegex(new_cable[0], RANDOM_ID)
        south = self.one("SELECT uuid FROM stations WHERE id = 2")[0]
        north = self.one("SELECT uuid FROM stations WHERE id = 1")[0]
        self.assertEqual(new_cable[1:], (south, north))

        self.db.execute("INSERT INTO segments (id, cableId, segmentDescriptionId, length) "
                        "VALUES (9, 3, 1, 5.0)")
        self.assertEqual(self.one("SELECT cableUuid FROM segments WHERE id = 9")[0], new_cable[0])

        # An update of the numeric key moves the foreign id; a key naming no row keeps it.
        self.db.execute("UPDATE stations SET terminatorId = 3 WHERE id = 1")
        self.assertEqual(self.one("SELECT terminatorUuid FROM stations WHERE id = 1")[0],
                         "{69351EA7-CE26-4770-90FF-BBC66A5D10C9}")
        self.db.execute("UPDATE stations SET terminatorId = 404 WHERE id = 1")
        self.assertEqual(self.one("SELECT terminatorUuid FROM stations WHERE id = 1")[0],
                         "{69351EA7-CE26-4770-90FF-BBC66A5D10C9}")

    def test_default_data(self):
        run_script(self.db, "DefaultData.sql")
        self.assertEqual(self.db.execute("SELECT id, name, nameTr, isIsolationSelectable, "
                                         "hasLength, isAdapter FROM segment_types "
                                         "ORDER BY id").fetchall(),
                         [(1, "Cable", "Cable", 1, 1, 0),
                          (2, "Straight joint", "Straight joint", 0, 0, 0),
                          (3, "Transition joint", "Transition joint", 0, 0, 1)])
        isolations = self.db.execute("SELECT id, color, name, nameTr, velocity, uuid "
                                     "FROM segment_isolations ORDER BY id").fetchall()
        self.assertEqual(len(isolations), 7)
        self.assertEqual(isolations[5], (6, "#808080", "PVC", "PVC", 152000000,
                                         "{18ED3483-43C8-4E79-A20A-EC6B4D1F50EA}"))
        descriptions = self.db.execute(
            "SELECT id, name, nameTr, velocity, isVelocitySet, segmentIsolationId, "
            "segmentTypeId, isFavorite FROM segment_descriptions ORDER BY id").fetchall()
        self.assertEqual([d[0] for d in descriptions], list(range(1, 18)) + [99999, 100000])
        self.assertEqual(descriptions[0], (1, "PE Cable", "", 0, 0, 3, 1, 0))
        self.assertEqual(descriptions[11], (12, "Heat-shrink", "Heat-shrink", 0, 0, 0, 3, 0))
        self.assertEqual(descriptions[-2], (99999, "Unknown", "Unknown", 0, 0, 1, 1, 0))
        self.assertEqual(descriptions[-1], (100000, "Mixed", "Mixed", 0, 0, 7, 1, 0))
        self.assertEqual(self.db.execute("SELECT id, name, uuid FROM switch_gears ORDER BY id")
                         .fetchall()[1], (2, "Air insulated",
                                          "{4EE60B37-C534-4CAC-9A4E-879E930E5B41}"))
        terminators = self.db.execute("SELECT id, name, nameTr FROM terminators ORDER BY id") \
            .fetchall()
        self.assertEqual(terminators[-1], (6, "Connector technology", "Connector technology"))
        # The insert triggers give the new rows their ids and links.
        for uuid, type_uuid, type_id in self.db.execute(
                "SELECT d.uuid, d.segmentTypeUuid, d.segmentTypeId FROM segment_descriptions d"):
            self.assertRegex(uuid, RANDOM_ID)
            self.assertEqual(type_uuid, self.one("SELECT uuid FROM segment_types WHERE id = ?",
                                                 type_id)[0])
            self.assertRegex(type_uuid, RANDOM_ID)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
