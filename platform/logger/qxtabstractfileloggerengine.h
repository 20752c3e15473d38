#pragma once

#include "qxtabstractiologgerengine.h"

#include <QIODevice>
#include <QString>

// An engine writing to a file it opens itself. writeFormatted maps the level to its name and
// hands the entry to writeToFile, which derived engines implement.
class CORVANE_LOGGER_EXPORT QxtAbstractFileLoggerEngine : public QxtAbstractIOLoggerEngine
{
public:
    explicit QxtAbstractFileLoggerEngine(const QString& fileName,
                                         QIODevice::OpenMode mode = QIODevice::WriteOnly |
                                                                    QIODevice::Append);
    ~QxtAbstractFileLoggerEngine() override;

    void initLoggerEngine() override;
    void killLoggerEngine() override;
    bool isInitialized() const override;
    void writeFormatted(QxtLogger::LogLevel level, const QVariantList& messages) override;

    // Reopens the engine on the new file when it was open.
    void setLogFileName(const QString& fileName);
    QString logFileName() const;

protected:
    virtual void writeToFile(const QString& level, const QVariantList& messages) = 0;

private:
    QString fileName;
    QIODevice::OpenMode openMode;
};
