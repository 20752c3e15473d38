#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QFileInfo;

namespace Helpers {

// Lets a copy that runs on a worker thread be stopped between two pieces of a file, and tells
// it about every piece written. A stopped copy fails like one that could not be written.
struct CopyControl
{
    std::atomic<bool> stop{false};
    // Called on the copying thread with the size of each piece written.
    std::function<void(qint64)> written;

    bool stopped() const { return stop.load(std::memory_order_relaxed); }
};

// Copies the source folder into the target parent, as a folder of the source's own name, file by
// file and never over anything: a file that is there already is left alone, and one that turns
// up meanwhile counts as copied when its content is the same. Hidden files are copied, hidden
// folders, symbolic links and special files are not. Returns the files copied by this call; the
// flag, when given, is only ever set to false, when something did not arrive. The links and
// special files left out are added to `skipped`, when given, by their path below the source.
QStringList copyFolder(const QString& source, const QString& targetParent, bool* ok = nullptr,
                       QStringList* skipped = nullptr, CopyControl* control = nullptr);

// The bytes copyFolder would copy of the folder: its regular files and those of its folders that
// are not hidden, never through a link. Stops early, with what it counted, when the copy stops.
qint64 folderBytes(const QString& folder, const CopyControl* control = nullptr);

// Copies a file to a name that is not taken, never over a file that is there; false when it did
// not arrive. Read and written in pieces, so that a large file is never held whole.
bool copyFile(const QString& source, const QString& target, CopyControl* control = nullptr);

// Copies one file to a target that was not there a moment ago; true when this call copied it.
// A target that turned up meanwhile counts when it holds the same (when a flag is given); the
// flag is set to false when the file did not arrive.
bool placeFile(const QString& source, const QString& target, bool* ok,
               CopyControl* control = nullptr);

// Whether an entry of a folder is one the copies take: a regular file or a folder, never a link
// or a special file. What is left out is logged with its path.
bool isCopyableEntry(const QFileInfo& entry);

} // namespace Helpers
