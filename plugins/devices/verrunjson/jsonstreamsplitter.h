#pragma once

#include <QByteArray>
#include <QList>

// Cuts the JSON texts (objects or arrays) out of the byte stream of one connection, however the
// network splits or joins them. Bytes are handed in as they arrive; every complete text comes
// back once, in order, and the unfinished rest is kept for the next call. The scan state is kept
// between calls, so every byte is looked at once whatever the size of the pieces.
class JsonStreamSplitter
{
public:
    // A text still unfinished after this many bytes is dropped.
    static constexpr int maximumDocumentSize = 1024 * 1024;

    QList<QByteArray> feed(const QByteArray& bytes);
    // Forgets a half-received text, for a new connection.
    void reset();

    bool hasPartialDocument() const { return m_start >= 0; }

private:
    void dropStray(int from, int to);
    void dropOverlong();

    QByteArray m_buffer;
    // Next byte to scan; start of the open text or -1 between texts.
    int m_position = 0;
    int m_start = -1;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escaped = false;
};
