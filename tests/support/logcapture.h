#pragma once

// Collects, while it lives, every line of the Qt message log and every entry of the LibQxt
// logger (its parts joined by blanks), from any thread. Only one capture lives at a time.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const;
    // The lines that contain the text.
    QStringList matching(const QString& part) const;
    int count(const QString& part) const { return matching(part).size(); }
    bool contains(const QString& part) const { return count(part) > 0; }
    void clear();

private:
    QtMessageHandler m_previous = nullptr;
};
