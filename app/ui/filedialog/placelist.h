#pragma once

#include <QFileInfo>
#include <QFileInfoList>
#include <QString>
#include <QStringList>

#include <functional>

class AbstractFileInfoWorker;

// The places the file dialog offers at the top of its tree, and the facts about the disk of the
// current folder. The dialog reaches the file system for these only through FileDialogSeams, so
// that other places, answers and disks can stand in for the real ones.

// Facts about the volume that holds a folder, as the disk warnings need them.
struct DiskFacts
{
    bool writable = true;
    bool ready = true;
    qint64 bytesAvailable = 0;
};

struct FileDialogSeams
{
    // Absolute paths in tree order; an empty text is a blank row.
    std::function<QStringList()> placeList;
    // The worker that checks one place on its checker's thread; it must have no parent.
    std::function<AbstractFileInfoWorker*(const QString& path)> createWorker;
    std::function<DiskFacts(const QString& folder)> diskFacts;

    // The real system: the sticks (or, on Windows, home, links and drives), a FileInfoWorker
    // and the folder's storage volume.
    static FileDialogSeams system();
};

// The USB sticks' mount points "/media/usbdisk0" to "/media/usbdisk4"; whether one is there
// and readable is asked on its checker's thread.
QStringList usbStickPlaces();

// The home folder, the targets of the links in its "Links" folder sorted by name, an empty entry
// for the blank row, then every drive root in the given order.
QStringList windowsPlaces(const QString& homePath, const QFileInfoList& drives);

// The text a place shows in the tree: "USB N" for a stick, the share's last name or the volume
// label followed by the drive for a root, else the folder's base name or its path.
QString placeDisplayName(const QString& absolutePath, bool isRoot, const QString& deviceName,
                         const QString& volumeLabel);

// The folder the home button goes to from a folder elsewhere than on Windows: the root of the
// stick the folder lies on, or the folder itself.
QString usbStickRoot(const QString& absolutePath);
