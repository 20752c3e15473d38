/*
 * Stores a plain device pointer; neither setDevice nor the destructor deletes the device, so
 * ownership lies elsewhere.
 */
#include "qxtabstractiologgerengine.h"

QxtAbstractIOLoggerEngine::QxtAbstractIOLoggerEngine(QIODevice* device)
    : ioDevice(device)
{}

QxtAbstractIOLoggerEngine::~QxtAbstractIOLoggerEngine() = default;

void QxtAbstractIOLoggerEngine::setDevice(QIODevice* device)
{
    ioDevice = device;
}

QIODevice* QxtAbstractIOLoggerEngine::device() const
{
    return ioDevice;
}
