#pragma once

#include "data/channelkey.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

class DataContainer;
class DataContainerObserver;
class ParameterView;
class PlotCursor;

// The quantities of the calibration screen: calibration mode, cable length and velocity, the
// calibrator's nominal charge and the actual charge read off the trace. Nominal and actual charge
// are remembered and written into every calibration measurement that follows.
class CalibrationViewModel : public QObject
{
    Q_OBJECT
public:
    explicit CalibrationViewModel(QObject* parent = nullptr);
    ~CalibrationViewModel() override;

    void setMeasurement(DataContainer* container);
    PlotCursor* actualChargeCursor() const { return m_actualChargeCursor; }
    double nominalCharge() const { return m_nominalCharge; }
    // Of the current measurement: metres and full velocity in m/s.
    double cableLength() const { return m_cableLength; }
    double cableVelocity() const { return m_cableVelocity; }
    // The length and velocity of the current measurement go to the next measurement set, in
    // place of the cable's: after a save the set-up goes on from the calibrated values.
    void carryOverToNext();

signals:
    void calibrationModeChanged(int dataContainerSemantic);
    void cableLengthChanged(double length);
    void cableVelocityChanged(double velocity);
    void actualChargeChanged(double actualCharge);
    void nominalChargeChanged(double nominalCharge);

public slots:
    void setCableLength(double newLength);
    void setCableVelocity(double newVelocity);
    void setActualCharge(double newValue);
    void setNominalCharge(double newValue);
    void onParameterAdded(ParameterKey parameterKey);
    void onParameterRemoving(ParameterKey parameterKey);
    void onActualChargeCursorPositionChanged(double newPosition);
    void onCableLengthViewChanged();
    void onCableVelocityViewChanged();

private:
    // Writes the value into every parameter of the semantic and origins of the container; false
    // when there is none.
    bool writeParameters(int origins, int semantic, double value);
    void reportLength(double length);
    void reportVelocity(double velocity);
    QSharedPointer<ParameterView> acquireView(const ParameterKey& parameterKey,
                                              void (CalibrationViewModel::*onChanged)());

    DataContainerObserver* m_observer;
    PlotCursor* m_actualChargeCursor;
    QSharedPointer<ParameterView> m_lengthView;
    QSharedPointer<ParameterView> m_velocityView;
    double m_nominalCharge;
    // The current measurement's, as last reported.
    double m_cableLength = 0.0;
    double m_cableVelocity = 0.0;
    bool m_carryPending = false;
    double m_carriedLength = 0.0;
    double m_carriedVelocity = 0.0;
    QPointer<DataContainer> m_carryTarget;
    double m_actualCharge = 0.0;
    QMetaObject::Connection m_modeConnection;
};
