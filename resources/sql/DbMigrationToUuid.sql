-- Gives the cable-side tables global ids beside their numeric keys and keeps them in step.

PRAGMA recursive_triggers = OFF;

ALTER TABLE cables ADD COLUMN uuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE report_files ADD COLUMN uuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE segments ADD COLUMN uuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE segment_descriptions ADD COLUMN uuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE stations ADD COLUMN uuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE segment_types ADD COLUMN uuid VARCHAR(38) NOT NULL DEFAULT '';

-- Random ids: braced lower-case hexadecimal digits grouped 8-4-4-4-12.
UPDATE cables SET uuid = '{' || lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(6))) || '}';
UPDATE report_files SET uuid = '{' || lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(6))) || '}';
UPDATE segments SET uuid = '{' || lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(6))) || '}';
UPDATE segment_descriptions SET uuid = '{' || lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(6))) || '}';
UPDATE stations SET uuid = '{' || lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(6))) || '}';

CREATE TRIGGER cables_uuid AFTER INSERT ON cables FOR EACH ROW WHEN NEW.uuid = ''
BEGIN
    UPDATE cables SET uuid = '{' || lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(6))) || '}'
        WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER report_files_uuid AFTER INSERT ON report_files FOR EACH ROW WHEN NEW.uuid = ''
BEGIN
    UPDATE report_files SET uuid = '{' || lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(6))) || '}'
        WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER segments_uuid AFTER INSERT ON segments FOR EACH ROW WHEN NEW.uuid = ''
BEGIN
    UPDATE segments SET uuid = '{' || lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(6))) || '}'
        WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER segment_descriptions_uuid AFTER INSERT ON segment_descriptions FOR EACH ROW WHEN NEW.uuid = ''
BEGIN
    UPDATE segment_descriptions SET uuid = '{' || lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(6))) || '}'
        WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER stations_uuid AFTER INSERT ON stations FOR EACH ROW WHEN NEW.uuid = ''
BEGIN
    UPDATE stations SET uuid = '{' || lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(6))) || '}'
        WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER segment_types_uuid AFTER INSERT ON segment_types FOR EACH ROW WHEN NEW.uuid = ''
BEGIN
    UPDATE segment_types SET uuid = '{' || lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(2))) || '-' || lower(hex(randomblob(6))) || '}'
        WHERE rowid = NEW.rowid;
END;

ALTER TABLE report_files ADD COLUMN reportUuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN cableUuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE tasks ADD COLUMN stationUuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE segment_descriptions ADD COLUMN segmentTypeUuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE segment_descriptions ADD COLUMN segmentIsolationUuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE cables ADD COLUMN stationAUuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE cables ADD COLUMN stationBUuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE stations ADD COLUMN terminatorUuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE stations ADD COLUMN switchGearUuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE segments ADD COLUMN cableUuid VARCHAR(38) NOT NULL DEFAULT '';
ALTER TABLE segments ADD COLUMN segmentDescriptionUuid VARCHAR(38) NOT NULL DEFAULT '';

UPDATE report_files SET reportUuid = COALESCE(
    (SELECT reports.uuid FROM reports WHERE reports.id = report_files.reportId), '{00000000-0000-0000-0000-000000000000}');
UPDATE tasks SET stationUuid = COALESCE(
    (SELECT stations.uuid FROM stations WHERE stations.id = tasks.stationId), '{00000000-0000-0000-0000-000000000000}');
UPDATE tasks SET cableUuid = COALESCE(
    (SELECT cables.uuid FROM cables WHERE cables.id = tasks.cableId), '{00000000-0000-0000-0000-000000000000}');
UPDATE cables SET stationAUuid = COALESCE(
    (SELECT stations.uuid FROM stations WHERE stations.id = cables.stationAId), '{00000000-0000-0000-0000-000000000000}');
UPDATE cables SET stationBUuid = COALESCE(
    (SELECT stations.uuid FROM stations WHERE stations.id = cables.stationBId), '{00000000-0000-0000-0000-000000000000}');
UPDATE stations SET terminatorUuid = COALESCE(
    (SELECT terminators.uuid FROM terminators WHERE terminators.id = stations.terminatorId), '{00000000-0000-0000-0000-000000000000}');
UPDATE stations SET switchGearUuid = COALESCE(
    (SELECT switch_gears.uuid FROM switch_gears WHERE switch_gears.id = stations.switchGearId), '{00000000-0000-0000-0000-000000000000}');
UPDATE segments SET cableUuid = COALESCE(
    (SELECT cables.uuid FROM cables WHERE cables.id = segments.cableId), '{00000000-0000-0000-0000-000000000000}');
UPDATE segments SET segmentDescriptionUuid = COALESCE(
    (SELECT segment_descriptions.uuid FROM segment_descriptions WHERE segment_descriptions.id = segments.segmentDescriptionId), '{00000000-0000-0000-0000-000000000000}');
UPDATE segment_descriptions SET segmentIsolationUuid = COALESCE(
    (SELECT segment_isolations.uuid FROM segment_isolations WHERE segment_isolations.id = segment_descriptions.segmentIsolationId), '{00000000-0000-0000-0000-000000000000}');

CREATE TRIGGER report_files_update AFTER UPDATE OF reportId ON report_files FOR EACH ROW
BEGIN
    UPDATE report_files SET reportUuid = (SELECT uuid FROM reports WHERE id = NEW.reportId)
        WHERE reportId = NEW.reportId AND EXISTS (SELECT 1 FROM reports WHERE id = NEW.reportId);
END;

CREATE TRIGGER report_files_insert AFTER INSERT ON report_files FOR EACH ROW WHEN NEW.reportUuid = ''
BEGIN
    UPDATE report_files SET reportUuid = (SELECT uuid FROM reports WHERE id = NEW.reportId)
        WHERE reportId = NEW.reportId AND EXISTS (SELECT 1 FROM reports WHERE id = NEW.reportId);
END;

CREATE TRIGGER tasks_stations_update AFTER UPDATE OF stationId ON tasks FOR EACH ROW
BEGIN
    UPDATE tasks SET stationUuid = (SELECT uuid FROM stations WHERE id = NEW.stationId)
        WHERE stationId = NEW.stationId AND EXISTS (SELECT 1 FROM stations WHERE id = NEW.stationId);
END;

CREATE TRIGGER tasks_stations_insert AFTER INSERT ON tasks FOR EACH ROW WHEN NEW.stationUuid = ''
BEGIN
    UPDATE tasks SET stationUuid = (SELECT uuid FROM stations WHERE id = NEW.stationId)
        WHERE stationId = NEW.stationId AND EXISTS (SELECT 1 FROM stations WHERE id = NEW.stationId);
END;

CREATE TRIGGER tasks_cables_update AFTER UPDATE OF cableId ON tasks FOR EACH ROW
BEGIN
    UPDATE tasks SET cableUuid = (SELECT uuid FROM cables WHERE id = NEW.cableId)
        WHERE cableId = NEW.cableId AND EXISTS (SELECT 1 FROM cables WHERE id = NEW.cableId);
END;

CREATE TRIGGER tasks_cables_insert AFTER INSERT ON tasks FOR EACH ROW WHEN NEW.cableUuid = ''
BEGIN
    UPDATE tasks SET cableUuid = (SELECT uuid FROM cables WHERE id = NEW.cableId)
        WHERE cableId = NEW.cableId AND EXISTS (SELECT 1 FROM cables WHERE id = NEW.cableId);
END;

CREATE TRIGGER cables_stationA_update AFTER UPDATE OF stationAId ON cables FOR EACH ROW
BEGIN
    UPDATE cables SET stationAUuid = (SELECT uuid FROM stations WHERE id = NEW.stationAId)
        WHERE stationAId = NEW.stationAId AND EXISTS (SELECT 1 FROM stations WHERE id = NEW.stationAId);
END;

CREATE TRIGGER cables_stationA_insert AFTER INSERT ON cables FOR EACH ROW WHEN NEW.stationAUuid = ''
BEGIN
    UPDATE cables SET stationAUuid = (SELECT uuid FROM stations WHERE id = NEW.stationAId)
        WHERE stationAId = NEW.stationAId AND EXISTS (SELECT 1 FROM stations WHERE id = NEW.stationAId);
END;

CREATE TRIGGER cables_stationB_update AFTER UPDATE OF stationBId ON cables FOR EACH ROW
BEGIN
    UPDATE cables SET stationBUuid = (SELECT uuid FROM stations WHERE id = NEW.stationBId)
        WHERE stationBId = NEW.stationBId AND EXISTS (SELECT 1 FROM stations WHERE id = NEW.stationBId);
END;

CREATE TRIGGER cables_stationB_insert AFTER INSERT ON cables FOR EACH ROW WHEN NEW.stationBUuid = ''
BEGIN
    UPDATE cables SET stationBUuid = (SELECT uuid FROM stations WHERE id = NEW.stationBId)
        WHERE stationBId = NEW.stationBId AND EXISTS (SELECT 1 FROM stations WHERE id = NEW.stationBId);
END;

CREATE TRIGGER stations_terms_update AFTER UPDATE OF terminatorId ON stations FOR EACH ROW
BEGIN
    UPDATE stations SET terminatorUuid = (SELECT uuid FROM terminators WHERE id = NEW.terminatorId)
        WHERE terminatorId = NEW.terminatorId AND EXISTS (SELECT 1 FROM terminators WHERE id = NEW.terminatorId);
END;

CREATE TRIGGER stations_terms_insert AFTER INSERT ON stations FOR EACH ROW WHEN NEW.terminatorUuid = ''
BEGIN
    UPDATE stations SET terminatorUuid = (SELECT uuid FROM terminators WHERE id = NEW.terminatorId)
        WHERE terminatorId = NEW.terminatorId AND EXISTS (SELECT 1 FROM terminators WHERE id = NEW.terminatorId);
END;

CREATE TRIGGER stations_switch_update AFTER UPDATE OF switchGearId ON stations FOR EACH ROW
BEGIN
    UPDATE stations SET switchGearUuid = (SELECT uuid FROM switch_gears WHERE id = NEW.switchGearId)
        WHERE switchGearId = NEW.switchGearId AND EXISTS (SELECT 1 FROM switch_gears WHERE id = NEW.switchGearId);
END;

CREATE TRIGGER stations_switch_insert AFTER INSERT ON stations FOR EACH ROW WHEN NEW.switchGearUuid = ''
BEGIN
    UPDATE stations SET switchGearUuid = (SELECT uuid FROM switch_gears WHERE id = NEW.switchGearId)
        WHERE switchGearId = NEW.switchGearId AND EXISTS (SELECT 1 FROM switch_gears WHERE id = NEW.switchGearId);
END;

CREATE TRIGGER segments_cables_update AFTER UPDATE OF cableId ON segments FOR EACH ROW
BEGIN
    UPDATE segments SET cableUuid = (SELECT uuid FROM cables WHERE id = NEW.cableId)
        WHERE cableId = NEW.cableId AND EXISTS (SELECT 1 FROM cables WHERE id = NEW.cableId);
END;

CREATE TRIGGER segments_cables_insert AFTER INSERT ON segments FOR EACH ROW WHEN NEW.cableUuid = ''
BEGIN
    UPDATE segments SET cableUuid = (SELECT uuid FROM cables WHERE id = NEW.cableId)
        WHERE cableId = NEW.cableId AND EXISTS (SELECT 1 FROM cables WHERE id = NEW.cableId);
END;

CREATE TRIGGER segments_descr_update AFTER UPDATE OF segmentDescriptionId ON segments FOR EACH ROW
BEGIN
    UPDATE segments SET segmentDescriptionUuid = (SELECT uuid FROM segment_descriptions WHERE id = NEW.segmentDescriptionId)
        WHERE segmentDescriptionId = NEW.segmentDescriptionId AND EXISTS (SELECT 1 FROM segment_descriptions WHERE id = NEW.segmentDescriptionId);
END;

CREATE TRIGGER segments_descr_insert AFTER INSERT ON segments FOR EACH ROW WHEN NEW.segmentDescriptionUuid = ''
BEGIN
    UPDATE segments SET segmentDescriptionUuid = (SELECT uuid FROM segment_descriptions WHERE id = NEW.segmentDescriptionId)
        WHERE segmentDescriptionId = NEW.segmentDescriptionId AND EXISTS (SELECT 1 FROM segment_descriptions WHERE id = NEW.segmentDescriptionId);
END;

CREATE TRIGGER descr_types_update AFTER UPDATE OF segmentTypeId ON segment_descriptions FOR EACH ROW
BEGIN
    UPDATE segment_descriptions SET segmentTypeUuid = (SELECT uuid FROM segment_types WHERE id = NEW.segmentTypeId)
        WHERE segmentTypeId = NEW.segmentTypeId AND EXISTS (SELECT 1 FROM segment_types WHERE id = NEW.segmentTypeId);
END;

CREATE TRIGGER descr_types_insert AFTER INSERT ON segment_descriptions FOR EACH ROW WHEN NEW.segmentTypeUuid = ''
BEGIN
    UPDATE segment_descriptions SET segmentTypeUuid = (SELECT uuid FROM segment_types WHERE id = NEW.segmentTypeId)
        WHERE segmentTypeId = NEW.segmentTypeId AND EXISTS (SELECT 1 FROM segment_types WHERE id = NEW.segmentTypeId);
END;

CREATE TRIGGER descr_iso_update AFTER UPDATE OF segmentIsolationId ON segment_descriptions FOR EACH ROW
BEGIN
    UPDATE segment_descriptions SET segmentIsolationUuid = (SELECT uuid FROM segment_isolations WHERE id = NEW.segmentIsolationId)
        WHERE segmentIsolationId = NEW.segmentIsolationId AND EXISTS (SELECT 1 FROM segment_isolations WHERE id = NEW.segmentIsolationId);
END;

CREATE TRIGGER descr_iso_insert AFTER INSERT ON segment_descriptions FOR EACH ROW WHEN NEW.segmentIsolationUuid = ''
BEGIN
    UPDATE segment_descriptions SET segmentIsolationUuid = (SELECT uuid FROM segment_isolations WHERE id = NEW.segmentIsolationId)
        WHERE segmentIsolationId = NEW.segmentIsolationId AND EXISTS (SELECT 1 FROM segment_isolations WHERE id = NEW.segmentIsolationId);
END;
