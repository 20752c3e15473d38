#pragma once

#include <QObject>
#include <QString>

// The import session a data-exchange plugin creates; it learns the program's data folder right
// after creation.
class DataImportSession : public QObject
{
    Q_OBJECT
public:
    explicit DataImportSession(QObject* parent = nullptr);

    const QString& dataPath() const { return m_dataPath; }
    void setDataPath(const QString& path);

private:
    QString m_dataPath;
};
