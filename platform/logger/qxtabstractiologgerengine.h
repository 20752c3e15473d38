#pragma once

#include "qxtloggerengine.h"

class QIODevice;

// An engine that writes to a device it may or may not own.
class CORVANE_LOGGER_EXPORT QxtAbstractIOLoggerEngine : public QxtLoggerEngine
{
public:
    explicit QxtAbstractIOLoggerEngine(QIODevice* device = nullptr);
    ~QxtAbstractIOLoggerEngine() override;

    void setDevice(QIODevice* device);
    QIODevice* device() const;

private:
    QIODevice* ioDevice;
};
