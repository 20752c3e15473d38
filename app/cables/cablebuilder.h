#pragma once

#include <QDate>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QUuid>

class Cable;
class CableNode;
class SegmentNode;

// Editing operations on a cable's segments that keep every phase a chain of cable sections
// separated by joints, and the building of a phase from an imported cable node. Stateless; the
// descriptions come from the program's cable manager. GUI thread only.
class CableBuilder
{
public:
    // What the segment dialogs and the import hand over for one segment.
    struct SegmentData
    {
        // 0, 1, 2, or 1000 for all phases.
        int phase = 0;
        // The section's cable type; null when only a joint is meant.
        QUuid cableDescriptionId;
        // The joint that goes with the section; null for none.
        QUuid jointDescriptionId;
        // Metres.
        double length = 0.0;
        // Null for a fresh id.
        QUuid segmentId;
        // Invalid for an unknown date.
        QDate installationDate;
    };

    // Appends a section (with its joint in front when the phase is not empty) to each addressed
    // phase; true when every addressed phase received its segment.
    static bool addSegment(Cable* cable, const SegmentData& data, bool emitSignals = true);
    // Builds one phase from the node's segments of that phase, in the node tree's order. A node
    // keeps its id unless a segment of the cable holds it already; the segments cleared before
    // the build come back under their ids as new records.
    static bool buildSegments(Cable* cable, const CableNode& node, int phase);
    // Whether buildSegments can take the node's phase as far as the node alone tells: the
    // phase is one a cable has, its list holds segments and no null entry, and each segment's
    // description is registered with a type. Checked before anything is changed for the node.
    static bool canBuildSegments(const CableNode& node, int phase);
    // The same from the list of the phase's segment nodes; a null entry is a malformed list.
    static bool buildSegments(Cable* cable, const QList<QSharedPointer<const SegmentNode>>& nodes,
                              int phase);
    // The structure check of the section after the change; false when the change failed.
    static bool editSegment(Cable* cable, const SegmentData& data, const QUuid& sectionId);
    static bool setSegmentLength(Cable* cable, double length, const QUuid& sectionId);
    // Puts a new section with its joint next to the reference section; the structure check of
    // the new section, false on failure.
    static bool insertSegment(Cable* cable, const SegmentData& data, const QUuid& referenceId);
    static bool clearSegments(Cable* cable);
    // Removes the section with the joint that would otherwise be left dangling.
    static bool removeSegment(Cable* cable, const QUuid& sectionId);
    // A new section with a fresh id in the segment's place.
    static bool replaceSegment(Cable* cable, const QUuid& segmentId, const SegmentData& data);
    static QUuid defaultDescriptionId(const SegmentNode& node);

private:
    // Renumbers the phase (1000: 0, 1 and 2), updates the geometry and announces the change.
    static void refresh(Cable* cable, int phase);
    static void emitSignals(Cable* cable);
    static void renumber(Cable* cable, int phase);
};

Q_DECLARE_METATYPE(CableBuilder::SegmentData)
