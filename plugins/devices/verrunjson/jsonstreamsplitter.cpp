/*
 * Finds where each JSON text ends by counting brackets outside strings, without parsing anything
 * else. feed() appends the new bytes and scans on from where the last call stopped; the members
 * carry start, depth and string state across calls, and complete texts are copied out of the
 * buffer. Bytes between texts and overlong unfinished texts are logged and skipped.
 */
#include "jsonstreamsplitter.h"

#include <qxtlogger.h>

namespace {

const QString logTag = QStringLiteral("[JsonStreamSplitter]");

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

QList<QByteArray> JsonStreamSplitter::feed(const QByteArray& bytes)
{
    QList<QByteArray> documents;
    m_buffer.append(bytes);
    // The pointer stays valid through the loop because nothing called there changes m_buffer;
    // dropStray() and dropOverlong() only read it.
    const char* data = m_buffer.constData();
    const int size = m_buffer.size();
    int strayFrom = -1;

    while (m_position < size) {
        const char c = data[m_position];
        if (m_start < 0) {
            if (c == '{' || c == '[') {
                if (strayFrom >= 0) {
                    dropStray(strayFrom, m_position);
                    strayFrom = -1;
                }
                m_start = m_position;
                m_depth = 1;
            } else if (!isBlank(c) && strayFrom < 0) {
                strayFrom = m_position;
            }
            ++m_position;
            continue;
        }

        // Brackets inside a string must not count and an escaped quote must not end it: in
        // {"a":"}\""} only the last brace closes the text.
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
        } else if (c == '"') {
            m_inString = true;
        } else if (c == '{' || c == '[') {
            ++m_depth;
        } else if (c == '}' || c == ']') {
            if (--m_depth == 0) {
                // Fed {"a": and then 1}[2], the second call cuts out mid(0, 7) and mid(7, 3).
                documents.append(m_buffer.mid(m_start, m_position + 1 - m_start));
                m_start = -1;
            }
        }
        ++m_position;
        if (m_start >= 0 && m_position - m_start > maximumDocumentSize)
            dropOverlong();
    }
    if (strayFrom >= 0)
        dropStray(strayFrom, m_position);

    // Keep only the open text, so the buffer never holds more than one unfinished document.
    const int keepFrom = m_start >= 0 ? m_start : m_position;
    m_buffer.remove(0, keepFrom);
    // The scan has reached the end, so m_position becomes the length of the kept text and the next
    // call begins at its first new byte.
    m_position -= keepFrom;
    if (m_start >= 0)
        m_start = 0;
    return documents;
}

void JsonStreamSplitter::reset()
{
    m_buffer.clear();
    m_position = 0;
    m_start = -1;
    m_depth = 0;
    m_inString = false;
    m_escaped = false;
}

void JsonStreamSplitter::dropStray(int from, int to)
{
    constexpr int shown = 40;
    const QByteArray dropped = m_buffer.mid(from, to - from);
    qxtLog->warning(logTag, QStringLiteral("dropped %1 bytes outside a JSON document:").arg(dropped.size()),
                    QString::fromUtf8(dropped.left(shown)) +
                        (dropped.size() > shown ? QStringLiteral("...") : QString()));
}

void JsonStreamSplitter::dropOverlong()
{
    qxtLog->warning(logTag,
                    QStringLiteral("dropped an unfinished JSON text longer than %1 bytes starting with:")
                        .arg(maximumDocumentSize),
                    QString::fromUtf8(m_buffer.mid(m_start, 40)));
    m_start = -1;
    m_depth = 0;
    m_inString = false;
    m_escaped = false;
}
