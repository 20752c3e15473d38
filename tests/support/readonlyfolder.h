#pragma once

// Makes a folder refuse new, renamed and removed entries while the object lives: by its
// permissions for an ordinary user, by the immutable attribute for root (whom permissions do
// not stop). ok() is false when neither works on this machine.

#include <QString>

class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& folder);
    ~ReadOnlyFolder();

    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ok() const { return m_ok; }

private:
    QString m_folder;
    bool m_root = false;
    bool m_ok = false;
};
