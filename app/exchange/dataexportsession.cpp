#include "exchange/dataexportsession.h"

DataExportSession::DataExportSession(QObject* parent)
    : QObject(parent)
{}

void DataExportSession::setDataPath(const QString& path)
{
    m_dataPath = path;
}
