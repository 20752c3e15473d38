#pragma once

#include "qxtabstractfileloggerengine.h"

// Writes one readable line per entry: "[time] [level] part part ...".
class CORVANE_LOGGER_EXPORT QxtBasicFileLoggerEngine : public QxtAbstractFileLoggerEngine
{
public:
    explicit QxtBasicFileLoggerEngine(const QString& fileName = QString());

    void setDateFormat(const QString& format);
    QString dateFormat() const;

protected:
    void writeToFile(const QString& level, const QVariantList& messages) override;

private:
    QString timeFormat;
};
