#pragma once

#include "common/zep/abstractjobhandler_v2.h"

#include <QByteArray>
#include <QString>

// Receives the device's internal log in pieces and saves it to a file once an empty piece ends
// it. Lives in the protocol thread.
class LogFileReader_v2 : public AbstractJobHandler_v2
{
    Q_OBJECT
public:
    explicit LogFileReader_v2(QObject* parent = nullptr);

    QList<quint16> commands() const override;
    void setFileName(const QString& fileName);
    QString fileName() const { return m_fileName; }

public slots:
    void onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                     const QByteArray& cmdData) override;

private:
    QString m_fileName;
    QByteArray m_received;
};
