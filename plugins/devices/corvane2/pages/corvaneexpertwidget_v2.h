#pragma once

#include "pages/corvanebasewidget_v2.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QPair>
#include <QSharedPointer>

#include <memory>

class QAbstractButton;
class QComboBox;
class QDoubleSpinBox;
class QSlider;
class QVBoxLayout;
class StateLedWidget_v2;

namespace Ui {
class CorvaneExpertWidget_v2;
}

// The expert page: every acquisition parameter of the device set by hand, one control bound to
// one parameter. A control writes only when the user acts on it and shows a value only when a
// store reports its status: a confirmed or refused value is shown, a waiting write marks the
// control ("changingParam"). The parameter stack is usable only in expert mode (2010).
class CorvaneExpertWidget_v2 : public CorvaneBaseWidget_v2
{
    Q_OBJECT
public:
    CorvaneExpertWidget_v2(QSharedPointer<ParameterHandler> userParameters,
                           QSharedPointer<ParameterHandler> deviceParameters,
                           QWidget* parent = nullptr);
    ~CorvaneExpertWidget_v2() override;

    // Channel keys of the lamps and the timing columns, with their names.
    static const QList<QPair<int, const char*>>& channels();

signals:
    void resetToDefault();

protected:
    void showEvent(QShowEvent* event) override;

public slots:
    void onDeviceConnected() override;
    void onDeviceDisconnected(int status) override;
    void onSetTriggerSources(const QList<QPair<int, QString>>& triggerSources);
    void onUserParameterStatusChanged(int parameterId, int status) override;
    void onDeviceParameterStatusChanged(int parameterId, int status) override;
    // For callers that pass a button id; the page's own button groups do the same.
    void onGrpBandwidthValueChanged(int value);
    void onGrpSystemGatingBandwidthValueChanged(int value);
    void onGrpUserGatingBandwidthValueChanged(int value);
    void onGrpTestVoltageGainValueChanged(int value);

private slots:
    void onComboBox_activated(int index);
    void onSpinBox_editingFinished();
    void onDoubleSpinBox_editingFinished();
    void onChkboxPowerExtGainClicked(bool checked);
    void onChkboxClockSourceClicked(bool checked);
    void onSliderPdGainValueChanged(int);
    void onChkboxMutexGatingClicked(bool checked);
    void onChkboxMutexDualModeClicked(bool checked);
    void onChkboxGainCompensationClicked(bool checked);
    void onChkboxAdc0InvertClicked(bool checked);
    void onChkboxAdc1InvertClicked(bool checked);
    void onChkboxAdc2InvertClicked(bool checked);
    void onChkboxAdc3InvertClicked(bool checked);
    void onSliderSystemGatingGainValueChanged(int);
    void onSliderUserGatingGainValueChanged(int);
    void onCheckBoxExpertModeToggled(bool checked);
    void onGroupGatingSystemClicked(bool checked);
    void onGroupGatingUserClicked(bool checked);
    void onSpinboxAdc0Lowpass0UpperEditingFinished();
    void onSpinboxAdc0Lowpass1UpperEditingFinished();
    void onSpinboxAdc0Highpass0LowerEditingFinished();
    void onSpinboxAdc0Highpass1LowerEditingFinished();
    void onSpinboxAdc0BandpassLowerEditingFinished();
    void onSpinboxAdc0BandpassUpperEditingFinished();
    void onSpinboxAdc1Lowpass0UpperEditingFinished();
    void onSpinboxAdc1Lowpass1UpperEditingFinished();
    void onSpinboxAdc1Highpass0LowerEditingFinished();
    void onSpinboxAdc1Highpass1LowerEditingFinished();
    void onSpinboxAdc1BandpassLowerEditingFinished();
    void onSpinboxAdc1BandpassUpperEditingFinished();
    void onSpinboxAdc2Lowpass0UpperEditingFinished();
    void onSpinboxAdc2Lowpass1UpperEditingFinished();
    void onSpinboxAdc2Highpass0LowerEditingFinished();
    void onSpinboxAdc2Highpass1LowerEditingFinished();
    void onSpinboxAdc2BandpassLowerEditingFinished();
    void onSpinboxAdc2BandpassUpperEditingFinished();
    void onCheckDigitalGating0Clicked(bool checked);
    void onCheckDigitalGating1Clicked(bool checked);

private:
    // A filter spin box: the list parameter it edits and the entry (0 lower, 1 upper).
    struct FilterBox
    {
        QDoubleSpinBox* box;
        int parameterId;
        int entry;
    };
    // A gain slider with its levels list, its value and the label showing the value.
    struct GainSlider
    {
        QSlider* slider;
        int levelsId;
        int valueId;
        QWidget* label;
    };

    void connectControls();
    void createChannelStateLamps();
    QVBoxLayout* createTimingColumn(int periodsId, int acquisitionId, int chunkId,
                                    int pretriggerId, int timeoutId);
    void addTimingSeries(QComboBox* combo, quint64 low, quint64 high);
    void addTimingValue(QComboBox* combo, const QVariant& value);
    static void setupFilterSpinBox(QDoubleSpinBox* box, double minimum, double maximum);
    void fillMuxerChannels();

    void applyParameterStatus(int parameterId, int status);
    void showParameterStatus(int parameterId, int status);
    bool applyOwnRule(int parameterId, const QVariant& value);
    void showChannelState(const QVariant& value);
    void showDeviceInfo();
    void showLowHigh(QAbstractButton* low, QAbstractButton* high, const QVariant& value);
    void showPdBandwidth(const QVariant& value);
    void selectTriggerSource(QComboBox* combo, const QVariant& value);
    void setSliderLevels(const GainSlider& gain);
    void selectSliderLevel(const GainSlider& gain);
    void writeSliderLevel(const GainSlider& gain);
    void writeTestVoltageGain(int index);
    void writeFilter(int box);
    void showFilter(int parameterId, const QVariant& value);

    // Statuses reported while the page is hidden, in the order they first came, each with the
    // last one reported: shown when the page shows.
    QList<int> m_pendingIds;
    QHash<int, int> m_pendingStatus;
    std::unique_ptr<Ui::CorvaneExpertWidget_v2> m_ui;
    QMap<int, QComboBox*> m_comboParameters;
    QMap<int, QDoubleSpinBox*> m_spinParameters;
    QMap<int, QDoubleSpinBox*> m_doubleSpinParameters;
    QMap<int, StateLedWidget_v2*> m_channelStateLamps;
    QMultiMap<int, int> m_timingDependents;
    QList<FilterBox> m_filterBoxes;
    QList<GainSlider> m_gainSliders;
};
