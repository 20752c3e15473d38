/*
 * Keeps the name of a cable termination behind ITermination and converts it to and from JSON.
 */
#pragma once

#include "cables/cables_global.h"
#include "cables/interfaces/iserializeable.h"
#include "cables/interfaces/itermination.h"

#include <ferraentity/entity.h>

#include <QJsonObject>

#include <memory>

namespace Cables::Entities {

struct TerminationPrivate;

// The cable termination at one end of a cable.
class CABLES_EXPORT Termination : public Ferra::Entities::Entity,
                                  public Interfaces::ITermination,
                                  public Interfaces::ISerializeable,
                                  public std::enable_shared_from_this<Termination>
{
public:
    Termination();
    ~Termination() override;

    static std::shared_ptr<Termination> fromJson(QJsonObject json);
    QJsonObject toJson() override;

    // Rating keys for cable ends are TermA- or TermB- followed by this id, so values already
    // stored stay under the old key if a termination is replaced by one with another id.
    const QUuid& Id() const override;

    const QString& Name() const override;
    void SetName(const QString& name) override;

private:
    const std::unique_ptr<TerminationPrivate> d;
};

} // namespace Cables::Entities
