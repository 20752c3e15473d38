/*
 * Keeps a segment's description as a child node, so a new one is added and the last one is read.
 */
#include "exchange/segmentnode.h"

#include "exchange/segmentdescriptionnode.h"

#include <QDebug>

void SegmentNode::setSegmentDescription(const QSharedPointer<SegmentDescriptionNode>& description)
{
    // Only a warning: the earlier description stays among the children.
    if (segmentDescription())
        qWarning() << "[SegmentNode]: Already has a segment description node!";
    addChild(description);
}

QSharedPointer<SegmentDescriptionNode> SegmentNode::segmentDescription() const
{
    const QList<QSharedPointer<SegmentDescriptionNode>> descriptions =
        mutableChildrenOfType<SegmentDescriptionNode>(false);
    return descriptions.isEmpty() ? nullptr : descriptions.last();
}
