/*
 * Claims the log-read command for dispatch and remembers a target file name; an answer only leaves
 * a debug line, and its state, ack code and data are ignored.
 */
#include "protocol/logfilereader_v2.h"

#include "protocol/zeppdcommand.h"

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
}

void LogFileReader_v2::onZepPacket(quint16 command, quint16, quint16, const QByteArray&)
{
    qxtLog->debug("[KEL.LFR]:", Q_FUNC_INFO, "answer not handled", QString::number(command, 16));
}
