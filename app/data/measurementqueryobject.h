#pragma once

#include "data/abstractqueryobject.h"

#include <QHash>

#include <QSharedPointer>

class Data;
class DataContainer;
class ManagedDevice;
class Parameter;

// The environment one managed device receives before a start. It answers from the running
// measurement and the processing settings; it lives for one setEnvironment call.
class MeasurementQueryObject : public AbstractQueryObject
{
public:
    MeasurementQueryObject(DataContainer* measurement, int measurementMode, int maxShots,
                           ManagedDevice* device);

    // 1 for a calibration (container semantics 2 and 3), 2 for a sensitivity check (10), else 0.
    static int measurementModeOf(int containerSemantic);
    // Registers the raw voltage, charge and PD channels with the chunk lengths and recording
    // factors that the settings give for the object's mode.
    void registerRawChannels();

    // A negative length or factor is stored as 0.
    void registerChannel(int channelSemantic, double chunkLength, int recordingFactor);

    bool hasParameters(const QHash<int, int>& semanticToDevicePhase) const override;
    QVariant parameterValue(int semantic, int devicePhase, int channelId) const override;
    double channelChunkLength(int channelSemantic) const override;
    // DBL_MAX for a recording without limit (factor 0).
    double channelRecordingLength(int channelSemantic) const override;
    int measurementMode() const override { return m_measurementMode; }
    int maxShots() const override { return m_maxShots; }

private:
    // The measurement's own parameter first, then the device's; the store is handed out so that
    // it outlives the look-up.
    QSharedPointer<Parameter> findParameter(int semantic, int devicePhase, int channelId,
                                            QSharedPointer<Data>* store) const;

    DataContainer* m_measurement;
    int m_measurementMode;
    int m_maxShots;
    ManagedDevice* m_device;
    QHash<int, double> m_chunkLengths;
    QHash<int, int> m_recordingFactors;
};
