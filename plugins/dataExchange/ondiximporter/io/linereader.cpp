#include "io/linereader.h"

#include <QIODevice>

#include <cstring>

namespace OndixImporter {
namespace Io {

namespace {

constexpr int BlockSize = 256 * 1024;

} // namespace

LineReader::LineReader(QIODevice* device)
    : m_device(device)
{}

bool LineReader::fill()
{
    if (m_deviceAtEnd)
        return false;
    // What is unread moves to the front; a line longer than a block makes the buffer grow.
    if (m_position > 0) {
        m_buffer.remove(0, m_position);
        m_position = 0;
    }
    const int kept = m_buffer.size();
    m_buffer.resize(kept + BlockSize);
    const qint64 got = m_device->read(m_buffer.data() + kept, BlockSize);
    if (got <= 0) {
        m_buffer.resize(kept);
        m_deviceAtEnd = true;
        m_error = got < 0;
        return false;
    }
    m_buffer.resize(kept + int(got));
    return true;
}

bool LineReader::atEnd()
{
    while (m_position >= m_buffer.size()) {
        if (!fill())
            return m_position >= m_buffer.size();
    }
    return false;
}

bool LineReader::nextLine(const char*& line, int& length)
{
    int searchFrom = m_position;
    for (;;) {
        const char* begin = m_buffer.constData() + m_position;
        const char* from = m_buffer.constData() + searchFrom;
        const void* found = std::memchr(from, '\n', size_t(m_buffer.size() - searchFrom));
        if (found) {
            const char* end = static_cast<const char*>(found);
            line = begin;
            length = int(end - begin);
            if (length > 0 && begin[length - 1] == '\r')
                --length;
            m_position = int(end - m_buffer.constData()) + 1;
            return true;
        }
        const int scanned = m_buffer.size() - m_position;
        if (!fill()) {
            if (m_position >= m_buffer.size())
                return false;
            line = m_buffer.constData() + m_position;
            length = m_buffer.size() - m_position;
            m_position = m_buffer.size();
            return true;
        }
        // After fill the unread part starts at 0; what was already searched is not searched again.
        searchFrom = scanned;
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

} // namespace Io
} // namespace OndixImporter
