#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

struct NVD_CTRL_TO_PC_ASYNCDATA;

// The controller's log as it arrives, record by record, and the file it is written to.
class DampexLogStorage : public QObject
{
    Q_OBJECT
public:
    static constexpr int LogSize = 65536;
    static constexpr int RecordBytes = 24;

    explicit DampexLogStorage(QObject* parent = nullptr);

    // A new download into the folder: "log_" + milliseconds since 1970 + ".bin".
    void startLog(const QString& directory);
    // Appends a record that continues the buffer; false for one out of order.
    bool logData(const NVD_CTRL_TO_PC_ASYNCDATA& record, double& progress);
    // The whole log, padded with zero bytes, replaces the file; false when it was not written.
    bool writeLog();

    QString filePath() const { return m_filePath; }
    int bufferSize() const { return m_buffer.size(); }

private:
    QString m_filePath;
    QByteArray m_buffer;
};
