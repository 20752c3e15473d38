/*
 * Abstract view of one segment of a phase: its position, length, installation date and shared
 * links to its phase and to the detail that describes it.
 */
#pragma once

#include "cables/cables_global.h"

#include <QDate>
#include <QString>
#include <QUuid>

#include <memory>

namespace Cables::Entities::Interfaces {

class IPhase;
class ISegmentDetail;

class CABLES_EXPORT ISegment
{
public:
    virtual ~ISegment();

    virtual const QUuid& Id() const = 0;

    virtual const QString& Name() const = 0;
    virtual unsigned int Index() const = 0;
    virtual std::shared_ptr<ISegmentDetail> Detail() = 0;
    // Cable::NrOfJoint counts a segment as a joint when this is exactly 0.0, so a tiny non-zero
    // length is not one.
    virtual double Length() const = 0;
    virtual std::shared_ptr<IPhase> Phase() = 0;
    virtual const QDate& InstallationDate() const = 0;
    virtual void SetName(const QString& name) = 0;
    virtual void SetLength(double length) = 0;
    virtual void SetIndex(const unsigned int& index) = 0;
    virtual void SetDetail(std::shared_ptr<ISegmentDetail> detail) = 0;
    virtual void SetPhase(std::shared_ptr<IPhase> phase) = 0;
    virtual void SetInstallationDate(const QDate& date) = 0;
};

} // namespace Cables::Entities::Interfaces
