#pragma once

#include <QObject>
#include <QString>

// The export session a data-exchange plugin creates; it learns the program's data folder right
// after creation.
class DataExportSession : public QObject
{
    Q_OBJECT
public:
    explicit DataExportSession(QObject* parent = nullptr);

    const QString& dataPath() const { return m_dataPath; }
    void setDataPath(const QString& path);

private:
    QString m_dataPath;
};
