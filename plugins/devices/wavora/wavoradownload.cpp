// The history files of the source: days with files, file listings and the chunked download
// into the adapter's private folder.
#include "wavoraadapter.h"

#include "zephvdevice.h"

#include "qxtlogger.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using Device = ZepHvDevice;

QString logTag()
{
    return QStringLiteral("[WavoraAdapter]");
}

bool isPlainComponent(const QString& part)
{
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..");
}

// True when the path is inside the folder (never the folder itself); both canonical.
bool isInside(const QString& path, const QString& folder)
{
    // The added slash makes the match end at a folder boundary: with the folder "/tmp/a",
    // "/tmp/a/x" is inside but "/tmp/ab" is not. An empty path, which Qt returns as the canonical
    // path of something that doesn't exist, counts as outside.
    return !path.isEmpty() && !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

// Builds the path from text the source supplies, so every part is checked before it is joined. The
// folder "2024\05" with the name "x.dat" gives "2024/05/x.dat"; "../x", "C:\x" and "/x" as folders
// give an empty text.
QString WavoraAdapter::downloadPath(const ZepFileEntry& entry)
{
    // Checked on the raw bytes, before they are turned into text.
    if (entry.nameBytes.contains('\0') || entry.folderBytes.contains('\0'))
        return QString();
    const QString name = entry.name();
    if (!isPlainComponent(name) || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')))
        return QString();
    QString folder = entry.folder();
    // Backslashes become slashes first, so that the checks and the split below see one kind of
    // separator on every platform.
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (folder.startsWith(QLatin1Char('/')) || drive.match(folder).hasMatch() ||
        QDir::isAbsolutePath(folder))
        return QString();
    if (folder.isEmpty())
        return name;
    // Empty parts are kept by the split, so a doubled or trailing slash, as in "a//b" or "a/",
    // also refuses the entry.
    const QStringList parts = folder.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (!isPlainComponent(part))
            return QString();
    }
    return parts.join(QLatin1Char('/')) + QLatin1Char('/') + name;
}

QString WavoraAdapter::downloadFolder() const
{
    return m_downloadDir ? m_downloadDir->path() : QString();
}

bool WavoraAdapter::ensureDownloadFolder()
{
    if (m_downloadDir)
        return true;
    // The base folder must exist before the temporary one can be created in it, hence the mkpath;
    // the system's temporary folder is the fallback.
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty() || !QDir().mkpath(base))
        base = QDir::tempPath();
    auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/WavoraFiles-XXXXXX"));
    if (!dir->isValid()) {
        qxtLog->warning(logTag(), QLatin1String(Q_FUNC_INFO),
                        QStringLiteral("cannot create the download folder"), dir->errorString());
        return false;
    }
    // Stored only once valid: after a failure the member stays null, downloadFolder() stays empty
    // and the next file tries again. QTemporaryDir removes its folder when destroyed, so the
    // downloaded files live no longer than this member.
    m_downloadDir = std::move(dir);
    return true;
}

void WavoraAdapter::requestAllFiles()
{
    // An entry with nothing filled in starts the full listing; onFileList continues it with the
    // same command.
    const ZepFileEntry entry;
    emit triggerSendZep(Device::ZEP_WAVORA_GET_FILES, entry.write(), normalPriority);
}

void WavoraAdapter::requestFilesOfDay(const QDateTime& day)
{
    ZepFileEntry entry;
    entry.timestamp = quint32(day.toSecsSinceEpoch());
    entry.dayFlag = true;
    emit triggerSendZep(Device::ZEP_WAVORA_GET_FILES, entry.write(), normalPriority);
}

void WavoraAdapter::requestDatesOfHistory()
{
    emit triggerSendEmptyCommand(Device::ZEP_WAVORA_GET_HISTORY_DATES, normalPriority);
}

// An answer holds at most 64 KiB and an entry at least 21 bytes, so these loops stay short and
// run through without yielding to the thread's other events.
void WavoraAdapter::onHistoryDates(const ZepPacket& packet)
{
    qint64 offset = 0;
    while (offset < packet.data.size()) {
        const ZepFileEntry::ReadResult read = ZepFileEntry::read(packet.data, offset);
        if (!read.complete) {
            qWarning().noquote() << logTag() << Q_FUNC_INFO << "truncated entry at" << offset;
            return;
        }
        emit receivedDate(read.entry.timestamp);
        // Moves on by the bytes the entry took up: two entries of 21 bytes are read at 0 and 21,
        // and the loop ends at 42.
        offset += read.covered;
    }
}

void WavoraAdapter::onFileList(const ZepPacket& packet)
{
    // An empty answer ends the exchange, since each complete, non-empty one asks for more below.
    if (packet.data.isEmpty()) {
        qDebug().noquote() << logTag() << Q_FUNC_INFO << "end of the file list";
        return;
    }
    qint64 offset = 0;
    ZepFileEntry last;
    bool any = false;
    while (offset < packet.data.size()) {
        const ZepFileEntry::ReadResult read = ZepFileEntry::read(packet.data, offset);
        if (!read.complete) {
            // Continuing after a broken entry would only bring it back; the listing ends here.
            qWarning().noquote() << logTag() << Q_FUNC_INFO << "truncated entry at" << offset;
            return;
        }
        // Only an entry with chunk index 0 starts a download; storeReceivedFile then asks for the
        // later chunks one by one.
        if (read.entry.chunkIndex == 0)
            emit triggerSendZep(Device::ZEP_WAVORA_GET_FILE, read.entry.write(), normalPriority);
        last = read.entry;
        any = true;
        offset += read.covered;
    }
    // Sends the last entry back as the point from which the listing goes on.
    if (any)
        emit triggerSendZep(Device::ZEP_WAVORA_GET_FILES, last.write(), normalPriority);
}

// Handles one chunk per answer: chunk 0 creates the file anew, later ones are appended, and each
// stored chunk with data requests its successor. Any early return therefore ends the download of
// this file.
void WavoraAdapter::storeReceivedFile(const ZepPacket& packet)
{
    const ZepFileEntry::ReadResult read = ZepFileEntry::read(packet.data, 0);
    if (!read.complete) {
        qWarning().noquote() << logTag() << Q_FUNC_INFO << "truncated file entry";
        return;
    }
    ZepFileEntry entry = read.entry;
    const QString relative = downloadPath(entry);
    if (relative.isEmpty()) {
        qxtLog->warning(logTag(), QLatin1String(Q_FUNC_INFO),
                        QStringLiteral("file entry refused, its folder or name leads elsewhere:"),
                        QString::fromLatin1(entry.folderBytes.toHex()),
                        QString::fromLatin1(entry.nameBytes.toHex()));
        return;
    }
    if (!ensureDownloadFolder())
        return;
    const QDir root(m_downloadDir->path());
    const QString rootPath = QFileInfo(root.path()).canonicalFilePath();
    const QString target = root.filePath(relative);
    const QString folderPath = QFileInfo(target).path();
    if (entry.chunkIndex == 0 && !QDir().mkpath(folderPath)) {
        qWarning().noquote() << logTag() << Q_FUNC_INFO << "cannot create" << folderPath;
        return;
    }
    // A link placed in the folder never leads a write out of it.
    const QString canonicalFolder = QFileInfo(folderPath).canonicalFilePath();
    // Files without a folder land in the root itself, which isInside doesn't accept, hence the
    // separate comparison. A later chunk whose folder no longer exists has an empty canonical path
    // and is refused here too.
    if (canonicalFolder != rootPath && !isInside(canonicalFolder, rootPath)) {
        qxtLog->warning(logTag(), QLatin1String(Q_FUNC_INFO),
                        QStringLiteral("file entry refused, its folder leads elsewhere:"),
                        relative);
        return;
    }
    const QFileInfo targetInfo(target);
    QFile file(target);
    if (entry.chunkIndex == 0) {
        // exists() follows links and is false for a dangling one, so links are asked about
        // separately. Removing a link deletes the link and not its target, and the open below then
        // creates a regular file.
        if (targetInfo.exists() || targetInfo.isSymLink())
            QFile::remove(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qWarning().noquote() << logTag() << Q_FUNC_INFO << "cannot write" << target;
            return;
        }
    } else {
        if (targetInfo.isSymLink() || !file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            qWarning().noquote() << logTag() << Q_FUNC_INFO << "cannot append to" << target;
            return;
        }
    }
    const qint64 written = file.write(entry.data);
    file.close();
    // A partly written chunk stops here, before the next one could be appended after a gap.
    if (written != entry.data.size()) {
        qWarning().noquote() << logTag() << Q_FUNC_INFO << "short write to" << target;
        return;
    }
    // A chunk without data marks the end of the file: nothing is announced or requested any more.
    if (entry.data.isEmpty())
        return;
    // The request repeats the entry with the next index and no contents: after chunk 3 was stored
    // it asks for chunk 4.
    entry.chunkIndex += 1;
    entry.data.clear();
    // Emitted after each chunk with data, so a file of three such chunks is announced three times,
    // while it is still growing.
    emit receivedFile(QFileInfo(target));
    emit triggerSendZep(Device::ZEP_WAVORA_GET_FILE, entry.write(), normalPriority);
}
