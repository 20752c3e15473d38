/*
 * Shows measurement settings and the measurement state, and turns operator input into parameter
 * writes. Input slots pass their value to setParameterValue; status reports for user and device
 * parameters both end in applyParameterStatus, which reads the value back and updates the matching
 * widget. The two directions must stay apart, so display code uses signals or blockers that don't
 * write the value again. Charge selection runs through a map from parameter id to combo box, which
 * serves both directions.
 */
#include "pages/corvanecontrolwidget_v2.h"

#include "common/pagecontrols.h"
#include "common/parameterhandler.h"
#include "ui_corvanecontrolwidget_v2.h"

#include <QDoubleSpinBox>
#include <QListView>
#include <QLocale>
#include <QSignalBlocker>
#include <qxtlogger.h>

#include <algorithm>
#include <cmath>

// Stands outside any namespace because Q_INIT_RESOURCE can't be used inside one.
static void initCorvane2PageResources()
{
    Q_INIT_RESOURCE(corvane2);
}

namespace {

constexpr int MeasurementState = 1010;
constexpr int Trigger1Source = 1048;
constexpr int GainTvLevels = 1077;
constexpr int GainTvValue = 1078;
constexpr int GainPdBandwidth = 1084;
constexpr int SystemGatingBandwidth = 1093;
constexpr int UserGatingBandwidth = 1096;
constexpr int Charge = 2000;
constexpr int MeasurementMode = 2002;
constexpr int TriggerLevelByCharge = 2007;
constexpr int RelativeTriggerLevel = 2008;
constexpr int ExpertMode = 2010;
// The trigger source "Charge 0 with gating": only then does localisation trigger on a level.
constexpr int ChargeWithGatingSource = 13;

// The tolerance is relative, so it also works for charges: near 1e-8 the two values may differ by
// about 1e-20. Two zeros compare equal.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

} // namespace

CorvaneControlWidget_v2::CorvaneControlWidget_v2(QSharedPointer<ParameterHandler> userParameters,
                                                 QSharedPointer<ParameterHandler> deviceParameters,
                                                 QWidget* parent)
    : CorvaneBaseWidget_v2(std::move(userParameters), std::move(deviceParameters), parent)
    , m_ui(new Ui::CorvaneControlWidget_v2)
{
    // Runs before setupUi so that resource paths used there can already be resolved.
    initCorvane2PageResources();
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("CorvaneControlWidget_v2"));
    // The ids double as the parameter values written on a click, 0 for low and 1 for high, so they
    // can't be renumbered freely.
    m_ui->groupBandwidth->setId(m_ui->radioLowBandwidth, 0);
    m_ui->groupBandwidth->setId(m_ui->radioHighBandwidth, 1);
    connect(m_ui->groupBandwidth, &QButtonGroup::idClicked, this,
            &CorvaneControlWidget_v2::onGrpBandwidthValueChanged);

    // selectCharge appends a charge it doesn't find, which is how the presets get into the list.
    for (double charge : {1e-10, 1e-9, 1e-8, 1e-7})
        selectCharge(m_ui->comboQRange, charge);
    m_comboParameters.insert(Charge, m_ui->comboQRange);
    for (QComboBox* combo : qAsConst(m_comboParameters)) {
        // activated fires on the operator's choice but not on setCurrentIndex, so selectCharge can
        // change the entry without causing a write.
        connect(combo, QOverload<int>::of(&QComboBox::activated), this,
                &CorvaneControlWidget_v2::onComboBox_activated);
        // A list view takes the style sheet's look for the pop-up.
        combo->setView(new QListView(combo));
    }

    // Maps a state to a bar position, not one to one: states 5 and 6 both fill the bar, and 7
    // drops back to 4. The range below must cover the largest position.
    m_stateBarPositions = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 5}, {6, 5}, {7, 4}};
    m_ui->progressState->setRange(0, 5);
    refreshParameterViews();
}

CorvaneControlWidget_v2::~CorvaneControlWidget_v2() = default;

void CorvaneControlWidget_v2::onDeviceConnected()
{
    m_ui->stackedWidget->setCurrentWidget(m_ui->pageConnected);
}

void CorvaneControlWidget_v2::onDeviceDisconnected(int)
{
    m_ui->stackedWidget->setCurrentWidget(m_ui->pageNotConnected);
}

void CorvaneControlWidget_v2::onSetMeasurementStates(const QHash<int, QString>& states)
{
    m_measurementStates = states;
    // Status 0 takes the normal display path, so the current state is shown again with the new
    // texts.
    applyParameterStatus(MeasurementState, 0);
}

void CorvaneControlWidget_v2::onStarted() {}

void CorvaneControlWidget_v2::onReady(bool) {}

void CorvaneControlWidget_v2::onStopped(int) {}

void CorvaneControlWidget_v2::onUserParameterStatusChanged(int parameterId, int status)
{
    applyParameterStatus(parameterId, status);
}

void CorvaneControlWidget_v2::onDeviceParameterStatusChanged(int parameterId, int status)
{
    applyParameterStatus(parameterId, status);
}

// Status 1 only marks a combo box as changing while its parameter is pending. Status 0 and -1 both
// show the value the parameter now holds, so after -1 the widget doesn't keep a choice that
// differs from it. Other codes are ignored.
void CorvaneControlWidget_v2::applyParameterStatus(int parameterId, int status)
{
    if (status == 1) {
        QComboBox* combo = m_comboParameters.value(parameterId);
        if (combo && isParameterPending(parameterId))
            setChangingParam(combo, true);
        return;
    }
    if (status != 0 && status != -1)
        return;

    const QVariant value = parameterValue(parameterId);
    switch (parameterId) {
    case MeasurementState:
        showMeasurementState(value.toInt());
        return;
    case Trigger1Source:
        m_ui->widgetTriggerLevel->setVisible(value.toInt() == ChargeWithGatingSource);
        return;
    case GainPdBandwidth: {
        const QSignalBlocker blocker(m_ui->groupBandwidth);
        const float bandwidth = value.toFloat();
        // 0 checks low and 1 checks high; exactly 0.5 leaves the choice as it was. From 1.5
        // upwards, for example 2, high is checked and both buttons are disabled.
        if (bandwidth > 0.5f)
            m_ui->radioHighBandwidth->setChecked(true);
        else if (bandwidth < 0.5f)
            m_ui->radioLowBandwidth->setChecked(true);
        m_ui->radioLowBandwidth->setEnabled(bandwidth < 1.5f);
        m_ui->radioHighBandwidth->setEnabled(bandwidth < 1.5f);
        return;
    }
    case MeasurementMode:
        m_ui->widgetBandwidth->setVisible(value.toInt() == 1);
        m_ui->widgetQRange->setVisible(value.toInt() != 1);
        return;
    case TriggerLevelByCharge:
        showTriggerLevel();
        return;
    case RelativeTriggerLevel: {
        // Shown, not written back: the slider writes only when the operator moves it.
        const QSignalBlocker blocker(m_ui->sliderChargeTriggerRelative);
        m_ui->sliderChargeTriggerRelative->setValue(value.toInt());
        return;
    }
    case ExpertMode:
        m_ui->widgetParameters->setEnabled(!value.toBool());
        return;
    default:
        break;
    }
    if (QComboBox* combo = m_comboParameters.value(parameterId)) {
        // A combo box takes the value first and then loses its changing mark, for status 0 and -1
        // alike.
        selectCharge(combo, value);
        setChangingParam(combo, false);
    }
}

// Selects the entry for a charge, adding one at the end if there is none: 5e-9 would follow the
// presets unsorted and stay in the list. A value that is no number leaves the combo box untouched.
void CorvaneControlWidget_v2::selectCharge(QComboBox* combo, const QVariant& value)
{
    bool ok = false;
    const double charge = value.toDouble(&ok);
    if (!value.isValid() || !ok) {
        qxtLog->debug("[KEL.UI]:", "unable to set charge value", value);
        return;
    }
    const int index = findDoubleData(combo, charge);
    if (index >= 0) {
        combo->setCurrentIndex(index);
        return;
    }
    combo->addItem(chargeText(charge), charge);
    combo->setCurrentIndex(combo->count() - 1);
}

// A state without a text reads "undefined", and one without a position sets the bar to 0.
void CorvaneControlWidget_v2::showMeasurementState(int state)
{
    const auto text = m_measurementStates.constFind(state);
    m_ui->progressState->setFormat(text != m_measurementStates.constEnd() ? *text
                                                                          : tr("undefined"));
    m_ui->progressState->setValue(m_stateBarPositions.value(state, 0));
}

void CorvaneControlWidget_v2::showTriggerLevel()
{
    bool ok = false;
    const double charge = parameterValue(Charge).toDouble(&ok);
    if (!ok)
        return;
    double level = parameterValue(TriggerLevelByCharge).toDouble();
    QString text = tr("Localisation level %1nC");
    if (charge <= 1e-9) {
        text = tr("Localisation level %1pC");
        level *= 1000.0;
    }
    // Only the 1e-8 charge gets a decimal, so a level of 2.5 shows as 2.5nC there but is rounded
    // to a whole number at 1e-7.
    const int decimals = fuzzyEqual(charge, 1e-8) ? 1 : 0;
    m_ui->lblChargeTriggerRelative->setText(text.arg(QLocale().toString(level, 'f', decimals)));
}

// The sending combo box is looked up backwards in the map to find its parameter. The number
// written is the entry's data, not its text, so rounding in the text has no effect.
void CorvaneControlWidget_v2::onComboBox_activated(int)
{
    auto* combo = qobject_cast<QComboBox*>(sender());
    const int parameterId = m_comboParameters.key(combo, 0);
    if (combo)
        setParameterValue(parameterId, combo->currentData().toDouble());
}

void CorvaneControlWidget_v2::onDoubleSpinBox_editingFinished()
{
    auto* spinBox = qobject_cast<QDoubleSpinBox*>(sender());
    if (spinBox)
        setParameterValue(m_spinParameters.key(spinBox, 0), spinBox->value());
}

// setupUi connects this slot by its name, which must keep matching the slider's object name. It
// runs on each value change, except while applyParameterStatus blocks the slider's signals.
void CorvaneControlWidget_v2::on_sliderChargeTriggerRelative_valueChanged(int value)
{
    setParameterValue(RelativeTriggerLevel, value);
}

void CorvaneControlWidget_v2::onGrpBandwidthValueChanged(int value)
{
    setParameterValue(GainPdBandwidth, float(value));
}

void CorvaneControlWidget_v2::onGrpSystemGatingBandwidthValueChanged(int value)
{
    setParameterValue(SystemGatingBandwidth, float(value));
}

void CorvaneControlWidget_v2::onGrpUserGatingBandwidthValueChanged(int value)
{
    setParameterValue(UserGatingBandwidth, float(value));
}

// The button id is an index into the list of levels, read at the time of the call: id 1 writes the
// second level. Nothing is written unless the list holds exactly two levels.
void CorvaneControlWidget_v2::onGrpTestVoltageGainValueChanged(int value)
{
    const QVariantList levels = parameterValue(GainTvLevels).toList();
    if (levels.size() == 2 && (value == 0 || value == 1))
        setParameterValue(GainTvValue, levels.at(value));
}
