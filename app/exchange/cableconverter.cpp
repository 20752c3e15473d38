#include "exchange/cableconverter.h"

#include "cables/cablemanager.h"
#include "cables/segmentdescription.h"
#include "core/corecontext.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentnode.h"

QUuid CableConverter::segmentDescriptionId(const SegmentNode& segment,
                                           const SegmentDescriptionNode* description,
                                           const AbstractCableDataSource::SegmentTypeTest& test)
{
    CoreContext* core = CoreContext::existingInstance();
    CableManager* cables = core ? core->cableManager() : nullptr;
    if (!cables)
        return QUuid();
    SegmentDescription* found = nullptr;
    if (description) {
        const QUuid id = description->record().uuid;
        if (!id.isNull())
            found = cables->segmentDescription(id);
        if (!found && !description->record().name.isEmpty())
            found = cables->segmentDescriptionByName(description->record().name, test);
    }
    if (!found) {
        const QString name = segment.record().descriptionalText.simplified();
        if (!name.isEmpty())
            found = cables->segmentDescriptionByName(name, test);
    }
    if (!found) {
        found = segment.record().isJoint ? cables->defaultJointDescription()
                                         : cables->defaultCableDescription();
    }
    return found ? found->id() : QUuid();
}
