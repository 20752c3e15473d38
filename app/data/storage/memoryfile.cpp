/*
 * Serves a file's bytes through a QIODevice whose reads and writes are memcpy calls on one shared
 * mapping. open() sets up the QIODevice state, then the QFile, then the file's size, and maps
 * last. readData() and writeData() work at m_position, which seek() and reset() move. A write past
 * the end goes through resize(), which drops the mapping, grows the file and maps it anew. Without
 * a mapping, atEnd() is true and seek() and reset() fail.
 */
#include "data/storage/memoryfile.h"

#include <QDebug>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>

namespace {
const char Tag[] = "[Common.MemoryFile]:";
}

MemoryFile::MemoryFile(const QString& fileName, qint64 size, QObject* parent)
    : QIODevice(parent)
    , m_file(new QFile(fileName, this))
    , m_mappedSize(size)
{}

MemoryFile::~MemoryFile()
{
    unmap();
    if (m_file)
        m_file->close();
}

bool MemoryFile::isSequential() const
{
    return false;
}

bool MemoryFile::open(OpenMode mode)
{
    if (!m_file)
        return false;
    // A shared writable mapping needs a descriptor that can also read, so WriteOnly is widened to
    // ReadWrite. QFile then does not truncate on opening, and resize() below sets the length.
    if (mode & WriteOnly)
        mode |= ReadWrite;
    if (!QIODevice::open(mode | Unbuffered)) {
        qWarning() << Tag << "Can't open file" << m_file->fileName();
        return false;
    }
    if (!m_file->open(mode)) {
        qWarning() << Tag << "Can't open file" << m_file->fileName();
        QIODevice::close();
        return false;
    }
    // m_mappedSize is passed as its own new size, so resize() does not see growth and only sets
    // the file's length; the mapping follows below.
    if ((mode & ReadWrite) == ReadWrite && !resize(m_mappedSize)) {
        qWarning() << Tag << "Can't resize file to new size" << m_file->fileName() << m_mappedSize;
        close();
        return false;
    }
    if (m_mappedSize < 1)
        return true;
    if (!m_mapping) {
        if (!map(m_mappedSize)) {
            qCritical() << Tag << "Can't map file" << m_file->fileName()
                        << "to memory:" << strerror(errno) << errno;
            close();
            return false;
        }
    }
    return true;
}

void MemoryFile::close()
{
    unmap();
    if (m_file)
        m_file->close();
    m_position = 0;
    QIODevice::close();
}

qint64 MemoryFile::pos() const
{
    return m_position;
}

qint64 MemoryFile::size() const
{
    return m_file ? m_file->size() : 0;
}

bool MemoryFile::seek(qint64 position)
{
    QIODevice::seek(position);
    // The position just behind the last byte is refused: in a file of 100 bytes, 99 is the highest
    // target.
    if (!m_mapping || position < 0 || position >= size())
        return false;
    m_position = position;
    return true;
}

bool MemoryFile::atEnd() const
{
    return !m_mapping || m_position >= size();
}

bool MemoryFile::reset()
{
    if (!m_mapping)
        return false;
    QIODevice::seek(0);
    m_position = 0;
    return true;
}

bool MemoryFile::canReadLine() const
{
    return false;
}

bool MemoryFile::resizeFile(qint64 newSize)
{
    const qint64 oldSize = m_file->size();
    if (!m_file->resize(newSize))
        return false;
    if (newSize <= oldSize)
        return true;
    // A sparse file would let a write through the mapping meet a full disk as SIGBUS. Reserving
    // the blocks now turns that into a failed resize.
    const int result = posix_fallocate(m_file->handle(), oldSize, newSize - oldSize);
    if (result == 0)
        return true;
    qWarning() << Tag << "Can't reserve disk space for" << m_file->fileName() << ":"
               << strerror(result);
    m_file->resize(oldSize);
    return false;
}

// Mapped directly: QFile::map judges the size from a cached stat that a resize leaves stale.
bool MemoryFile::map(qint64 size)
{
    unmap();
    if (size < 1 || !m_file->isOpen())
        return false;
    const int protection = PROT_READ | (m_file->isWritable() ? PROT_WRITE : 0);
    void* mapping = ::mmap(nullptr, size_t(size), protection, MAP_SHARED, m_file->handle(), 0);
    if (mapping == MAP_FAILED)
        return false;
    m_mapping = static_cast<uchar*>(mapping);
    // Kept apart from m_mappedSize, because shrinking changes that one but leaves the mapping at
    // its old length, which munmap needs.
    m_mappingLength = size;
    return true;
}

void MemoryFile::unmap()
{
    if (m_mapping)
        ::munmap(m_mapping, size_t(m_mappingLength));
    m_mapping = nullptr;
    m_mappingLength = 0;
}

bool MemoryFile::resize(qint64 newSize)
{
    if (!m_file)
        return false;
    // A smaller size keeps the mapping, and size() then bounds reads and writes. Growth unmaps
    // first, so when it fails, m_mapping stays null and the write that asked for it returns -1.
    const bool growing = newSize > m_mappedSize;
    if (growing)
        unmap();
    if (!resizeFile(newSize)) {
        qWarning() << Tag << "Can't resize file to new size" << m_file->fileName() << newSize;
        return false;
    }
    if (growing && !map(newSize)) {
        qWarning() << Tag << "Can't map file to memory" << m_file->fileName();
        return false;
    }
    m_mappedSize = newSize;
    ++m_resizeCount;
    return true;
}

qint64 MemoryFile::readData(char* data, qint64 maxLength)
{
    if (atEnd())
        return -1;
    const qint64 available = qMax<qint64>(0, size() - m_position);
    // All or nothing: with 10 bytes left, a request for 12 copies none and returns -1.
    if (available < maxLength) {
        qWarning() << Tag << "Len overflow";
        return -1;
    }
    memcpy(data, m_mapping + m_position, size_t(maxLength));
    m_position += maxLength;
    return maxLength;
}

qint64 MemoryFile::writeData(const char* data, qint64 length)
{
    // With 100 bytes, m_position 90 and length 30, available is 10, so the file grows by 20 to 120
    // and available becomes 30. The second check catches a failed resize().
    qint64 available = qMax<qint64>(0, size() - m_position);
    if (available < length)
        resize(m_mappedSize + (length - available));
    available = qMin(qMax<qint64>(0, size() - m_position), length);
    if (available < length || !m_mapping) {
        qWarning() << Tag << "Len overflow";
        return -1;
    }
    memcpy(m_mapping + m_position, data, size_t(length));
    m_position += length;
    return length;
}
