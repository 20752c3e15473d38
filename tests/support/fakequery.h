#pragma once

#include "data/abstractqueryobject.h"

#include <QHash>
#include <QVariant>

// A measurement environment with fixed answers: values by parameter semantic, and the
// calibration factor (semantic 4) on the charge channel of phase 0 only.
class FakeQuery : public AbstractQueryObject
{
public:
    int mode = 0;
    int shots = 10;
    QHash<int, QVariant> values;
    QVariant calibration;

    bool hasParameters(const QHash<int, int>&) const override { return true; }
    QVariant parameterValue(int semantic, int, int channelId) const override
    {
        if (semantic == 4)
            return channelId == 1018 ? calibration : QVariant();
        return values.value(semantic);
    }
    double channelChunkLength(int) const override { return 0.0; }
    double channelRecordingLength(int) const override { return 0.0; }
    int measurementMode() const override { return mode; }
    int maxShots() const override { return shots; }
};
