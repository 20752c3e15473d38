-- Default catalogue rows of the SQLite form of the database.

DELETE FROM segment_types;
INSERT INTO segment_types (id, name, nameTr, isIsolationSelectable, hasLength, isAdapter) VALUES
    (1, 'Cable', 'Cable', 1, 1, 0),
    (2, 'Straight joint', 'Straight joint', 0, 0, 0),
    (3, 'Transition joint', 'Transition joint', 0, 0, 1);

DELETE FROM segment_isolations;
INSERT INTO segment_isolations (id, color, name, nameTr, velocity, uuid) VALUES
    (1, '#808080', 'Unknown', 'Unknown', 160000000, '{43186217-0E5C-47C8-B00A-C4B186CA2CDA}'),
    (2, '#00FF00', 'XLPE', 'XLPE', 166000000, '{08D6B7AF-FA99-4296-A141-86B0E66BDC53}'),
    (3, '#FF0000', 'PE', 'PE', 166000000, '{802CB412-638E-47A9-9396-7EEBD257017F}'),
    (4, '#0000FF', 'PILC', 'PILC', 160000000, '{C4FB6739-98CE-46B2-ABDE-A8F4F3E325D2}'),
    (5, '#808080', 'EPR', 'EPR', 160000000, '{F8A6F9B8-5889-4BFD-B89E-C3B565EED695}'),
    (6, '#808080', 'PVC', 'PVC', 152000000, '{18ED3483-43C8-4E79-A20A-EC6B4D1F50EA}'),
    (7, '#FFA500', 'Mixed', 'Mixed', 164000000, '{74922196-D604-4B23-9ABE-35244B4F2E4A}');

DELETE FROM segment_descriptions;
INSERT INTO segment_descriptions (id, name, nameTr, velocity, isVelocitySet, segmentIsolationId, segmentTypeId, isFavorite) VALUES
    (1, 'PE Cable', '', 0, 0, 3, 1, 0),
    (2, 'XLPE Cable', '', 0, 0, 2, 1, 0),
    (3, 'PILC Cable', '', 0, 0, 4, 1, 0),
    (4, 'EPR Cable', '', 0, 0, 5, 1, 0),
    (5, 'PVC Cable', '', 0, 0, 6, 1, 0),
    (6, 'Slip-on', 'Slip-on', 0, 0, 0, 2, 0),
    (7, 'Cold-shrink', 'Cold-shrink', 0, 0, 0, 2, 0),
    (8, 'Heat-shrink', 'Heat-shrink', 0, 0, 0, 2, 0),
    (9, 'Oil-filled', 'Oil-filled', 0, 0, 0, 2, 0),
    (10, 'Cast-resin', 'Cast-resin', 0, 0, 0, 2, 0),
    (11, 'Taped', 'Taped', 0, 0, 0, 2, 0),
    (12, 'Heat-shrink', 'Heat-shrink', 0, 0, 0, 3, 0),
    (13, 'Oil-filled', 'Oil-filled', 0, 0, 0, 3, 0),
    (14, 'Cast-resin', 'Cast-resin', 0, 0, 0, 3, 0),
    (15, 'Cold-shrink', 'Cold-shrink', 0, 0, 0, 3, 0),
    (16, 'Unknown', 'Unknown', 0, 0, 0, 2, 0),
    (17, 'Unknown', 'Unknown', 0, 0, 0, 3, 0),
    (99999, 'Unknown', 'Unknown', 0, 0, 1, 1, 0),
    (100000, 'Mixed', 'Mixed', 0, 0, 7, 1, 0);

DELETE FROM switch_gears;
INSERT INTO switch_gears (id, name, nameTr, uuid) VALUES
    (1, 'Unknown', 'Unknown', '{016831D8-0D3A-4E30-B568-ECB848EC2A01}'),
    (2, 'Air insulated', 'Air insulated', '{4EE60B37-C534-4CAC-9A4E-879E930E5B41}'),
    (3, 'SF6', 'SF6', '{FB7EF08F-59ED-46CC-80E7-6AA15C7F33EB}'),
    (4, 'Oil insulated', 'Oil insulated', '{1ED7571E-2129-4DD3-9E6A-6BF167D46A5D}');

DELETE FROM terminators;
INSERT INTO terminators (id, name, nameTr, uuid) VALUES
    (1, 'Unknown', 'Unknown', '{3246B350-7B87-439B-B242-B8FEE1B2F9E5}'),
    (2, 'Slip-on', 'Slip-on', '{15C01247-20BF-48E0-9C1B-9E65F459D0E7}'),
    (3, 'Cold-shrink', 'Cold-shrink', '{69351EA7-CE26-4770-90FF-BBC66A5D10C9}'),
    (4, 'Heat-shrink', 'Heat-shrink', '{4626E1B8-403B-4568-B8D7-20454E9A1A58}'),
    (5, 'Oil-filled', 'Oil-filled', '{66C6C32C-EF9E-4B9C-A721-890577103688}'),
    (6, 'Connector technology', 'Connector technology', '{3D262BC0-4CD5-46E6-A09E-95ED4515EA75}');
