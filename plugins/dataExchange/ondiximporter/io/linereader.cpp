#include "io/linereader.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace OndixImporter {
namespace Io {

namespace {

constexpr int BlockSize = 256 * 1024;

} // namespace

LineReader::LineReader(QIODevice* device, int maxLineLength)
    : m_device(device)
    , m_maxLineLength(std::max(1, maxLineLength))
{}

bool LineReader::fill()
{
    if (m_deviceAtEnd)
        return false;
    // What is unread moves to the front; it is never more than one line, so the buffer stays
    // within a block and a line.
    if (m_position > 0) {
        m_buffer.remove(0, int(m_position));
        m_position = 0;
    }
    const int kept = m_buffer.size();
    m_buffer.resize(kept + BlockSize);
    const qint64 got = m_device ? m_device->read(m_buffer.data() + kept, BlockSize) : -1;
    if (got <= 0) {
        m_buffer.resize(kept);
        m_deviceAtEnd = true;
        m_readFailed = got < 0;
        return false;
    }
    m_buffer.resize(kept + int(got));
    return true;
}

bool LineReader::fail(bool tooLong)
{
    m_tooLong = tooLong;
    m_readFailed = !tooLong;
    m_deviceAtEnd = true;
    // Nothing after the error is handed out.
    m_buffer.clear();
    m_position = 0;
    return false;
}

bool LineReader::atEnd()
{
    if (hasError())
        return true;
    while (m_position >= m_buffer.size()) {
        if (!fill())
            return m_position >= m_buffer.size();
    }
    return false;
}

bool LineReader::nextLine(const char*& line, int& length)
{
    if (hasError())
        return false;
    qint64 searchFrom = m_position;
    for (;;) {
        const char* data = m_buffer.constData();
        const qint64 size = m_buffer.size();
        const void* found = std::memchr(data + searchFrom, '\n', size_t(size - searchFrom));
        if (found) {
            const char* end = static_cast<const char*>(found);
            qint64 bytes = end - (data + m_position);
            if (bytes > 0 && data[m_position + bytes - 1] == '\r')
                --bytes;
            ++m_lineNumber;
            if (bytes > m_maxLineLength)
                return fail(true);
            line = data + m_position;
            length = int(bytes);
            m_position = end - data + 1;
            return true;
        }
        const qint64 unread = size - m_position;
        // No line end within the bound (a "\r" before it may still be dropped): whatever follows,
        // the line is too long, and the rest of it is not read.
        if (unread > qint64(m_maxLineLength) + 1) {
            ++m_lineNumber;
            return fail(true);
        }
        if (!fill()) {
            if (m_readFailed) {
                ++m_lineNumber;
                return fail(false);
            }
            if (m_position >= m_buffer.size())
                return false;
            ++m_lineNumber;
            const qint64 bytes = m_buffer.size() - m_position;
            if (bytes > m_maxLineLength)
                return fail(true);
            line = m_buffer.constData() + m_position;
            length = int(bytes);
            m_position = m_buffer.size();
            return true;
        }
        // After fill the unread part starts at 0; what was already searched is not searched again.
        searchFrom = unread;
    }
}

bool LineReader::nextLine(QByteArray& line)
{
    const char* begin = nullptr;
    int length = 0;
    if (!nextLine(begin, length))
        return false;
    line = QByteArray(begin, length);
    return true;
}

bool LineReader::skipLine()
{
    const char* begin = nullptr;
    int length = 0;
    return nextLine(begin, length);
}

QString LineReader::errorText(const QString& path) const
{
    if (m_tooLong)
        return QStringLiteral("%1: line %2 is longer than %3 bytes")
            .arg(path)
            .arg(m_lineNumber)
            .arg(m_maxLineLength);
    if (m_readFailed)
        return QStringLiteral("%1: reading failed in line %2: %3")
            .arg(path)
            .arg(m_lineNumber)
            .arg(m_device ? m_device->errorString() : QStringLiteral("no device"));
    return QString();
}

} // namespace Io
} // namespace OndixImporter
