#pragma once

#include "cables/abstractcabledatasource.h"

#include <QUuid>

class SegmentDescriptionNode;
class SegmentNode;

// Turns exchange cable nodes into the program's cables.
class CableConverter
{
public:
    // The description a segment node stands for: the registered one with the description node's
    // id, else one whose name (ignoring case) is the description node's name, then the segment
    // node's own name with its white space collapsed, both among the types passing the test;
    // else the default cable or joint type. Null when none of them is registered.
    static QUuid segmentDescriptionId(const SegmentNode& segment,
                                      const SegmentDescriptionNode* description,
                                      const AbstractCableDataSource::SegmentTypeTest& test = {});
};
