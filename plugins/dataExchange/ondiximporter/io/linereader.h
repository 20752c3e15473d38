#pragma once

#include <QByteArray>

class QIODevice;

namespace OndixImporter {
namespace Io {

// Splits what a device holds into lines the way a text stream does: a line ends at "\n", a
// "\r" right before it is dropped, and the last line needs no line end. Lines stay bytes: every
// marker, field name and number of the data files is ASCII, and the rare line that a caller
// shows or matches as text is decoded by that caller.
class LineReader
{
public:
    explicit LineReader(QIODevice* device);

    // No character is left.
    bool atEnd();
    // The next line into line; false at the end. The bytes stay valid until the next call.
    bool nextLine(const char*& line, int& length);
    bool nextLine(QByteArray& line);
    // Drops the next line; false at the end.
    bool skipLine();
    // A read of the device failed (the lines so far are what was read).
    bool hasError() const { return m_error; }

private:
    bool fill();

    QIODevice* m_device;
    QByteArray m_buffer;
    int m_position = 0;
    bool m_deviceAtEnd = false;
    bool m_error = false;
};

} // namespace Io
} // namespace OndixImporter
