#pragma once

#include <QHash>
#include <QVariant>

// The measurement environment as a device sees it before a start: the kind of measurement, the
// shot limit, chunk and recording lengths per raw channel and the measurement's parameter
// values. The caller builds it for one setEnvironment call; a device must not keep it.
class AbstractQueryObject
{
public:
    virtual ~AbstractQueryObject() = default;

    // True when a parameter exists for every pair of parameter semantic and device phase.
    virtual bool hasParameters(const QHash<int, int>& semanticToDevicePhase) const = 0;
    virtual QVariant parameterValue(int semantic, int devicePhase, int channelId) const = 0;
    // Seconds per chunk of the raw channel of that semantic.
    virtual double channelChunkLength(int channelSemantic) const = 0;
    virtual double channelRecordingLength(int channelSemantic) const = 0;
    // 0 an ordinary measurement, 1 a calibration, 2 a sensitivity check.
    virtual int measurementMode() const = 0;
    virtual int maxShots() const = 0;

    // The name the device plugins use for parameterValue.
    QVariant value(int semantic, int devicePhase, int channelId) const
    {
        return parameterValue(semantic, devicePhase, channelId);
    }
};
