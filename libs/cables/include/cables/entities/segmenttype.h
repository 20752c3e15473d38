/*
 * Names a kind of segment and says whether it is a joint, with conversion to and from JSON.
 */
#pragma once

#include "cables/cables_global.h"
#include "cables/interfaces/isegmenttype.h"
#include "cables/interfaces/iserializeable.h"

#include <ferraentity/entity.h>

#include <QJsonObject>

#include <memory>

namespace Cables::Entities {

struct SegmentTypePrivate;

class CABLES_EXPORT SegmentType : public Ferra::Entities::Entity,
                                  public Interfaces::ISegmentType,
                                  public Interfaces::ISerializeable,
                                  public std::enable_shared_from_this<SegmentType>
{
public:
    SegmentType();
    ~SegmentType() override;

    static std::shared_ptr<SegmentType> fromJson(QJsonObject json);
    QJsonObject toJson() override;

    const QUuid& Id() const override;

    const QString& Name() const override;
    // A flag on the type, reached from a segment through Detail() and Type(), whereas the segment
    // itself marks a joint by length 0.
    bool IsJoint() const override;
    void SetName(const QString& name) override;
    void SetIsJoint(const bool& joint) override;

private:
    const std::unique_ptr<SegmentTypePrivate> d;
};

} // namespace Cables::Entities
