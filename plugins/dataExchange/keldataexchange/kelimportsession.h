#pragma once

#include "jsonserializer.h"

#include "exchange/dataimportsession.h"

#include <QPointer>
#include <QSharedPointer>

class DataExchangeNode;
class KelConfigurationWidget;

// An import of the program's own format: the exchange file's reader with its tables and the tree
// the cable and task readers read the chosen "data.keld" into.
class KelImportSession : public DataImportSession
{
    Q_OBJECT
public:
    explicit KelImportSession(QObject* parent = nullptr);
    ~KelImportSession() override;

    // Read without error.
    bool isValid() override;
    void reset() override;
    // Replaces the widget of an earlier call.
    void createConfigurationWidget(QLayout* layout) override;
    // Drops the tree; the readers then read nothing more.
    void release() override;

    void addKnownCable(const QString& number, const QString& location, const QString& owner,
                       const QUuid& cableUuid) override;
    void addKnownStation(const QString& name, const QString& description,
                         const QUuid& stationUuid) override;
    void addKnownSegmentDescription(const QString& name, double velocity,
                                    const QUuid& isolationUuid,
                                    const QUuid& descriptionUuid) override;
    void setKnownSegmentDescriptionNames(const QStringList& names) override;

    // Null after release.
    QSharedPointer<DataExchangeNode> exchangeNode() const { return m_exchangeNode; }
    JsonSerializer& serializer() { return m_serializer; }
    // The document's version is one no reader knows.
    bool isOutdated() const;

    // Called by the readers before they read: when the source is another document than the one
    // the tree holds, the tree starts afresh and the serializer forgets what it read, so two
    // documents never mix. Counts up with every fresh start.
    void prepareRead();
    int readGeneration() const { return m_readGeneration; }

signals:
    void cancelRequested();

private:
    JsonSerializer m_serializer;
    QSharedPointer<DataExchangeNode> m_exchangeNode;
    QPointer<KelConfigurationWidget> m_configurationWidget;
    // The source the tree was read from.
    QString m_readPath;
    int m_readGeneration = 0;
};
