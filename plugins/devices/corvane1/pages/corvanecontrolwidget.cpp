/*
 * Keeps the measurement controls in step with the device's parameter store. Each status change
 * arrives at onParameterStatusChanged, which either marks the control as changing or has
 * applyReading fetch the stored value and show it; the slots of the controls translate the
 * operator's choice and write it through writeValue. Gain, bandwidth and external power take a
 * detour through gainTranslator, which answers with signals. Parameters that hold a list are read,
 * changed in one entry and written back whole. The lists and the id-to-list table must be filled
 * before the first refresh, and once the store is gone readings and writes come to nothing.
 */
#include "pages/corvanecontrolwidget.h"

#include "common/pagecontrols.h"
#include "common/parameterhandler.h"
#include "ui_corvanecontrolwidget.h"

#include <QEvent>
#include <QListView>
#include <QLocale>
#include <QSignalBlocker>
#include <qxtlogger.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Q_INIT_RESOURCE declares an external function and so cannot be used inside a namespace; hence a
// static function outside the unnamed one.
static void initCorvane1PageResources()
{
    Q_INIT_RESOURCE(corvane1);
}

namespace {

const char Tag[] = "[KEL.UI]:";

constexpr int SoftwareVersion = 1006;
constexpr int HardwareVersion = 1007;
constexpr int FirmwareVersion = 1008;
constexpr int MeasurementMode = 1011;
constexpr int MeasurementDuration = 1012;
constexpr int MeasurementState = 1013;
constexpr int PdSamplePeriod = 1015;
constexpr int PdPreTriggerPeriod = 1016;
constexpr int QTvSamplePeriod = 1018;
constexpr int QTvPreTriggerPeriod = 1019;
constexpr int QTvTimeOut = 1020;
constexpr int Trigger0Values = 1024;
// applyReading tells the two gating groups apart by comparing ids, so the system ids must all stay
// below the user ids.
constexpr int SystemGatingGainMin = 1030;
constexpr int SystemGatingGainMax = 1031;
constexpr int SystemGatingGain = 1033;
constexpr int UserGatingGainMin = 1035;
constexpr int UserGatingGainMax = 1036;
constexpr int UserGatingGain = 1038;
constexpr int TestVoltageGainMin = 1040;
constexpr int TestVoltageGainMax = 1041;
constexpr int TestVoltageGain = 1043;
constexpr int SystemGatingActivation = 1060;
constexpr int SystemGatingValues = 1061;
constexpr int MuxerChannel0 = 1084;
constexpr int MuxerChannel1 = 1085;
constexpr int MuxerDualChannel = 1086;
constexpr int MuxerGating = 1087;
constexpr int ConfigInfoString = 1098;
constexpr int UserCharge = 1100;
constexpr int UserMeasurementMode = 1102;
constexpr int GainCompensation = 1104;
// The first and last of four consecutive ids, one for each ADC; the distance from the first is the
// index of its check box.
constexpr int Adc0Invert = 1106;
constexpr int Adc3Invert = 1109;

// The trigger level travels in steps of 1/8192 of full scale; the reading rule shows raw values
// from -8192 to 8191, so a level of +1.0 is written as 8191.
constexpr int TriggerSteps = 8192;
constexpr int TriggerRawMin = -8192;
constexpr int TriggerRawMax = 8191;

// The system gating level is a 14-bit two's-complement number.
constexpr int GatingLevelMask = 0x3fff;
constexpr int GatingLevelSign = 0x2000;
// Level and hold time, in the order of 1061. An edit starts from these when the store holds no
// list yet.
const QVariantList DefaultGatingValues{2304, 20000};

QString fixedNumber(double value)
{
    return QString::number(value, 'f', 0);
}

} // namespace

CorvaneControlWidget::CorvaneControlWidget(ParameterHandler* parameterHandler, QWidget* parent)
    : CorvaneBaseWidget(parameterHandler, parent)
    , ui(new Ui::CorvaneControlWidget)
    , gainTranslator(new CorvaneGainTranslator(parameterHandler, this))
{
    // Registered before setupUi, so that whatever the form loads from these resources can be
    // found.
    initCorvane1PageResources();
    ui->setupUi(this);

    connect(ui->groupBandwidth, &QButtonGroup::idClicked, this,
            &CorvaneControlWidget::onGrpBandwidthValueChanged);
    connect(ui->groupVoltageGain, &QButtonGroup::idClicked, this,
            &CorvaneControlWidget::onGrpTestVoltageGainValueChanged);
    connect(gainTranslator, &CorvaneGainTranslator::gainBandwidth, this,
            &CorvaneControlWidget::onGainBandwidth);
    connect(gainTranslator, &CorvaneGainTranslator::gainExternalPower, this,
            &CorvaneControlWidget::onGainExternalPower);
    connect(gainTranslator, &CorvaneGainTranslator::sliderData, this,
            &CorvaneControlWidget::onSliderData);
    // idClicked hands these ids to the slots. Without them the group would give its buttons
    // negative ids of its own, which onGrpTestVoltageGainValueChanged would ignore.
    ui->groupBandwidth->setId(ui->radioLowBandwidth, 1);
    ui->groupBandwidth->setId(ui->radioHighBandwidth, 0);
    ui->groupVoltageGain->setId(ui->radioLowVolatageGain, 0);
    ui->groupVoltageGain->setId(ui->radioHighVoltageGain, 1);

    ui->chkboxPowerExtGain->setEnabled(true);

    for (quint64 nanoseconds : {5000000ull, 10000000ull, 20000000ull, 50000000ull, 100000000ull,
                                200000000ull, 500000000ull}) {
        addTimeItem(ui->comboAquPdTime, QVariant::fromValue<quint64>(nanoseconds));
        addTimeItem(ui->comboAquQTime, QVariant::fromValue<quint64>(nanoseconds));
    }
    // Pretrigger times can be negative and are therefore kept as signed numbers, unlike the sample
    // periods above.
    for (qint64 nanoseconds :
         {2000000ll, 1000000ll, 500000ll, 0ll, -500000ll, -1000000ll, -2000000ll}) {
        addTimeItem(ui->comboAquPdPretriggerTime, QVariant::fromValue<qint64>(nanoseconds));
        addTimeItem(ui->comboAquQPretriggerTime, QVariant::fromValue<qint64>(nanoseconds));
    }
    // The largest unsigned number stands for no limit. It gets its own text, because timeText
    // would show it as 18446744074 s.
    ui->comboAquTimeOut->addItem(tr("no timeout"),
                                 QVariant::fromValue<quint64>(std::numeric_limits<quint64>::max()));
    for (quint64 nanoseconds : {50000000ull, 1000000000ull, 10000000000ull})
        addTimeItem(ui->comboAquTimeOut, QVariant::fromValue<quint64>(nanoseconds));

    ui->widgetPeriods->hide();
    // Zero must be the minimum, since a spin box shows its special text only there; it then reads
    // "unlimited".
    ui->spinboxPeriods->setMinimum(0);
    ui->spinboxPeriods->setValue(0);
    ui->spinboxPeriods->setSpecialValueText(tr("unlimited", "unlimited (test cycles)"));
    ui->spinboxPeriods->setValue(1);

    // Each charge is new to the list and so is added by selectCharge. This also selects it, but
    // writes nothing, because the slot listens to activated, which a selection by the program does
    // not emit.
    for (double charge : {1e-10, 1e-9, 1e-8, 1e-7})
        selectCharge(ui->comboQRange, charge);

    // Must be filled before refreshParameters below: showTime finds its list here and drops the
    // reading when there is none.
    comboByParameter = {
        {PdSamplePeriod, ui->comboAquPdTime}, {PdPreTriggerPeriod, ui->comboAquPdPretriggerTime},
        {QTvSamplePeriod, ui->comboAquQTime}, {QTvPreTriggerPeriod, ui->comboAquQPretriggerTime},
        {QTvTimeOut, ui->comboAquTimeOut},    {Trigger0Values, ui->comboTriggerSource},
        {UserCharge, ui->comboQRange}};
    for (QComboBox* combo : qAsConst(comboByParameter))
        combo->setView(new QListView(this));

    // The number attached to each entry is the value stored for 1084 and 1085, so entries may be
    // reordered as long as they keep their numbers.
    for (QComboBox* combo : {ui->comboMutexChannel0, ui->comboMutexChannel1}) {
        combo->addItem(tr("PD raw"), 0);
        combo->addItem(tr("User gating raw"), 1);
        combo->addItem(tr("System gating raw"), 2);
        combo->addItem(tr("Test voltage raw"), 3);
        combo->addItem(tr("PD filtered"), 4);
        combo->addItem(tr("User gating filtered"), 5);
        combo->addItem(tr("System gating filtered"), 6);
        combo->addItem(tr("Test voltage filtered"), 7);
    }

    for (QComboBox* combo : findChildren<QComboBox*>())
        remeasureList(combo);

    // Bar position for each measurement state. The positions do not follow the state numbers:
    // state 7 stands at 4, before states 5 and 6 at 5. The range is taken from the table, here 0
    // to 5, so a changed table needs no second edit.
    progressByState = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 5}, {6, 5}, {7, 4}};
    const auto positions = progressByState.values();
    ui->progressState->setRange(*std::min_element(positions.begin(), positions.end()),
                                *std::max_element(positions.begin(), positions.end()));

    ui->comboParameters->setCurrentIndex(0);
    ui->stackedParameters->setCurrentIndex(0);
    // The two text pages show a few lines at least, however little room the host leaves.
    for (QTextBrowser* text : {ui->textTemperatures, ui->textDeviceInfo})
        text->setMinimumHeight(text->fontMetrics().lineSpacing() * 4 + 2 * text->frameWidth());

    // In a host that scrolls the page itself (the measuring screen's side bar) the expert
    // settings take the height they need instead of a scrolling sliver of their own, again
    // whenever their layout changes (style, font, the page shown).
    ui->expertModeWidget->installEventFilter(this);
    ui->expertModeScrollArea->installEventFilter(this);

    // The store goes with its device; a page that outlives it shows "Not Connected" and stays
    // inert.
    if (parameterHandler)
        connect(parameterHandler, &QObject::destroyed, this, &CorvaneControlWidget::onStoreGone);

    // These come last, when lists, tables and connections exist, so that no reading and no signal
    // of gainTranslator meets an unfinished page.
    refreshParameters();
    gainTranslator->refresh();
}

// Frees only the structure that holds the pointers; the widgets are children of the page and go
// with it afterwards.
CorvaneControlWidget::~CorvaneControlWidget()
{
    delete ui;
}

// The unit is chosen from the size before rounding and the number is then shown whole: 1e-10
// becomes "100 pC" and 1e-9 "1 nC". A value just below a limit can therefore round up to it,
// 9.999e-10 giving "1000 pC".
QString CorvaneControlWidget::chargeText(double coulomb)
{
    const double magnitude = std::abs(coulomb);
    if (magnitude < 1e-9)
        return fixedNumber(coulomb * 1e12) + QLatin1Char(' ') + tr("pC");
    if (magnitude < 1e-6)
        return fixedNumber(coulomb * 1e9) + QLatin1Char(' ') + tr("nC");
    if (magnitude < 1e-3)
        return fixedNumber(coulomb * 1e6) + QLatin1Char(' ') + tr("µC");
    if (magnitude < 1.0)
        return fixedNumber(coulomb * 1e3) + QLatin1Char(' ') + tr("mC");
    return fixedNumber(coulomb) + QLatin1Char(' ') + tr("C", "Unit for charge (Coloumb)");
}

// Goes up one unit for each factor of 1000 and keeps the sign: 500000 becomes "500 µs", -2000000
// becomes "-2 ms" and 0 stays "0 ns". The result is rounded to a whole number, so 1600 reads "2
// µs".
QString CorvaneControlWidget::timeText(double nanoseconds)
{
    if (std::abs(nanoseconds) < 1000.0)
        return fixedNumber(nanoseconds) + QLatin1Char(' ') + tr("ns");
    if (std::abs(nanoseconds / 1e3) < 1000.0)
        return fixedNumber(nanoseconds / 1e3) + QLatin1Char(' ') + tr("µs");
    if (std::abs(nanoseconds / 1e6) < 1000.0)
        return fixedNumber(nanoseconds / 1e6) + QLatin1Char(' ') + tr("ms");
    return fixedNumber(nanoseconds / 1e9) + QLatin1Char(' ') + tr("s");
}

void CorvaneControlWidget::fitExpertArea()
{
    // Rows that wrap in a narrow host need more height than the widest layout.
    QWidget* content = ui->expertModeWidget;
    const int width =
        ui->expertModeScrollArea->width() - 2 * ui->expertModeScrollArea->frameWidth();
    int height = content->minimumSizeHint().height();
    // Before the first layout the width can be zero or less; then the minimum size hint alone
    // decides.
    if (content->hasHeightForWidth() && width > 0)
        height = std::max(height, content->heightForWidth(width));
    height += 2 * ui->expertModeScrollArea->frameWidth();
    // A new minimum height causes another layout pass, which comes back here through eventFilter.
    // The chain ends when the computed height no longer differs.
    if (ui->expertModeScrollArea->minimumHeight() != height)
        ui->expertModeScrollArea->setMinimumHeight(height);
}

// Only uses the events as a cue to measure again; they are passed to the base class and take their
// normal course.
bool CorvaneControlWidget::eventFilter(QObject* watched, QEvent* event)
{
    const bool content = watched == ui->expertModeWidget &&
                         (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show);
    const bool area = watched == ui->expertModeScrollArea && event->type() == QEvent::Resize;
    if (content || area)
        fitExpertArea();
    return CorvaneBaseWidget::eventFilter(watched, event);
}

// Once the store is gone this gives an invalid value, which converts to 0 or an empty list, so
// callers need no check of their own before converting.
QVariant CorvaneControlWidget::storedValue(int parameterId) const
{
    return parameterHandler ? parameterHandler->value(parameterId) : QVariant();
}

// A write after the store has gone is dropped without a message.
void CorvaneControlWidget::writeValue(int parameterId, const QVariant& value)
{
    if (parameterHandler)
        parameterHandler->setValue(parameterId, value);
}

// By the time destroyed is emitted the QPointer is already null, so nothing called from here can
// reach the dying store.
void CorvaneControlWidget::onStoreGone()
{
    onDeviceDisconnected(0);
    setEnabled(false);
}

// ---- connection, run and expert states ----

void CorvaneControlWidget::onDeviceConnected()
{
    // Without a store the connected page would show controls that nothing fills, so a late connect
    // leaves the page as it is.
    if (!parameterHandler)
        return;
    ui->stackedWidget->setCurrentWidget(ui->pageConnected);
}

void CorvaneControlWidget::onDeviceDisconnected(int)
{
    ui->stackedWidget->setCurrentWidget(ui->pageNotConnected);
}

// The names may arrive after the state itself, so the state is shown again with the new names at
// once; until then it reads "undefined".
void CorvaneControlWidget::onSetMeasurementStates(const QHash<int, QString>& states)
{
    measurementStateNames = states;
    applyReading(MeasurementState);
}

void CorvaneControlWidget::onExpertMode(bool mode)
{
    // The flag has to be set first, since updateModeVisibility reads it to decide which rows are
    // shown.
    expertModeFlag = mode;
    ui->expertModeScrollArea->setVisible(mode);
    fitExpertArea();
    updateModeVisibility(storedValue(UserMeasurementMode).toInt());
}

// The charge range cannot be changed between start and stop; onStopped releases it whatever the
// status.
void CorvaneControlWidget::onStarted()
{
    ui->comboQRange->setEnabled(false);
}

void CorvaneControlWidget::onReady(bool) {}

void CorvaneControlWidget::onStopped(int)
{
    ui->comboQRange->setEnabled(true);
}

// Expert mode shows gain, periods and bandwidth and hides the charge range. Outside it, mode 1
// shows only the bandwidth and any other mode only the charge range.
void CorvaneControlWidget::updateModeVisibility(int mode)
{
    const bool expert = expertModeFlag;
    const bool modeOne = mode == 1;
    ui->widgetGain->setVisible(expert);
    ui->widgetGain->setEnabled(expert || modeOne);
    ui->widgetPeriods->setVisible(expert);
    ui->widgetBandwidth->setVisible(expert || modeOne);
    ui->widgetQRange->setVisible(!expert && !modeOne);
}

void CorvaneControlWidget::showMeasurementState(int state)
{
    const auto name = measurementStateNames.constFind(state);
    ui->progressState->setFormat(name != measurementStateNames.constEnd() ? *name
                                                                          : tr("undefined"));
    // A state missing from the table puts the bar at 0.
    ui->progressState->setValue(progressByState.value(state, 0));
}

// ---- parameter status ----

void CorvaneControlWidget::onParameterStatusChanged(int parameterId, int status)
{
    // A refusal is treated like a confirmation: both show the stored value again, replacing what
    // the operator had set.
    if (status == 0 || status == -1)
        applyReading(parameterId);
    else if (status == 1)
        markChanging(parameterId);
}

// Covers just the controls that carry a changing mark. The mark is taken off in showPeriods,
// showTime and showTrigger, so an id added here also needs a matching call on its reading side.
void CorvaneControlWidget::markChanging(int parameterId)
{
    switch (parameterId) {
    case MeasurementMode:
    case MeasurementDuration:
        setChangingParam(ui->spinboxPeriods, true);
        break;
    case PdSamplePeriod:
    case PdPreTriggerPeriod:
    case QTvSamplePeriod:
    case QTvPreTriggerPeriod:
    case QTvTimeOut:
        setChangingParam(comboByParameter.value(parameterId), true);
        break;
    case Trigger0Values:
        setChangingParam(ui->comboTriggerSource, true);
        setChangingParam(ui->spinboxTriggerLevel, true);
        break;
    default:
        break;
    }
}

// Takes the value from the store instead of receiving it, so it can also be called without a
// status change, as onSetMeasurementStates and onSetTriggerSources do to redraw after new names
// arrive.
void CorvaneControlWidget::applyReading(int parameterId)
{
    if (!parameterHandler)
        return;
    const QVariant value = storedValue(parameterId);
    switch (parameterId) {
    case UserCharge:
        selectCharge(ui->comboQRange, value);
        return;
    case MeasurementMode:
    case MeasurementDuration:
        showPeriods();
        return;
    case MeasurementState:
        showMeasurementState(value.toInt());
        return;
    case UserMeasurementMode:
        updateModeVisibility(value.toInt());
        return;
    case SoftwareVersion:
    case HardwareVersion:
    case FirmwareVersion:
        showDeviceInfo();
        return;
    case ConfigInfoString:
        // Device text: shown as it is, never as markup.
        ui->textTemperatures->setPlainText(
            value.toString().replace(QStringLiteral("; "), QStringLiteral("\n")));
        return;
    case PdSamplePeriod:
    case PdPreTriggerPeriod:
    case QTvSamplePeriod:
    case QTvPreTriggerPeriod:
    case QTvTimeOut:
        showTime(parameterId, value);
        return;
    case Trigger0Values:
        showTrigger(value);
        return;
    case TestVoltageGain:
        // The stored gain is a number, not a flag, so it is split at 0.5. Checking a button from
        // here does not emit idClicked, so the reading is not written back.
        if (value.toFloat() > 0.5f)
            ui->radioHighVoltageGain->setChecked(true);
        else
            ui->radioLowVolatageGain->setChecked(true);
        return;
    case SystemGatingGainMin:
    case SystemGatingGainMax:
    case SystemGatingGain:
    case UserGatingGainMin:
    case UserGatingGainMax:
    case UserGatingGain: {
        const bool system = parameterId <= SystemGatingGain;
        QSlider* slider = system ? ui->sliderSystemGatingGain : ui->sliderUserGatingGain;
        const int position = int(value.toFloat());
        // A reading never writes: a new range that moves the slider's value must not send that
        // value to the device as a gain the operator chose.
        const QSignalBlocker blocker(slider);
        if (parameterId == SystemGatingGainMin || parameterId == UserGatingGainMin) {
            slider->setMinimum(position);
        } else if (parameterId == SystemGatingGainMax || parameterId == UserGatingGainMax) {
            slider->setMaximum(position);
        } else {
            // refreshParameters goes through the ids in ascending order, so both ends of the range
            // are set before the value; otherwise the slider would clip the value to its old
            // range.
            slider->setValue(position);
            (system ? ui->lblSystemGatingGainValue : ui->lblUserGatingGainValue)
                ->setText(QString::number(position));
            // Ends the wait begun in the sliderReleased slot, after a confirmation and after a
            // refusal alike.
            slider->setEnabled(true);
        }
        return;
    }
    case GainCompensation:
        ui->chkboxGainCompensation->setChecked(value.toBool());
        return;
    case SystemGatingActivation:
        ui->checkSystemGatingActive->setChecked(value.toInt() == 1);
        return;
    case SystemGatingValues:
        showGatingValues(value);
        return;
    case MuxerChannel0:
    case MuxerChannel1: {
        QComboBox* combo =
            parameterId == MuxerChannel0 ? ui->comboMutexChannel0 : ui->comboMutexChannel1;
        // A missing value or an unknown number clears the selection, so that the list does not
        // show a channel the device has not reported.
        combo->setCurrentIndex(value.isValid() ? combo->findData(value.toInt()) : -1);
        return;
    }
    case MuxerDualChannel:
        ui->chkboxMutexDualMode->setChecked(value.toInt() == 1);
        return;
    case MuxerGating:
        ui->chkboxMutexGating->setChecked(value.toInt() == 1);
        return;
    default:
        break;
    }
    if (parameterId >= Adc0Invert && parameterId <= Adc3Invert) {
        const QList<CheckBox*> boxes{ui->chkboxAdc0Invert, ui->chkboxAdc1Invert,
                                     ui->chkboxAdc2Invert, ui->chkboxAdc3Invert};
        // The id gives the index: 1107 is 1 above the first, so it sets the box of ADC 1. The
        // order of the list must follow the ids.
        boxes.at(parameterId - Adc0Invert)->setChecked(value.toBool());
    }
}

// ---- charge range and periods ----

void CorvaneControlWidget::selectCharge(QComboBox* combo, const QVariant& value)
{
    if (!value.isValid())
        return;
    int index = findDoubleData(combo, value);
    // A charge that is not offered gets an entry of its own at the end of the list, so the page
    // can show each value the store holds; 5e-9 is added as "5 nC".
    if (index < 0) {
        combo->addItem(chargeText(value.toDouble()), value.toDouble());
        index = findDoubleData(combo, value);
    }
    if (index >= 0)
        combo->setCurrentIndex(index);
    else
        qxtLog->debug(Tag, "unable to set charge value", value);
}

void CorvaneControlWidget::on_comboQRange_activated(int index)
{
    writeValue(UserCharge, ui->comboQRange->itemData(index).toDouble());
}

// Splits one number into a mode and a duration: 0 (unlimited) becomes mode 2 with duration 1, 1
// becomes mode 0 with duration 1, and 5 becomes mode 1 with duration 5. showPeriods reverses this,
// so the two must change together. The box is read once, before the first write, because the
// status change of that write may redraw it.
void CorvaneControlWidget::on_spinboxPeriods_editingFinished()
{
    const int periods = int(ui->spinboxPeriods->value());
    uint mode = 1;
    uint duration = uint(std::max(periods, 0));
    if (periods == 0) {
        mode = 2;
        duration = 1;
    } else if (periods == 1) {
        mode = 0;
        duration = 1;
    }
    writeValue(MeasurementMode, mode);
    writeValue(MeasurementDuration, duration);
}

void CorvaneControlWidget::showPeriods()
{
    setChangingParam(ui->spinboxPeriods, false);
    // Mode and duration arrive as separate parameters, so both are read from the store whichever
    // of them changed. The duration counts only in mode 1; a mode other than 1 or 2 shows a single
    // period.
    const uint mode = storedValue(MeasurementMode).toUInt();
    if (mode == 1)
        ui->spinboxPeriods->setValue(storedValue(MeasurementDuration).toUInt());
    else if (mode == 2)
        ui->spinboxPeriods->setValue(0);
    else
        ui->spinboxPeriods->setValue(1);
}

void CorvaneControlWidget::showDeviceInfo()
{
    // Device numbers, shown as plain text.
    ui->textDeviceInfo->setPlainText(QStringLiteral("hw %1; fw %2; sw %3")
                                         .arg(storedValue(HardwareVersion).toInt())
                                         .arg(storedValue(FirmwareVersion).toInt())
                                         .arg(storedValue(SoftwareVersion).toInt()));
}

// ---- gain slider, bandwidth and external power ----

void CorvaneControlWidget::on_sliderGain_valueChanged(int value)
{
    // Slider, bandwidth and external power do not write to the store from here; they go to
    // gainTranslator, and what it reports back is shown by onSliderData, onGainBandwidth and
    // onGainExternalPower.
    gainTranslator->setSliderValue(value);
}

void CorvaneControlWidget::onGrpBandwidthValueChanged(int value)
{
    gainTranslator->setBandwidth(value);
}

void CorvaneControlWidget::on_chkboxPowerExtGain_clicked(bool checked)
{
    gainTranslator->setExternalPower(checked);
}

void CorvaneControlWidget::onSliderData(qint32 minimum, qint32 maximum, qint32 value, double gain)
{
    {
        // Without the blocker each change would run on_sliderGain_valueChanged and send the
        // reported value back to gainTranslator as if the operator had moved the slider. The range
        // is set before the value, so that the value is not clipped to the old range.
        const QSignalBlocker blocker(ui->sliderGain);
        if (ui->sliderGain->minimum() != minimum)
            ui->sliderGain->setMinimum(minimum);
        if (ui->sliderGain->maximum() != maximum)
            ui->sliderGain->setMaximum(maximum);
        if (ui->sliderGain->value() != value)
            ui->sliderGain->setValue(value);
    }
    ui->lblGainValue->setText(locale().toString(gain, 'f', 0) + QStringLiteral("dB"));
}

void CorvaneControlWidget::onGainExternalPower(bool value)
{
    ui->chkboxPowerExtGain->setChecked(value);
}

void CorvaneControlWidget::onGainBandwidth(PdBandwidthStates bandwidth)
{
    const QSignalBlocker blocker(ui->groupBandwidth);
    if (bandwidth == PdBandwidthHigh)
        ui->radioHighBandwidth->setChecked(true);
    else if (bandwidth == PdBandwidthLow)
        ui->radioLowBandwidth->setChecked(true);
    // Relies on the order of the enumeration: only values below PdBandwidthDisabled leave the
    // operator a choice between the two buttons.
    const bool choice = bandwidth < PdBandwidthDisabled;
    ui->radioHighBandwidth->setEnabled(choice);
    ui->radioLowBandwidth->setEnabled(choice);
}

void CorvaneControlWidget::onGrpTestVoltageGainValueChanged(int value)
{
    // The buttons stand for the limits the device itself reports in 1040 and 1041, so no gain is
    // fixed here.
    if (value == 0)
        writeValue(TestVoltageGain, storedValue(TestVoltageGainMin));
    else if (value == 1)
        writeValue(TestVoltageGain, storedValue(TestVoltageGainMax));
}

// ---- timings ----

void CorvaneControlWidget::addTimeItem(QComboBox* combo, const QVariant& value)
{
    // The signed type must be recognised before the conversion: -500000 is to read "-500 µs", but
    // taken as unsigned it would wrap round to a huge number of seconds.
    const double nanoseconds = value.userType() == QMetaType::LongLong
                                   ? double(value.toLongLong())
                                   : double(value.toULongLong());
    combo->addItem(timeText(nanoseconds), value);
}

void CorvaneControlWidget::showTime(int parameterId, const QVariant& value)
{
    QComboBox* combo = comboByParameter.value(parameterId);
    if (!combo || !value.isValid())
        return;
    int index = combo->findData(value);
    // A time outside the offered ones is added, as with the charges: 30000000 appears as "30 ms"
    // at the end of the list. The second search confirms that the new entry can be found.
    if (index < 0) {
        addTimeItem(combo, value);
        index = combo->findData(value);
    }
    if (index >= 0)
        combo->setCurrentIndex(index);
    else
        qxtLog->debug(Tag, "unable to set aquisition time", value);
    setChangingParam(combo, false);
}

// The caller names the type, so the store gets a signed number for pretrigger times and an
// unsigned one otherwise, whatever type the entry carries. An index without data, such as -1,
// writes nothing.
void CorvaneControlWidget::writeComboData(int parameterId, QComboBox* combo, int index,
                                          QVariant::Type type)
{
    const QVariant data = combo->itemData(index);
    if (!data.isValid())
        return;
    if (type == QVariant::LongLong)
        writeValue(parameterId, QVariant::fromValue<qint64>(data.toLongLong()));
    else
        writeValue(parameterId, QVariant::fromValue<quint64>(data.toULongLong()));
}

void CorvaneControlWidget::on_comboAquQTime_activated(int index)
{
    writeComboData(QTvSamplePeriod, ui->comboAquQTime, index, QVariant::ULongLong);
}

void CorvaneControlWidget::on_comboAquQPretriggerTime_activated(int index)
{
    writeComboData(QTvPreTriggerPeriod, ui->comboAquQPretriggerTime, index, QVariant::LongLong);
}

void CorvaneControlWidget::on_comboAquPdTime_activated(int index)
{
    writeComboData(PdSamplePeriod, ui->comboAquPdTime, index, QVariant::ULongLong);
}

void CorvaneControlWidget::on_comboAquPdPretriggerTime_activated(int index)
{
    writeComboData(PdPreTriggerPeriod, ui->comboAquPdPretriggerTime, index, QVariant::LongLong);
}

void CorvaneControlWidget::on_comboAquTimeOut_activated(int index)
{
    writeComboData(QTvTimeOut, ui->comboAquTimeOut, index, QVariant::ULongLong);
}

// ---- trigger ----

void CorvaneControlWidget::onSetTriggerSources(const QList<QPair<int, QString>>& sources)
{
    ui->comboTriggerSource->clear();
    // The source number travels as the entry's data, so the position in the list has no meaning of
    // its own.
    for (const auto& source : sources)
        ui->comboTriggerSource->addItem(source.second, source.first);
    // Room for the longest name: in a narrow host the row puts its caption above the list.
    ui->comboTriggerSource->setMinimumWidth(
        sources.isEmpty() ? 0 : ui->comboTriggerSource->sizeHint().width());
    // Clearing the list lost the selection; the stored trigger finds its source again among the
    // new entries.
    applyReading(Trigger0Values);
}

void CorvaneControlWidget::showTrigger(const QVariant& value)
{
    const QVariantList values = value.toList();
    // The list holds source, level and a third entry that this page does not show; any other
    // length is not taken as a trigger.
    if (values.size() != 3)
        return;
    const int source = ui->comboTriggerSource->findData(values.at(0).toInt());
    // A source that is not in the list leaves the selection alone, for instance before the sources
    // have been set.
    if (source >= 0)
        ui->comboTriggerSource->setCurrentIndex(source);
    setChangingParam(ui->comboTriggerSource, false);

    // 4096 gives 0.5 and -4096 gives -0.5. From 8192 upwards the excess counts as negative, so
    // 12288 also gives -0.5.
    const int raw = values.at(1).toInt();
    const double level =
        raw < TriggerSteps ? double(raw) / TriggerSteps : double(TriggerSteps - raw) / TriggerSteps;
    ui->spinboxTriggerLevel->setValue(level);
    setChangingParam(ui->spinboxTriggerLevel, false);
}

// Changes one entry of the stored list and writes the whole list back, so that the others survive.
// With no list in the store nothing is written, since there are no default values for the
// remaining entries.
void CorvaneControlWidget::writeTriggerEntry(int entry, int value)
{
    QVariantList values = storedValue(Trigger0Values).toList();
    if (values.isEmpty())
        return;
    if (values.size() <= entry) {
        qxtLog->debug(Tag, "trigger values too short for entry", entry, values.size());
        return;
    }
    values[entry] = value;
    writeValue(Trigger0Values, values);
}

void CorvaneControlWidget::on_comboTriggerSource_activated(int index)
{
    const QVariant data = ui->comboTriggerSource->itemData(index);
    if (data.isValid())
        writeTriggerEntry(0, data.toInt());
}

void CorvaneControlWidget::on_spinboxTriggerLevel_editingFinished()
{
    // The conversion cuts off the fraction: 0.3 gives 2457.6 and is written as 2457. The limit
    // matters at full scale, because 8192 would be read back as level 0.
    const int raw = int(ui->spinboxTriggerLevel->value() * TriggerSteps);
    writeTriggerEntry(1, std::clamp(raw, TriggerRawMin, TriggerRawMax));
}

// ---- gating gains, system gating ----

void CorvaneControlWidget::on_sliderSystemGatingGain_valueChanged(int value)
{
    // Each step of the slider is written, also while it is being dragged, and as a float, the type
    // in which the reading takes it.
    writeValue(SystemGatingGain, float(value));
}

void CorvaneControlWidget::on_sliderUserGatingGain_valueChanged(int value)
{
    writeValue(UserGatingGain, float(value));
}

void CorvaneControlWidget::on_sliderSystemGatingGain_sliderReleased()
{
    // Disabled until the device confirms or refuses the new gain.
    ui->sliderSystemGatingGain->setEnabled(ui->sliderSystemGatingGain->value() ==
                                           int(storedValue(SystemGatingGain).toFloat()));
}

// Works like its system counterpart: if the store already holds the slider's value there is
// nothing to wait for and the slider stays usable; otherwise applyReading enables it again.
void CorvaneControlWidget::on_sliderUserGatingGain_sliderReleased()
{
    ui->sliderUserGatingGain->setEnabled(ui->sliderUserGatingGain->value() ==
                                         int(storedValue(UserGatingGain).toFloat()));
}

void CorvaneControlWidget::on_chkboxGainCompensation_clicked(bool checked)
{
    writeValue(GainCompensation, checked);
}

void CorvaneControlWidget::on_checkSystemGatingActive_clicked(bool checked)
{
    // Stored as the number 1 or 0, and the reading treats only 1 as active; gain compensation, by
    // contrast, is stored as a truth value.
    writeValue(SystemGatingActivation, checked ? 1 : 0);
}

void CorvaneControlWidget::showGatingValues(const QVariant& value)
{
    const QVariantList values = value.toList();
    if (values.size() != 2)
        return;
    // Bits above the 14 are dropped, then the sign is restored: 16128 has the bit 0x2000 set and
    // becomes 16128 - 16384 = -256.
    int level = values.at(0).toInt() & GatingLevelMask;
    if (level & GatingLevelSign)
        level -= GatingLevelMask + 1;
    ui->spinboxSystemGatingLevel->setValue(level);
    ui->spinboxSystemGatingHoldtime->setValue(values.at(1).toInt());
}

void CorvaneControlWidget::writeGatingEntry(int entry, int value)
{
    // Checked first, because a missing store would otherwise look like an empty list and be given
    // the default values.
    if (!parameterHandler)
        return;
    QVariantList values = storedValue(SystemGatingValues).toList();
    // Unlike the trigger, the gating can be set before the device has reported it: a hold time of
    // 500 is then written together with the default level as 2304 and 500.
    if (values.isEmpty())
        values = DefaultGatingValues;
    if (values.size() <= entry) {
        qxtLog->debug(Tag, "system gating values too short for entry", entry, values.size());
        return;
    }
    values[entry] = value;
    writeValue(SystemGatingValues, values);
}

void CorvaneControlWidget::on_spinboxSystemGatingLevel_valueChanged(int arg1)
{
    // The mask turns a negative level into its 14-bit form, -256 into 16128, which
    // showGatingValues turns back.
    writeGatingEntry(0, arg1 & GatingLevelMask);
}

void CorvaneControlWidget::on_spinboxSystemGatingHoldtime_valueChanged(int arg1)
{
    writeGatingEntry(1, arg1);
}

// ---- multiplexer and ADC inversion ----

void CorvaneControlWidget::on_comboMutexChannel0_activated(int index)
{
    // Writes the number attached to the entry, not its position in the list.
    writeValue(MuxerChannel0, ui->comboMutexChannel0->itemData(index));
}

void CorvaneControlWidget::on_comboMutexChannel1_activated(int index)
{
    writeValue(MuxerChannel1, ui->comboMutexChannel1->itemData(index));
}

void CorvaneControlWidget::on_chkboxMutexGating_clicked(bool checked)
{
    writeValue(MuxerGating, checked ? 1 : 0);
}

void CorvaneControlWidget::on_chkboxMutexDualMode_clicked(bool checked)
{
    writeValue(MuxerDualChannel, checked ? 1 : 0);
}

void CorvaneControlWidget::on_chkboxAdc0Invert_clicked(bool checked)
{
    writeValue(Adc0Invert, checked);
}

void CorvaneControlWidget::on_chkboxAdc1Invert_clicked(bool checked)
{
    // The ids of ADC 1 and 2 are counted from the first, in step with the boxes in applyReading.
    writeValue(Adc0Invert + 1, checked);
}

void CorvaneControlWidget::on_chkboxAdc2Invert_clicked(bool checked)
{
    writeValue(Adc0Invert + 2, checked);
}

void CorvaneControlWidget::on_chkboxAdc3Invert_clicked(bool checked)
{
    writeValue(Adc3Invert, checked);
}
