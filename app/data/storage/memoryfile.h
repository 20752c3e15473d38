#pragma once

#include <QIODevice>
#include <QString>

class QFile;

// A whole file mapped into memory, read and written by copying from and into the mapping.
// Writers construct it with the size the file must have after the write; opening for writing
// sizes the file to it and reserves the space on disk before mapping, so that a full disk is a
// failed open or write and never a fault on a mapped page.
class MemoryFile : public QIODevice
{
    Q_OBJECT
public:
    MemoryFile(const QString& fileName, qint64 size, QObject* parent = nullptr);
    ~MemoryFile() override;

    bool isSequential() const override;
    bool open(OpenMode mode) override;
    void close() override;
    qint64 pos() const override;
    qint64 size() const override;
    bool seek(qint64 position) override;
    bool atEnd() const override;
    bool reset() override;
    bool canReadLine() const override;

    bool resize(qint64 newSize);
    int resizeCount() const { return m_resizeCount; }

protected:
    qint64 readData(char* data, qint64 maxLength) override;
    qint64 writeData(const char* data, qint64 length) override;

private:
    // Sets the file's size and, when it grows, reserves the new range on disk.
    bool resizeFile(qint64 newSize);
    bool map(qint64 size);
    void unmap();

    QFile* m_file = nullptr;
    uchar* m_mapping = nullptr;
    qint64 m_mappingLength = 0;
    qint64 m_position = 0;
    qint64 m_mappedSize = 0;
    int m_resizeCount = 0;
};
