#pragma once

#include "exchange/dataexchangesession.h"

#include <QObject>
#include <QString>

// The export session a data-exchange plugin creates; it learns the program's data folder right
// after creation. The signals keep their order: program and plugins use their indexes.
class DataExportSession : public QObject, public DataExchangeSession
{
    Q_OBJECT
    Q_INTERFACES(DataExchangeSession)
public:
    explicit DataExportSession(QObject* parent = nullptr);

    const QString& dataPath() const { return m_dataPath; }
    void setDataPath(const QString& path);

    // Bytes the export needs on its target; the export wizard sets it from the chosen tasks.
    qint64 requiredSpace() const { return m_requiredSpace; }
    void setExportSize(qint64 bytes);

signals:
    void configurationChanged();
    void exportFinished(bool succeeded);
    void exportCanceled();
    void exportProgressRangeChanged(int minimum, int maximum);
    void exportProgressChanged(int value);
    void exportError(const QString& text);

private:
    QString m_dataPath;
    qint64 m_requiredSpace = 0;
};
