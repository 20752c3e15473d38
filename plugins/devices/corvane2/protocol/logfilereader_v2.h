#pragma once

#include "protocol/abstractjobhandler_v2.h"

#include <QString>

// Receives the device's internal log and saves it. For now it only keeps the target name and
// claims the answers of the log request.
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
};
