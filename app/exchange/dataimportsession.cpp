#include "exchange/dataimportsession.h"

#include <QFileInfo>

DataImportSession::DataImportSession(QObject* parent)
    : QObject(parent)
{}

void DataImportSession::setDataPath(const QString& path)
{
    m_dataPath = path;
}

void DataImportSession::setSourcePath(const QString& path)
{
    if (path == m_sourcePath)
        return;
    m_sourcePath = path;
    // Emitted one after the other rather than chained by a connection, so that every listener
    // hears of the new path before it re-validates the configuration.
    emit sourcePathChanged();
    emit configurationChanged();
}

QString DataImportSession::sourceDirectory() const
{
    if (m_sourcePath.isEmpty())
        return QString();
    const QFileInfo info(m_sourcePath);
    return info.exists() ? info.absolutePath() : QString();
}

void DataImportSession::addKnownCable(const QString&, const QString&, const QString&, const QUuid&)
{}

void DataImportSession::addKnownStation(const QString&, const QString&, const QUuid&) {}

void DataImportSession::addKnownSegmentDescription(const QString&, double, const QUuid&,
                                                   const QUuid&)
{}

void DataImportSession::setKnownSegmentDescriptionNames(const QStringList&) {}
