#pragma once

#include "exchange/dataexchangesession.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

// The import session a data-exchange plugin creates; it learns the program's data folder and
// what the program already holds right after creation. The signals keep their order: program and
// plugins use their indexes.
class DataImportSession : public QObject, public DataExchangeSession
{
    Q_OBJECT
    Q_INTERFACES(DataExchangeSession)
public:
    explicit DataImportSession(QObject* parent = nullptr);

    const QString& dataPath() const { return m_dataPath; }
    void setDataPath(const QString& path);

    // The chosen source (for the program's own format, the exchange file).
    const QString& sourcePath() const { return m_sourcePath; }
    // A new path reports sourcePathChanged and then configurationChanged; the current one
    // reports nothing.
    void setSourcePath(const QString& path);
    // The folder of an existing source file; empty without one.
    QString sourceDirectory() const;

    // A plugin's own widgets keep their settings in the program's configuration through these:
    // the program answers a request with configurationValueChanged and stores a change.
    void emitRequestConfigurationValue(const QString& name, const QString& key);
    void emitChangeConfigurationValue(const QString& name, const QString& key,
                                      const QVariant& value);

    // What the program holds, so that a plugin can recognise it while reading; the plugin
    // keeps what it needs, the base keeps nothing.
    virtual void addKnownCable(const QString& number, const QString& location, const QString& owner,
                               const QUuid& cableUuid);
    virtual void addKnownStation(const QString& name, const QString& description,
                                 const QUuid& stationUuid);
    virtual void addKnownSegmentDescription(const QString& name, double velocity,
                                            const QUuid& isolationUuid,
                                            const QUuid& descriptionUuid);
    virtual void setKnownSegmentDescriptionNames(const QStringList& names);

signals:
    void configurationChanged();
    void cableDataRequested(const QUuid& queryCableId);
    void cableDataAvailable(const QUuid& queryCableId);
    void cableDataRequestFailed(const QUuid& queryCableId);
    void measurementDataRequestAccepted(int queryMeasurementId, int requestType);
    void measurementDataRequestFailed(int queryMeasurementId, int requestType);
    void measurementDataRequestFinished(int queryMeasurementId, int requestType);
    void channelDataAvailable(int measurementId, int channelId, int token);
    void requestConfigurationValue(const QString& name, const QString& key);
    void changeConfigurationValue(const QString& name, const QString& key, const QVariant& value);
    void configurationValueChanged(const QString& name, const QString& key, const QVariant& value);
    void sourcePathChanged();
    // The signals below came last, so that those before them keep their indexes.
    // A measurement's files are still on their way: the bytes of them copied so far, of the
    // bytes to copy (0 when not known).
    void measurementDataProgress(int queryMeasurementId, qint64 bytesCopied, qint64 bytesTotal);
    // The end of a report file's copy that the task reader began (copyReports).
    void reportCopyFinished(const QUuid& reportId);
    void reportCopyFailed(const QUuid& reportId);

private:
    QString m_dataPath;
    QString m_sourcePath;
};
