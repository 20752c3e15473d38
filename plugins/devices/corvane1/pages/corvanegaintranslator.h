#pragma once

#include <QHash>
#include <QMetaType>
#include <QObject>

class ParameterHandler;

// The bandwidth the gain controls show: high (remote gain stage 4 to 7), low (0 to 3), or no
// choice (external power off).
enum PdBandwidthStates : qint32
{
    PdBandwidthHigh = 0,
    PdBandwidthLow = 1,
    PdBandwidthDisabled = 2,
};
Q_DECLARE_METATYPE(PdBandwidthStates)

// Maps the device's three PD gain parameters (local stage 1048, remote stage 1053 with the
// bandwidth in its upper half, remote power 1058) to the one gain slider, the bandwidth buttons
// and the external-power box of the control page, and the page's actions back to the three
// parameters. The store is the only source: the translator emits a new state only when all
// three are confirmed. GUI thread only.
class CorvaneGainTranslator : public QObject
{
    Q_OBJECT
public:
    CorvaneGainTranslator(ParameterHandler* store, QObject* parent = nullptr);

    // Recomputes and emits the state, as a report of one of the three parameters does.
    void refresh();
    // The page's gain slider stopped at a position.
    void setSliderValue(int position);
    // A bandwidth button was clicked: 0 "High", any other id "Low".
    void setBandwidth(int buttonId);
    // The external-power box was clicked.
    void setExternalPower(bool on);
    // False, changing nothing, while one of 1048, 1053 or 1058 is unknown or not confirmed.
    bool updateState();

signals:
    void sliderData(qint32 minimum, qint32 maximum, qint32 value, double gain);
    void gainExternalPower(bool value);
    void gainBandwidth(PdBandwidthStates bandwidth);

public slots:
    void onParameterStatusChanged(int parameterId, int status);

private:
    void emitState();

    ParameterHandler* m_store;
    bool m_externalPower = false;
    int m_sliderPosition = 0;
    int m_sliderCount = 1;
    float m_gain = 0.0f;
    PdBandwidthStates m_bandwidth = PdBandwidthHigh;
    QHash<int, float> m_remoteStageByPosition;
    QHash<int, float> m_localStageByPosition;
    QHash<int, float> m_gainByPosition;
    QHash<int, float> m_gainByPositionExternal;
};
