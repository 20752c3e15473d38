#pragma once

#include <QString>

// The settings file of most tests lies in their data folder, and the configuration writes that
// file on a thread of its own. Whatever empties, removes or lists the folder lets the write in
// progress end first: else the write's temporary file keeps the folder from going, shows in a
// listing, or the file comes back right after the folder was emptied.
namespace DataFolder {

// Waits until every settings change so far is in the file; nothing when no process-wide
// configuration has been made yet.
void settleSettings();

// Settles the settings, then removes the folder with all in it; true when it is gone.
bool remove(const QString& path);

// As remove(), then makes the folder again, empty; true when it is there and empty.
bool empty(const QString& path);

} // namespace DataFolder
