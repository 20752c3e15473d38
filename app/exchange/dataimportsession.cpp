#include "exchange/dataimportsession.h"

DataImportSession::DataImportSession(QObject* parent)
    : QObject(parent)
{}

void DataImportSession::setDataPath(const QString& path)
{
    m_dataPath = path;
}
