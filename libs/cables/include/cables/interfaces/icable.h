/*
 * Defines what a cable offers to code that does not know the concrete class. Getters for related
 * objects return shared pointers to other interfaces, declared here by name only, which lets cable
 * and phase refer to each other without a circular include. Those getters are not const, so a
 * const ICable gives access only to plain values such as number, voltage and length. Links to
 * related objects by bare id are not part of this contract.
 */
#pragma once

#include "cables/cables_global.h"
#include "cables/enumerations/cabletype.h"
#include "cables/enumerations/diagnosticstatus.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>

namespace Cables::Entities::Interfaces {

// These names are enough for the shared_ptr signatures below; a caller that dereferences one needs
// the full header.
class IOwner;
class IPhase;
class IStation;
class ITermination;
class ISwitchgear;
class IRating;
class IRoute;

class CABLES_EXPORT ICable
{
public:
    // The one virtual function here that is not pure; where the key function rule applies, the
    // vtable and type info are emitted together with its definition.
    virtual ~ICable();

    virtual const QUuid& Id() const = 0;

    virtual const QString& Number() const = 0;
    virtual std::shared_ptr<IOwner> Owner() = 0;
    virtual double Voltage() const = 0;
    virtual double MaxVelocity() = 0;
    virtual double MinVelocity() = 0;
    virtual const QDate& InstallationDate() const = 0;
    // A list by value: to change which phases the cable has, use AddPhase, RemovePhase or
    // SetPhases.
    virtual QList<std::shared_ptr<IPhase>> Phases() = 0;
    virtual std::shared_ptr<IStation> StationA() = 0;
    virtual std::shared_ptr<IStation> StationB() = 0;
    virtual std::shared_ptr<ITermination> TerminationA() = 0;
    virtual std::shared_ptr<ITermination> TerminationB() = 0;
    // Spelled with a capital G, unlike SetSwitchgearA and SetSwitchgearB; an implementing class
    // must match both spellings.
    virtual std::shared_ptr<ISwitchgear> SwitchGearA() = 0;
    virtual std::shared_ptr<ISwitchgear> SwitchGearB() = 0;
    virtual std::shared_ptr<IRating> Rating() = 0;
    virtual std::shared_ptr<IRoute> Route() = 0;
    virtual Enumerations::DiagnosticStatus DiagnosticStatus() = 0;
    virtual int CableStatus() const = 0;
    virtual const QString& Comment() const = 0;
    virtual const QString& City() const = 0;
    virtual double Length() const = 0;
    virtual int NrOfJoint() const = 0;
    virtual const QByteArray& QrCode() const = 0;
    virtual Enumerations::CableType Type() = 0;
    virtual int Importance() const = 0;
    virtual unsigned int segmentIdFingerprint() const = 0;

    virtual void SetNumber(const QString& number) = 0;
    virtual void SetOwner(std::shared_ptr<IOwner> owner) = 0;
    virtual void SetVoltage(const double& voltage) = 0;
    virtual void SetLength(double length) = 0;
    virtual void SetInstallationDate(const QDate& date) = 0;
    virtual void SetPhases(QList<std::shared_ptr<IPhase>>& phases) = 0;
    virtual void AddPhase(std::shared_ptr<IPhase> phase) = 0;
    virtual void RemovePhase(std::shared_ptr<IPhase> phase) = 0;
    virtual void SetStationA(std::shared_ptr<IStation> station) = 0;
    virtual void SetStationB(std::shared_ptr<IStation> station) = 0;
    virtual void SetTerminationA(std::shared_ptr<ITermination> termination) = 0;
    virtual void SetTerminationB(std::shared_ptr<ITermination> termination) = 0;
    virtual void SetSwitchgearA(std::shared_ptr<ISwitchgear> switchgear) = 0;
    virtual void SetSwitchgearB(std::shared_ptr<ISwitchgear> switchgear) = 0;
    virtual void SetRating(std::shared_ptr<IRating> rating) = 0;
    virtual void SetRoute(std::shared_ptr<IRoute> route) = 0;
    virtual void SetDiagnosticStatus(const Enumerations::DiagnosticStatus& status) = 0;
    virtual void SetCableStatus(const int& status) = 0;
    virtual void SetComment(const QString& comment) = 0;
    virtual void SetCity(const QString& city) = 0;
    virtual void SetQrCode(const QByteArray& code) = 0;
    virtual void SetType(const Enumerations::CableType& type) = 0;
    virtual void SetImportance(int importance) = 0;
    // Text, whereas IRating::measureID returns an int, so comparing the two takes a conversion.
    virtual QString ratingMeasureID() = 0;
    virtual void SetRatingMeasureID(const QString& id) = 0;
};

} // namespace Cables::Entities::Interfaces
