/*
 * Collects a log download in memory, checks that each record follows the last, and writes a file
 * of fixed size. startLog comes first, as it sets the file name and empties the buffer.
 */
#include "dampexlogstorage.h"

#include "dampexcodes.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QSaveFile>

DampexLogStorage::DampexLogStorage(QObject* parent)
    : QObject(parent)
{}

void DampexLogStorage::startLog(const QString& directory)
{
    m_filePath = directory + QDir::separator() + QStringLiteral("log_") +
                 QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".bin");
    m_buffer.clear();
}

bool DampexLogStorage::logData(const NVD_CTRL_TO_PC_ASYNCDATA& record, double& progress)
{
    // The first two bytes are a big-endian index in units of 8 bytes, so a record of 24 bytes
    // moves it by 3: with 48 bytes held, the next must carry 6.
    const int word = int(record.data[0]) << 8 | record.data[1];
    if (word * 8 != m_buffer.size() || m_buffer.size() >= LogSize) {
        qDebug().noquote() << "[Dampex]"
                           << "log record" << word << word * 8 << m_buffer.size();
        return false;
    }
    // LogSize is no multiple of 24: after 2730 records 65520 bytes are held, and the last record
    // adds just 16.
    m_buffer.append(reinterpret_cast<const char*>(record.data + 2),
                    qMin(RecordBytes, LogSize - m_buffer.size()));
    progress = double(word * 8 + RecordBytes) / LogSize;
    return true;
}

bool DampexLogStorage::writeLog()
{
    // Replaced whole or not at all: a download broken off leaves the last complete file.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray content = m_buffer;
    content.resize(LogSize);
    if (m_buffer.size() < LogSize)
        std::fill(content.begin() + m_buffer.size(), content.end(), '\0');
    if (file.write(content) != content.size())
        return false;
    return file.commit();
}
