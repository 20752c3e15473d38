/*
 * Supplies the dialog's places, their labels and the facts about the disk behind a folder.
 * system() binds the place list, the worker factory and the disk query to the running platform.
 * The stick pattern is shared by the list, the labels and usbStickRoot(), so all three agree on
 * what a stick path looks like.
 */
#include "ui/filedialog/placelist.h"

#include "ui/filedialog/fileinfochecker.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

namespace {
const QString stickPattern = QStringLiteral("/media/usbdisk%1");
constexpr int stickCount = 5;
} // namespace

// Gives /media/usbdisk0 to /media/usbdisk4 whether or not a stick is present; nothing is checked
// here.
QStringList usbStickPlaces()
{
    QStringList places;
    for (int i = 0; i < stickCount; ++i)
        places.append(stickPattern.arg(i));
    return places;
}

QStringList windowsPlaces(const QString& homePath, const QFileInfoList& drives)
{
    QStringList places{QFileInfo(homePath).absoluteFilePath()};
    const QDir links(homePath + QStringLiteral("/Links"));
    const QFileInfoList entries = links.entryInfoList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || entry.isShortcut())
            places.append(QFile::symLinkTarget(entry.absoluteFilePath()));
    }
    // An empty entry divides home and link targets from the drives and is added even when there
    // are no drives, so users of the list must expect an empty path.
    places.append(QString());
    for (const QFileInfo& drive : drives)
        places.append(drive.absoluteFilePath());
    return places;
}

QString placeDisplayName(const QString& absolutePath, bool isRoot, const QString& deviceName,
                         const QString& volumeLabel)
{
    // An empty argument leaves the bare prefix, so /media/usbdisk2 is labelled "USB 2".
    const QString stickPrefix = stickPattern.arg(QString());
    QString name;
    QString detail;
    if (absolutePath.startsWith(stickPrefix)) {
        name = QString(absolutePath).replace(stickPrefix, QStringLiteral("USB "));
    } else if (isRoot && !deviceName.startsWith(QLatin1String("\\\\?\\Volume")) &&
               deviceName.startsWith(QLatin1String("\\\\"))) {
        // A network share: \\server\share mounted as Z:/ becomes "share (Z:)". Volume names
        // beginning with \\?\Volume also start with two backslashes, hence their exclusion in the
        // condition.
        const QStringList parts = deviceName.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        name = parts.isEmpty() ? deviceName : parts.last();
        detail = QString(absolutePath).remove(QLatin1Char('/'));
    } else if (isRoot && !volumeLabel.isEmpty()) {
        name = volumeLabel;
        detail = QString(absolutePath).remove(QLatin1Char('/'));
    } else {
        // The base name ends at the first dot; where it is empty, as for "/", the whole path
        // serves as the label.
        name = QFileInfo(absolutePath).baseName();
        if (name.isEmpty())
            name = absolutePath;
    }
    if (!detail.isEmpty())
        name += QStringLiteral(" (") + detail + QLatin1Char(')');
    return name;
}

QString usbStickRoot(const QString& absolutePath)
{
    QString target = absolutePath;
    for (int i = 0; i < stickCount; ++i) {
        const QString prefix = stickPattern.arg(i);
        // A folder such as /media/usbdisk1/a/b is cut to /media/usbdisk1; a path matching no stick
        // is returned unchanged.
        if (target.startsWith(prefix, Qt::CaseSensitive)) {
            target = prefix;
            break;
        }
    }
    return target;
}

FileDialogSeams FileDialogSeams::system()
{
    FileDialogSeams seams;
    seams.placeList = []() {
#ifdef Q_OS_WIN
        return windowsPlaces(QDir::homePath(), QDir::drives());
#else
        return usbStickPlaces();
#endif
    };
    seams.createWorker = [](const QString& path) -> AbstractFileInfoWorker* {
        return new FileInfoWorker(path);
    };
    seams.diskFacts = [](const QString& folder) {
        DiskFacts facts;
        const QStorageInfo storage(folder);
        // Writability is asked of the folder itself, readiness and free space of the volume
        // holding it.
        facts.writable = QFileInfo(folder).isWritable();
        facts.ready = storage.isReady();
        facts.bytesAvailable = storage.bytesAvailable();
        return facts;
    };
    return seams;
}
