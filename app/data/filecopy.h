#pragma once

#include <QFileDevice>
#include <QString>

// Whether two paths name one file: by their canonical paths when both exist (links and "..")
// and otherwise by their absolute paths.
bool isSameFilePath(const QString& a, const QString& b);

// Copies the source's bytes to the target through a temporary file in the target's folder, so
// the target is either the old file or the complete copy. Permissions other than 0 are given
// to the copy. On failure the reason is put in error (when given) and false returned.
bool copyFileReplacing(const QString& source, const QString& target,
                       QFileDevice::Permissions permissions = {}, QString* error = nullptr);
