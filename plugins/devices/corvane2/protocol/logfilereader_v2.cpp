#include "protocol/logfilereader_v2.h"

#include "protocol/zeppdcommand.h"

#include <QFile>

#include <qxtlogger.h>

LogFileReader_v2::LogFileReader_v2(QObject* parent)
    : AbstractJobHandler_v2(parent)
{}

QList<quint16> LogFileReader_v2::commands() const
{
    return {zepCommandNumber(ZepPdCommand::ReadLogFile)};
}

void LogFileReader_v2::setFileName(const QString& fileName)
{
    m_fileName = fileName;
    m_received.clear();
}

void LogFileReader_v2::onZepPacket(quint16 command, quint16, quint16, const QByteArray& cmdData)
{
    if (command != zepCommandNumber(ZepPdCommand::ReadLogFile))
        return;
    if (!cmdData.isEmpty()) {
        m_received.append(cmdData);
        return;
    }
    qxtLog->debug("[KEL.LFR]:", "read log byte count", m_received.size());
    QFile file(m_fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(m_received);
        file.close();
    }
}
