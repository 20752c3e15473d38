#pragma once

// What the PD device wrapper's benchmarks share: a measurement environment that answers every
// question with the defaults, and a wrapper connected to a stream source on loopback.

#include "data/abstractqueryobject.h"
#include "device/corvane_v2.h"
#include "device/corvanewrapper_v2.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace WrapperBench {

class Environment : public AbstractQueryObject
{
public:
    explicit Environment(int mode = 0)
        : m_mode(mode)
    {}
    bool hasParameters(const QHash<int, int>&) const override { return true; }
    QVariant parameterValue(int, int, int) const override { return QVariant(); }
    double channelChunkLength(int) const override { return 0.0; }
    double channelRecordingLength(int) const override { return 0.0; }
    int measurementMode() const override { return m_mode; }
    int maxShots() const override { return 0; }

private:
    int m_mode;
};

// Opens the wrapper on the source at the port in operation mode 0 and waits, at most 20 s, until
// it is connected and its parameters are written; false when it did not connect. An HV source
// type below 0 leaves the device's own.
inline bool connectWrapper(CorvaneWrapper_v2& wrapper, quint16 port, int hvSourceType = -1)
{
    wrapper.initialize();
    wrapper.setParameterValue(1171, QStringLiteral("127.0.0.1:%1").arg(port));
    wrapper.device()->dataStore()->update(2001, 0, 0);
    if (hvSourceType >= 0)
        wrapper.device()->dataStore()->update(1178, hvSourceType, 0);
    wrapper.open();
    QElapsedTimer wait;
    wait.start();
    while (wrapper.openState() != 2 && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    while (!wrapper.device()->deviceStore()->changedParameters().isEmpty() &&
           wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return wrapper.openState() == 2;
}

} // namespace WrapperBench
