/*
 * Keeps the folder and byte count it is given, unchecked and without a signal.
 */
#include "exchange/dataexportsession.h"

DataExportSession::DataExportSession(QObject* parent)
    : QObject(parent)
{}

void DataExportSession::setDataPath(const QString& path)
{
    m_dataPath = path;
}

void DataExportSession::setExportSize(qint64 bytes)
{
    m_requiredSpace = bytes;
}
