#pragma once

#include <QMutex>
#include <QRegExp>
#include <QStringList>
#include <QVariantList>
#include <QVector>

// The part filter shared by the file and the debugger-output engines. In whitelist mode only
// string parts matching one of the patterns pass, in blacklist mode only those matching none;
// parts that are not strings never pass while the filter is on.
class BaseLoggerFilterEngine
{
public:
    BaseLoggerFilterEngine();
    virtual ~BaseLoggerFilterEngine();

    void setFilterEnabled(bool enabled);
    bool isFilterEnabled() const;

    // Patterns are case-sensitive regular expressions in the toolkit's classic syntax.
    void setFilters(const QStringList& patterns, bool whitelist);
    QStringList filterPatterns() const;
    bool isWhitelist() const;

    QVariantList filter(const QVariantList& parts) const;

private:
    bool passes(const QString& text) const;

    // Guards the settings and the compiled patterns: QRegExp keeps match state in the object.
    mutable QMutex mutex;
    bool filterEnabled = true;
    bool whitelist = true;
    QStringList filters;
    // Compiled once per pattern when the patterns are set, not for every part of every entry.
    mutable QVector<QRegExp> compiledFilters;
};
