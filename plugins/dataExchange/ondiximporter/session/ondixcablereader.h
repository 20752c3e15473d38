#pragma once

#include "exchange/cablereaderinterface.h"

#include <QObject>
#include <QPointer>

namespace OndixImporter {

class OndixSession;

// Offers the one cable that an oscillating-wave folder describes, under a new id each time.
class OndixCableReader : public QObject, public CableReaderInterface
{
    Q_OBJECT
public:
    // The parent is the session read from; without one the reader reads nothing.
    explicit OndixCableReader(QObject* parent);

    // The start mask's parse result; false without a session.
    bool load() override;
    QList<QUuid> takeCables() override;
    bool hasCable(const QUuid& id) override;
    // The cable whatever the id; null while none was read.
    QSharedPointer<CableNode> takeCable(const QUuid& id) override;

private:
    QPointer<OndixSession> m_session;
};

} // namespace OndixImporter
