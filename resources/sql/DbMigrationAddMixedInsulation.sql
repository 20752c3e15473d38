-- The mixed insulation and its cable description, each under the next free id.
INSERT INTO segment_isolations (id, color, name, nameTr, velocity, uuid)
    SELECT COALESCE(MAX(id), 0) + 1, '#FFA500', 'Mixed', 'Mixed', 164000000,
           '{74922196-D604-4B23-9ABE-35244B4F2E4A}'
    FROM segment_isolations;
INSERT INTO segment_descriptions (id, name, nameTr, velocity, isVelocitySet, segmentIsolationId,
                                  segmentTypeId, isFavorite)
    SELECT COALESCE(MAX(id), 0) + 1, 'Mixed', 'Mixed', 0, 0,
           (SELECT id FROM segment_isolations
            WHERE uuid = '{74922196-D604-4B23-9ABE-35244B4F2E4A}' LIMIT 1),
           1, 0
    FROM segment_descriptions;
