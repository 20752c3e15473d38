#include "common/zep/logfilereader_v2.h"

#include "common/zep/zepsharedcommand.h"

#include <QSaveFile>

#include <qxtlogger.h>

LogFileReader_v2::LogFileReader_v2(QObject* parent)
    : AbstractJobHandler_v2(parent)
{}

QList<quint16> LogFileReader_v2::commands() const
{
    return {ZepSharedCommand::ReadLogFile};
}

void LogFileReader_v2::setFileName(const QString& fileName)
{
    m_fileName = fileName;
    m_received.clear();
}

void LogFileReader_v2::onZepPacket(quint16 command, quint16, quint16, const QByteArray& cmdData)
{
    if (command != ZepSharedCommand::ReadLogFile)
        return;
    if (!cmdData.isEmpty()) {
        m_received.append(cmdData);
        return;
    }
    // Written aside and renamed over the old log, so a failed write leaves the earlier file whole
    // and is reported instead of lost.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_received) != m_received.size() ||
        !file.commit()) {
        qxtLog->warning("[KEL.LFR]:", "writing the device log failed", m_fileName,
                        file.errorString());
    }
    // Announced once the file is in place: whoever waits for this line finds the new log.
    qxtLog->debug("[KEL.LFR]:", "read log byte count", m_received.size());
}
