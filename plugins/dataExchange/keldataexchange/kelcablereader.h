#pragma once

#include "exchange/cablereaderinterface.h"

#include <QObject>

class KelImportSession;

// Reads the cables of the chosen "data.keld" into its session's tree and hands them out.
class KelCableReader : public QObject, public CableReaderInterface
{
    Q_OBJECT
public:
    explicit KelCableReader(KelImportSession* session);

    // The cable facet of the session's source; false when it could not be read.
    bool load() override;
    QList<QUuid> takeCables() override;
    bool hasCable(const QUuid& id) override;
    QSharedPointer<CableNode> takeCable(const QUuid& id) override;

public slots:
    void onCancelRequested();

private:
    KelImportSession* m_session = nullptr;
};
