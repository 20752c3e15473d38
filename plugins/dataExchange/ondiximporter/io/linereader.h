#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace OndixImporter {
namespace Io {

// Splits what a device holds into lines the way a text stream does: a line ends at "\n", a
// "\r" right before it is dropped, and the last line needs no line end. Lines stay bytes: every
// marker, field name and number of the data files is ASCII, and the rare line that a caller
// shows or matches as text is decoded by that caller.
//
// A line is bounded: no header, table or sample line of these files comes near a few kilobytes,
// so a longer one (a file without line ends, a damaged or foreign file) ends the reading as an
// error instead of growing the buffer with the file. The buffer never holds more than one block
// and one line.
class LineReader
{
public:
    static constexpr int DefaultMaxLineLength = 8192;

    explicit LineReader(QIODevice* device, int maxLineLength = DefaultMaxLineLength);

    // No character is left (also after an error).
    bool atEnd();
    // The next line into line; false at the end or on an error. The bytes stay valid until the
    // next call.
    bool nextLine(const char*& line, int& length);
    bool nextLine(QByteArray& line);
    // Drops the next line; false at the end or on an error.
    bool skipLine();

    // Reading stopped early: a line was too long or the device failed.
    bool hasError() const { return m_tooLong || m_readFailed; }
    bool lineTooLong() const { return m_tooLong; }
    // The number of the line read last, from 1; after an error, that of the line it hit.
    qint64 lineNumber() const { return m_lineNumber; }
    int maxLineLength() const { return m_maxLineLength; }
    // Why reading stopped, naming the file and the line ("... line 3 is longer than 8192
    // bytes"); empty without an error.
    QString errorText(const QString& path) const;

private:
    bool fill();
    bool fail(bool tooLong);

    QIODevice* m_device;
    int m_maxLineLength;
    QByteArray m_buffer;
    qint64 m_position = 0;
    qint64 m_lineNumber = 0;
    bool m_deviceAtEnd = false;
    bool m_tooLong = false;
    bool m_readFailed = false;
};

} // namespace Io
} // namespace OndixImporter
