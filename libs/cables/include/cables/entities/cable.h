/*
 * Represents a power cable that callers can use through ICable, keep in shared pointers and
 * convert to and from JSON. Related objects such as phases, stations and terminations are attached
 * as shared pointers to interfaces. Beside them runs a second set of accessors that deals in bare
 * ids, which can name an owner, a station or a route without the object being at hand. The state
 * sits behind a private struct, so its fields can change without changing the layout that
 * consumers are compiled against.
 */
#pragma once

#include "cables/cables_global.h"
#include "cables/interfaces/icable.h"
#include "cables/interfaces/iserializeable.h"

#include <ferraentity/entity.h>

#include <QJsonObject>

#include <memory>

namespace Cables::Entities {

struct CablePrivate;

// One power cable: its ends A and B, its phases and the values derived from them.
class CABLES_EXPORT Cable : public Ferra::Entities::Entity,
                            public Interfaces::ICable,
                            public Interfaces::ISerializeable,
                            public std::enable_shared_from_this<Cable>
{
public:
    Cable();
    // Has to be defined where CablePrivate is complete, since the unique_ptr deletes it there; a
    // destructor defaulted in this header would fail to compile for consumers.
    ~Cable() override;

    // Hands back a shared_ptr, so shared_from_this works on the object it returns; on a cable that
    // no shared_ptr owns, that call throws std::bad_weak_ptr.
    static std::shared_ptr<Cable> fromJson(QJsonObject json);
    QJsonObject toJson() override;

    const QUuid& Id() const override;

    const QString& Number() const override;
    std::shared_ptr<Interfaces::IOwner> Owner() override;
    double Voltage() const override;
    double MaxVelocity() override;
    double MinVelocity() override;
    const QDate& InstallationDate() const override;
    QList<std::shared_ptr<Interfaces::IPhase>> Phases() override;
    std::shared_ptr<Interfaces::IStation> StationA() override;
    std::shared_ptr<Interfaces::IStation> StationB() override;
    std::shared_ptr<Interfaces::ITermination> TerminationA() override;
    std::shared_ptr<Interfaces::ITermination> TerminationB() override;
    std::shared_ptr<Interfaces::ISwitchgear> SwitchGearA() override;
    std::shared_ptr<Interfaces::ISwitchgear> SwitchGearB() override;
    std::shared_ptr<Interfaces::IRating> Rating() override;
    std::shared_ptr<Interfaces::IRoute> Route() override;
    Enumerations::DiagnosticStatus DiagnosticStatus() override;
    int CableStatus() const override;
    const QString& Comment() const override;
    const QString& City() const override;
    double Length() const override;
    int NrOfJoint() const override;
    const QByteArray& QrCode() const override;
    Enumerations::CableType Type() override;
    int Importance() const override;
    unsigned int segmentIdFingerprint() const override;

    void SetNumber(const QString& number) override;
    void SetOwner(std::shared_ptr<Interfaces::IOwner> owner) override;
    void SetVoltage(const double& voltage) override;
    void SetLength(double length) override;
    void SetInstallationDate(const QDate& date) override;
    // Takes a non-const reference, so the caller needs a named list; a temporary or a braced list
    // does not bind.
    void SetPhases(QList<std::shared_ptr<Interfaces::IPhase>>& phases) override;
    void AddPhase(std::shared_ptr<Interfaces::IPhase> phase) override;
    void RemovePhase(std::shared_ptr<Interfaces::IPhase> phase) override;
    void SetStationA(std::shared_ptr<Interfaces::IStation> station) override;
    void SetStationB(std::shared_ptr<Interfaces::IStation> station) override;
    void SetTerminationA(std::shared_ptr<Interfaces::ITermination> termination) override;
    void SetTerminationB(std::shared_ptr<Interfaces::ITermination> termination) override;
    void SetSwitchgearA(std::shared_ptr<Interfaces::ISwitchgear> switchgear) override;
    void SetSwitchgearB(std::shared_ptr<Interfaces::ISwitchgear> switchgear) override;
    void SetRating(std::shared_ptr<Interfaces::IRating> rating) override;
    void SetRoute(std::shared_ptr<Interfaces::IRoute> route) override;
    void SetDiagnosticStatus(const Enumerations::DiagnosticStatus& status) override;
    void SetCableStatus(const int& status) override;
    void SetComment(const QString& comment) override;
    void SetCity(const QString& city) override;
    void SetQrCode(const QByteArray& code) override;
    void SetType(const Enumerations::CableType& type) override;
    void SetImportance(int importance) override;
    QString ratingMeasureID() override;
    void SetRatingMeasureID(const QString& id) override;

    // From here on the accessors are not part of ICable, so code that holds an interface pointer
    // has to cast to Cable first.
    const QUuid& OwnerId() const;
    void SetOwnerId(const QUuid& id);
    const QUuid& StationAId() const;
    void SetStationAId(const QUuid& id);
    const QUuid& StationBId() const;
    void SetStationBId(const QUuid& id);
    const QUuid& TerminationAId() const;
    void SetTerminationAId(const QUuid& id);
    const QUuid& TerminationBId() const;
    void SetTerminationBId(const QUuid& id);
    const QUuid& SwitchgearAId() const;
    void SetSwitchgearAId(const QUuid& id);
    const QUuid& SwitchgearBId() const;
    void SetSwitchgearBId(const QUuid& id);
    const QUuid& RouteId() const;
    void SetRouteId(const QUuid& id);

private:
    // The const pointer can't be reseated and a unique_ptr can't be copied, so a cable can be
    // neither copied nor moved and keeps one private struct for its whole life.
    const std::unique_ptr<CablePrivate> d;
};

} // namespace Cables::Entities
