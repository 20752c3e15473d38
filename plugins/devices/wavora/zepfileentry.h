#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The record every file request and answer of the source carries: name, folder, a time stamp
// (a day in the day requests), the chunk index and a day flag, and the data of one chunk. The
// name and folder are kept as the bytes the source sent, so an entry sent back to continue a
// file or a listing names exactly what the source named.
struct ZepFileEntry
{
    // Length fields and fixed fields: 4 + 4 + 4 + 4 + 1 + 4 bytes.
    static constexpr qint64 fixedSize = 21;

    QByteArray nameBytes;
    QByteArray folderBytes;
    quint32 timestamp = 0;
    quint32 chunkIndex = 0;
    bool dayFlag = false;
    QByteArray data;

    // Names set from text go out as Latin-1.
    void setName(const QString& name) { nameBytes = name.toLatin1(); }
    void setFolder(const QString& folder) { folderBytes = folder.toLatin1(); }
    // The names as local text: the UTF-8 decoding of the bytes.
    QString name() const { return QString::fromUtf8(nameBytes); }
    QString folder() const { return QString::fromUtf8(folderBytes); }

    QByteArray write() const;

    struct ReadResult;
    // The entry at the offset. A truncated entry reads missing numbers as zero and missing byte
    // ranges as empty; `covered` is the length the entry announces (at least fixedSize, counted
    // in 64 bits so that no length can wrap) and `complete` whether the payload holds all of it.
    static ReadResult read(const QByteArray& payload, qint64 offset);
};

struct ZepFileEntry::ReadResult
{
    ZepFileEntry entry;
    qint64 covered = ZepFileEntry::fixedSize;
    bool complete = false;
};
