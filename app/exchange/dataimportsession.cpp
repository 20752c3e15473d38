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

void DataImportSession::emitRequestConfigurationValue(const QString& name, const QString& key)
{
    // Copies: a receiver may change what the caller's references point to.
    const QString group = name;
    const QString entry = key;
    emit requestConfigurationValue(group, entry);
}

void DataImportSession::emitChangeConfigurationValue(const QString& name, const QString& key,
                                                     const QVariant& value)
{
    const QString group = name;
    const QString entry = key;
    const QVariant stored = value;
    emit changeConfigurationValue(group, entry, stored);
}

void DataImportSession::addKnownCable(const QString&, const QString&, const QString&, const QUuid&)
{}

void DataImportSession::addKnownStation(const QString&, const QString&, const QUuid&) {}

void DataImportSession::addKnownSegmentDescription(const QString&, double, const QUuid&,
                                                   const QUuid&)
{}

void DataImportSession::setKnownSegmentDescriptionNames(const QStringList&) {}
