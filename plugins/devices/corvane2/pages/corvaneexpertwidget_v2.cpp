/*
 * Ties the expert controls to numbered parameters in both directions. The constructor fills lookup
 * tables from id to control, connects the controls and registers the generated timing selectors. A
 * user's change runs from a control's signal through a slot to setParameterValue. A status from
 * either store runs through applyParameterStatus, is held while the page is hidden, and reaches
 * showParameterStatus, which tries applyOwnRule first and the tables after it. Showing a value
 * must not write it back, so the connections use signals that just the user triggers, or the
 * display code blocks the signals.
 */
#include "pages/corvaneexpertwidget_v2.h"

#include "common/pagecontrols.h"
#include "common/parameterhandler.h"
#include "pages/stateled_v2.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui_corvaneexpertwidget_v2.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QListView>
#include <QLocale>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <qxtlogger.h>

#include <algorithm>
#include <cmath>
#include <utility>

// Stays outside any namespace: the macro declares the resource's init function where it is
// expanded, and inside a namespace the linker would look for a name that does not exist.
static void initCorvane2ExpertResources()
{
    Q_INIT_RESOURCE(corvane2);
}

namespace {

constexpr int SoftwareVersion = 1006;
constexpr int HardwareVersion = 1007;
constexpr int FirmwareVersion = 1008;
// Both ends are included. The five ids are handled alike, since the channel number is read from
// the value and not from the id.
constexpr int ChannelStateFirst = 1011;
constexpr int ChannelStateLast = 1015;
constexpr int Trigger0Source = 1043;
constexpr int Trigger1Source = 1048;
// Gains come in pairs: the Levels parameter holds the list of possible gains and the Value
// parameter holds the one in use. Sliders and radio buttons work with positions in the list, the
// device with the value itself.
constexpr int GainSgLevels = 1071;
constexpr int GainSgValue = 1072;
constexpr int GainUgLevels = 1074;
constexpr int GainUgValue = 1075;
constexpr int GainTvLevels = 1077;
constexpr int GainTvValue = 1078;
constexpr int GainPdLevels = 1080;
constexpr int GainPdValue = 1081;
constexpr int GainPdBandwidth = 1084;
constexpr int GainRpValue = 1087;
constexpr int ClockSource = 1090;
constexpr int SystemGatingBandwidth = 1093;
constexpr int UserGatingBandwidth = 1096;
constexpr int SystemGatingActivation = 1098;
constexpr int UserGatingActivation = 1101;
constexpr int DigitalGating0Activation = 1104;
constexpr int DigitalGating1Activation = 1105;
constexpr int MuxerChannel0 = 1111;
constexpr int MuxerChannel1 = 1112;
constexpr int MuxerDualMode = 1113;
constexpr int MuxerGating = 1114;
constexpr int InfoString = 1122;
// First of four consecutive ids, 1126 to 1129; the offset from it picks the inversion check box.
constexpr int Adc0Invertion = 1126;
// Start of a consecutive range that ends at AdcRmsValue; the offset from it, 0 to 3, picks the
// label.
constexpr int AdcMinValue = 1186;
constexpr int AdcRmsValue = 1189;
constexpr int GainCompensation = 2004;
constexpr int ExpertMode = 2010;

const char UiTag[] = "[KEL.UI]:";

// Equal within a relative 1e-5: how a gain level is matched by the device's value.
bool fuzzyEqual(float a, float b)
{
    // For 20 and 20.0001 the left side is about 10 and the right side 20, so they match; for 20
    // and 20.001 it is about 100, so they do not. Zero matches nothing but zero, because the right
    // side is then 0.
    return std::abs(a - b) * 100000.f <= std::min(std::abs(a), std::abs(b));
}

// Flags are read from the low byte alone: 257 gives 1 and 256 gives 0. A value that is not a
// number gives 0 as well.
quint8 lowestByte(const QVariant& value)
{
    return quint8(value.toUInt() & 0xFFu);
}

} // namespace

// The number is the channel code found in the state values, and the order must match the pages of
// the timing stack, which is switched by list position. The names are just marked for translation
// here; tr() is applied where they are shown.
const QList<QPair<int, const char*>>& CorvaneExpertWidget_v2::channels()
{
    static const QList<QPair<int, const char*>> list{
        {0, QT_TRANSLATE_NOOP("CorvaneExpertWidget_v2", "Muxer")},
        {1, QT_TRANSLATE_NOOP("CorvaneExpertWidget_v2", "Test voltage")},
        {2, QT_TRANSLATE_NOOP("CorvaneExpertWidget_v2", "Charge 0")},
        {3, QT_TRANSLATE_NOOP("CorvaneExpertWidget_v2", "Charge 1")},
        {4, QT_TRANSLATE_NOOP("CorvaneExpertWidget_v2", "Charge 2")}};
    return list;
}

CorvaneExpertWidget_v2::CorvaneExpertWidget_v2(QSharedPointer<ParameterHandler> userParameters,
                                               QSharedPointer<ParameterHandler> deviceParameters,
                                               QWidget* parent)
    : CorvaneBaseWidget_v2(std::move(userParameters), std::move(deviceParameters), parent)
    , m_ui(new Ui::CorvaneExpertWidget_v2)
{
    // Must run before setupUi, which may already load images from these resources.
    initCorvane2ExpertResources();
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("CorvaneExpertWidget_v2"));
    m_ui->widgetChannelTimings->setCurrentIndex(0);
    m_ui->stackedAdcFilterWidget->setCurrentIndex(2);
    // Row n of the list opens page n of the stack, so both must be kept in the same order.
    connect(m_ui->listWidget, &QListWidget::currentRowChanged, m_ui->stackedParameters,
            &QStackedWidget::setCurrentIndex);
    connect(m_ui->comboTimingsChannel, QOverload<int>::of(&QComboBox::activated),
            m_ui->widgetChannelTimings, &QStackedWidget::setCurrentIndex);
    connect(m_ui->comboAdcFilterChannel, QOverload<int>::of(&QComboBox::currentIndexChanged),
            m_ui->stackedAdcFilterWidget, &QStackedWidget::setCurrentIndex);

    // Each entry names a box, its parameter and the box's place in that parameter's two-element
    // list: 0 for the lower limit, 1 for the upper. A bandpass has two boxes on one parameter,
    // such as 1057. The order is fixed by the slot array in connectControls and by the numbers
    // passed to writeFilter.
    m_filterBoxes = {
        {m_ui->spinboxAdc0Lowpass0Upper, 1053, 1},  {m_ui->spinboxAdc0Lowpass1Upper, 1054, 1},
        {m_ui->spinboxAdc0Highpass0Lower, 1055, 0}, {m_ui->spinboxAdc0Highpass1Lower, 1056, 0},
        {m_ui->spinboxAdc0BandpassLower, 1057, 0},  {m_ui->spinboxAdc0BandpassUpper, 1057, 1},
        {m_ui->spinboxAdc1Lowpass0Upper, 1059, 1},  {m_ui->spinboxAdc1Lowpass1Upper, 1060, 1},
        {m_ui->spinboxAdc1Highpass0Lower, 1061, 0}, {m_ui->spinboxAdc1Highpass1Lower, 1062, 0},
        {m_ui->spinboxAdc1BandpassLower, 1063, 0},  {m_ui->spinboxAdc1BandpassUpper, 1063, 1},
        {m_ui->spinboxAdc2Lowpass0Upper, 1065, 1},  {m_ui->spinboxAdc2Lowpass1Upper, 1066, 1},
        {m_ui->spinboxAdc2Highpass0Lower, 1067, 0}, {m_ui->spinboxAdc2Highpass1Lower, 1068, 0},
        {m_ui->spinboxAdc2BandpassLower, 1069, 0},  {m_ui->spinboxAdc2BandpassUpper, 1069, 1}};
    // The three slider slots address these entries by position: 0 for PD, 1 for system gating, 2
    // for user gating.
    m_gainSliders = {
        {m_ui->sliderPdGain, GainPdLevels, GainPdValue, m_ui->lblPdGainValue},
        {m_ui->sliderSystemGatingGain, GainSgLevels, GainSgValue, m_ui->lblSystemGatingGainValue},
        {m_ui->sliderUserGatingGain, GainUgLevels, GainUgValue, m_ui->lblUserGatingGainValue}};

    // Needs m_filterBoxes filled, because it connects the boxes found there.
    connectControls();
    // In a dialog an auto-default button is pressed by Return, so confirming a number in a spin
    // box could otherwise reset the timings.
    m_ui->btnResetToDefaultTimings->setAutoDefault(false);
    createChannelStateLamps();

    // The ids are more than labels: for the bandwidth groups the id itself is written, 0 for low
    // and 1 for high, and for the voltage gain it is the position in the level list.
    m_ui->groupVoltageGain->setId(m_ui->radioLowVoltageGain, 0);
    m_ui->groupVoltageGain->setId(m_ui->radioHighVoltageGain, 1);
    m_ui->groupBandwidth->setId(m_ui->radioLowBandwidth, 0);
    m_ui->groupBandwidth->setId(m_ui->radioHighBandwidth, 1);
    m_ui->groupSystemGatingBandwidth->setId(m_ui->radioSystemGatingBandwithLow, 0);
    m_ui->groupSystemGatingBandwidth->setId(m_ui->radioSystemGatingBandwithHigh, 1);
    m_ui->groupUserGatingBandwidth->setId(m_ui->radioUserGatingBandwithLow, 0);
    m_ui->groupUserGatingBandwidth->setId(m_ui->radioUserGatingBandwithHigh, 1);
    for (const GainSlider& gain : qAsConst(m_gainSliders))
        gain.slider->setTracking(false);

    for (const auto& channel : channels())
        m_ui->comboTimingsChannel->addItem(tr(channel.second), channel.first);
    m_ui->comboTimingsChannel->setCurrentIndex(m_ui->comboTimingsChannel->findData(0));

    m_spinParameters.insert(1045, m_ui->spinTrigger0Holdtime);
    m_spinParameters.insert(1050, m_ui->spinTrigger1Holdtime);
    m_spinParameters.insert(1100, m_ui->spinGatingSystemHoldtime);
    m_spinParameters.insert(1103, m_ui->spinGatingUserHoldtime);
    m_spinParameters.insert(1134, m_ui->spinDigitalGating0Holdtime);
    m_spinParameters.insert(1139, m_ui->spinDigitalGating1Holdtime);
    m_doubleSpinParameters.insert(1044, m_ui->spinboxTrigger0Level);
    m_doubleSpinParameters.insert(1049, m_ui->spinboxTrigger1Level);
    m_doubleSpinParameters.insert(1099, m_ui->doubleSpinboxGatingSystemLevel);
    m_doubleSpinParameters.insert(1102, m_ui->doubleSpinboxGatingUserLevel);
    // Runs while the map holds just the four level boxes. Boxes inserted before this loop would
    // also get the range -1 to 1, which is wrong for temperatures and charges.
    for (QDoubleSpinBox* level : qAsConst(m_doubleSpinParameters)) {
        level->setRange(-1, 1);
        level->setValue(0);
        level->setSingleStep(0.1);
        level->setDecimals(2);
    }
    m_doubleSpinParameters.insert(1180, m_ui->spinboxFcMinTemperature);
    m_doubleSpinParameters.insert(1181, m_ui->spinboxFcMaxTemperature);
    m_doubleSpinParameters.insert(1182, m_ui->spinboxFcMinDutyCycle);
    m_doubleSpinParameters.insert(1183, m_ui->spinboxFcMaxDutyCycle);
    m_doubleSpinParameters.insert(1184, m_ui->spinboxFcOmega);
    m_doubleSpinParameters.insert(2007, m_ui->spinboxTriggerCharge);
    m_ui->spinboxTriggerCharge->setRange(0, 100);
    m_ui->spinboxTriggerCharge->setSingleStep(0.1);
    m_ui->spinboxTriggerCharge->setDecimals(3);
    m_ui->spinboxTriggerCharge->setValue(1);
    m_ui->spinboxTriggerCharge->setSuffix(QLatin1Char(' ') + tr("nC"));
    for (QDoubleSpinBox* box : {m_ui->spinGatingSystemHoldtime, m_ui->spinGatingUserHoldtime,
                                m_ui->spinDigitalGating0Holdtime, m_ui->spinDigitalGating1Holdtime,
                                m_ui->spinTrigger0Holdtime, m_ui->spinTrigger1Holdtime})
        box->setDecimals(0);
    // A double spin box ends at 99.99 by default and setValue clamps to the range, so a larger
    // reported hold time would be shown wrongly without these ranges.
    m_ui->spinGatingSystemHoldtime->setRange(0, 524288);
    m_ui->spinGatingSystemHoldtime->setSingleStep(10000);
    m_ui->spinGatingUserHoldtime->setRange(0, 524288);
    m_ui->spinGatingUserHoldtime->setSingleStep(1000);
    m_ui->spinDigitalGating0Holdtime->setRange(0, 99);
    m_ui->spinDigitalGating1Holdtime->setRange(0, 99);
    for (QDoubleSpinBox* box : {m_ui->spinTrigger0Holdtime, m_ui->spinTrigger1Holdtime}) {
        box->setRange(0, 2000000000);
        box->setSingleStep(10000);
    }
    m_ui->spinTrigger0Holdtime->setPrefix(QStringLiteral("ns"));
    for (QDoubleSpinBox* box : {m_ui->spinboxTrigger0Level, m_ui->spinTrigger0Holdtime,
                                m_ui->spinboxTrigger1Level, m_ui->spinTrigger1Holdtime})
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QDoubleSpinBox* box : {m_ui->spinboxFcMinTemperature, m_ui->spinboxFcMaxTemperature}) {
        box->setRange(-25, 125);
        box->setSuffix(QStringLiteral(" °C"));
    }
    for (QDoubleSpinBox* box :
         {m_ui->spinboxFcMinDutyCycle, m_ui->spinboxFcMaxDutyCycle, m_ui->spinboxFcOmega}) {
        box->setRange(0, 1);
        box->setSingleStep(0.05);
    }
    // Has to follow the last insertion into the map, or a box added later would never be written.
    // editingFinished comes from Return or a loss of focus and not from setValue, so showing a
    // value does not send it.
    for (QDoubleSpinBox* box : qAsConst(m_doubleSpinParameters)) {
        connect(box, &QAbstractSpinBox::editingFinished, this,
                &CorvaneExpertWidget_v2::onDoubleSpinBox_editingFinished);
    }

    // The arguments follow the rows from top to bottom, not the ids: the periods 1019 come before
    // acquisition 1017 and chunk 1018. These calls also register their controls, so they must come
    // before the loops that connect m_comboParameters and m_spinParameters.
    m_ui->widgetMuxerTimings->setLayout(createTimingColumn(1019, 1017, 1018, 1020, 1021));
    m_ui->widgetTvTimings->setLayout(createTimingColumn(1024, 1022, 1023, 1025, 1026));
    m_ui->widgetQ0Timings->setLayout(createTimingColumn(1029, 1027, 1028, 1030, 1031));
    m_ui->widgetQ1Timings->setLayout(createTimingColumn(1034, 1032, 1033, 1035, 1036));
    m_ui->widgetQ2Timings->setLayout(createTimingColumn(1039, 1037, 1038, 1040, 1041));
    // Each caption of the column beside the timing stack stands level with its control.
    const QLayout* column = m_ui->widgetMuxerTimings->layout();
    m_ui->widgetTimingCaptions->layout()->setSpacing(column->spacing());
    const QList<QLabel*> captions{m_ui->label_7, m_ui->lbl_Aqutime, m_ui->label_5,
                                  m_ui->lblPdPreTrigger, m_ui->lblTimeout};
    // Caption i is matched with control i of the column, so the caption list must keep the order
    // in which createTimingColumn adds its controls.
    for (int i = 0; i < captions.size(); ++i)
        captions.at(i)->setMinimumHeight(column->itemAt(i)->widget()->sizeHint().height());

    m_comboParameters.insert(MuxerChannel0, m_ui->comboMuxerChannel0);
    m_comboParameters.insert(MuxerChannel1, m_ui->comboMuxerChannel1);
    m_comboParameters.insert(Trigger0Source, m_ui->comboTrigger0Source);
    m_comboParameters.insert(Trigger1Source, m_ui->comboTrigger1Source);
    // Covers the four selectors above and the twenty timing selectors made by createTimingColumn.
    // The activated signal is sent for a user's choice and not for setCurrentIndex, so selecting a
    // reported value writes nothing.
    for (QComboBox* combo : qAsConst(m_comboParameters)) {
        connect(combo, QOverload<int>::of(&QComboBox::activated), this,
                &CorvaneExpertWidget_v2::onComboBox_activated);
        combo->setView(new QListView(combo));
    }
    fillMuxerChannels();

    m_ui->listWidget->setCurrentRow(0);
    m_ui->stackedParameters->setCurrentIndex(0);
    for (QDoubleSpinBox* box : qAsConst(m_spinParameters)) {
        connect(box, &QAbstractSpinBox::editingFinished, this,
                &CorvaneExpertWidget_v2::onSpinBox_editingFinished);
    }
    // Only the bandpass parameters use both entries of their list, and their two boxes get
    // overlapping ranges: 50 to 500 kHz below and 100 to 600 kHz above. The other filters use one
    // entry and span 1 to 25000 kHz.
    for (const FilterBox& filter : qAsConst(m_filterBoxes)) {
        const bool bandpass =
            filter.parameterId == 1057 || filter.parameterId == 1063 || filter.parameterId == 1069;
        if (!bandpass)
            setupFilterSpinBox(filter.box, 1, 25000);
        else if (filter.entry == 0)
            setupFilterSpinBox(filter.box, 50, 500);
        else
            setupFilterSpinBox(filter.box, 100, 600);
    }
    m_ui->comboAdcFilterChannel->setCurrentIndex(0);
    m_ui->stackedAdcFilterWidget->setCurrentIndex(0);

    // However narrow its host (the crown dialog of a side bar), every box shows its widest
    // value and the list its longest row.
    for (DoubleSpinBox* box : findChildren<DoubleSpinBox*>())
        box->setMinimumWidth(box->widthForValues());
    QListWidget* list = m_ui->listWidget;
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With horizontal scrolling off, the width has to hold the longest row, the frame on both
    // sides and the vertical scroll bar, which takes its room from the rows when it appears.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          list->verticalScrollBar()->sizeHint().width());

    // Comes last because showing a value needs the filled tables. The page is not visible yet, so
    // statuses raised here are kept until it is first shown.
    refreshParameterViews();
}

// Defined where the Ui class is complete, as the unique_ptr needs that to delete it.
CorvaneExpertWidget_v2::~CorvaneExpertWidget_v2() = default;

void CorvaneExpertWidget_v2::connectControls()
{
    // The gain differs from the three groups below: its id is looked up in the device's level list
    // instead of being written as the value. idClicked is not sent for setChecked, so showing a
    // state does not come back here.
    connect(m_ui->groupVoltageGain, &QButtonGroup::idClicked, this,
            [this](int id) { writeTestVoltageGain(id); });
    connect(m_ui->groupBandwidth, &QButtonGroup::idClicked, this,
            [this](int id) { setParameterValue(GainPdBandwidth, float(id)); });
    connect(m_ui->groupSystemGatingBandwidth, &QButtonGroup::idClicked, this,
            [this](int id) { setParameterValue(SystemGatingBandwidth, float(id)); });
    connect(m_ui->groupUserGatingBandwidth, &QButtonGroup::idClicked, this,
            [this](int id) { setParameterValue(UserGatingBandwidth, float(id)); });

    connect(m_ui->chkboxPowerExtGain, &QAbstractButton::clicked, this,
            &CorvaneExpertWidget_v2::onChkboxPowerExtGainClicked);
    connect(m_ui->chkboxClockSource, &QAbstractButton::clicked, this,
            &CorvaneExpertWidget_v2::onChkboxClockSourceClicked);
    connect(m_ui->chkboxMutexGating, &QAbstractButton::clicked, this,
            &CorvaneExpertWidget_v2::onChkboxMutexGatingClicked);
    connect(m_ui->chkboxMutexDualMode, &QAbstractButton::clicked, this,
            &CorvaneExpertWidget_v2::onChkboxMutexDualModeClicked);
    connect(m_ui->chkboxGainCompensation, &QAbstractButton::clicked, this,
            &CorvaneExpertWidget_v2::onChkboxGainCompensationClicked);
    connect(m_ui->chkboxAdc0Invert, &QAbstractButton::clicked, this,
            &CorvaneExpertWidget_v2::onChkboxAdc0InvertClicked);
    connect(m_ui->chkboxAdc1Invert, &QAbstractButton::clicked, this,
            &CorvaneExpertWidget_v2::onChkboxAdc1InvertClicked);
    connect(m_ui->chkboxAdc2Invert, &QAbstractButton::clicked, this,
            &CorvaneExpertWidget_v2::onChkboxAdc2InvertClicked);
    connect(m_ui->chkboxAdc3Invert, &QAbstractButton::clicked, this,
            &CorvaneExpertWidget_v2::onChkboxAdc3InvertClicked);
    connect(m_ui->checkDigitalGating0, &QAbstractButton::clicked, this,
            &CorvaneExpertWidget_v2::onCheckDigitalGating0Clicked);
    connect(m_ui->checkDigitalGating1, &QAbstractButton::clicked, this,
            &CorvaneExpertWidget_v2::onCheckDigitalGating1Clicked);
    // toggled is sent for changes made by code too, unlike clicked, so applyOwnRule must block the
    // box's signals when it shows the mode.
    connect(m_ui->checkBoxExpertMode, &QAbstractButton::toggled, this,
            &CorvaneExpertWidget_v2::onCheckBoxExpertModeToggled);
    connect(m_ui->groupGatingSystem, &QGroupBox::clicked, this,
            &CorvaneExpertWidget_v2::onGroupGatingSystemClicked);
    connect(m_ui->groupGatingUser, &QGroupBox::clicked, this,
            &CorvaneExpertWidget_v2::onGroupGatingUserClicked);

    // valueChanged also reports changes made by code; setSliderLevels and selectSliderLevel
    // therefore block the slider while they move it.
    connect(m_ui->sliderPdGain, &QSlider::valueChanged, this,
            &CorvaneExpertWidget_v2::onSliderPdGainValueChanged);
    connect(m_ui->sliderSystemGatingGain, &QSlider::valueChanged, this,
            &CorvaneExpertWidget_v2::onSliderSystemGatingGainValueChanged);
    connect(m_ui->sliderUserGatingGain, &QSlider::valueChanged, this,
            &CorvaneExpertWidget_v2::onSliderUserGatingGainValueChanged);

    using Slot = void (CorvaneExpertWidget_v2::*)();
    // Entry i serves box i of m_filterBoxes, and the loop below runs over the boxes. Both must
    // have the same length and order: a box without a slot here would read past the end of the
    // array.
    const Slot filterSlots[] = {&CorvaneExpertWidget_v2::onSpinboxAdc0Lowpass0UpperEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc0Lowpass1UpperEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc0Highpass0LowerEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc0Highpass1LowerEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc0BandpassLowerEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc0BandpassUpperEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc1Lowpass0UpperEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc1Lowpass1UpperEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc1Highpass0LowerEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc1Highpass1LowerEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc1BandpassLowerEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc1BandpassUpperEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc2Lowpass0UpperEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc2Lowpass1UpperEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc2Highpass0LowerEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc2Highpass1LowerEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc2BandpassLowerEditingFinished,
                                &CorvaneExpertWidget_v2::onSpinboxAdc2BandpassUpperEditingFinished};
    for (int i = 0; i < m_filterBoxes.size(); ++i)
        connect(m_filterBoxes.at(i).box, &QAbstractSpinBox::editingFinished, this, filterSlots[i]);

    connect(m_ui->btnResetToDefaultTimings, &QAbstractButton::clicked, this,
            &CorvaneExpertWidget_v2::resetToDefault);
}

void CorvaneExpertWidget_v2::createChannelStateLamps()
{
    auto* layout = new QHBoxLayout(m_ui->widgetChannelStates);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QStringList tips{tr("Configured"), tr("Measuring"), tr("Data available"),
                           tr("Transfering")};
    for (const auto& channel : channels()) {
        auto* lamps = new StateLedWidget_v2(4, false, tr(channel.second), tips, true,
                                            m_ui->widgetChannelStates);
        // Keyed by channel number, because showChannelState finds the lamps by the number inside
        // the reported value.
        m_channelStateLamps.insert(channel.first, lamps);
        layout->addWidget(lamps);
    }
    m_ui->widgetChannelStates->setVisible(true);
}

// Builds the five controls of one channel and enters them in the parameter tables, but does not
// connect them. The layout and its widgets have no parent until the caller hands the layout to
// setLayout, which takes them over.
QVBoxLayout* CorvaneExpertWidget_v2::createTimingColumn(int periodsId, int acquisitionId,
                                                        int chunkId, int pretriggerId,
                                                        int timeoutId)
{
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);

    auto* periods = new DoubleSpinBox;
    periods->setMinimum(0);
    // The text replaces the number at the minimum, so 0 periods reads as an unused channel.
    periods->setSpecialValueText(tr("do not use", "channel not used for measurement"));
    periods->setValue(1);
    periods->setMaximum(999999999);
    layout->addWidget(periods);
    m_spinParameters.insert(periodsId, periods);

    // Drops links from an earlier call for the same id, which would otherwise list its selectors
    // twice.
    m_timingDependents.remove(periodsId);
    for (int id : {acquisitionId, chunkId, pretriggerId, timeoutId})
        m_timingDependents.insert(periodsId, id);

    // Appends the selector to the layout as well, so the order of the calls below is the order of
    // the rows.
    const auto addSelector = [&](int id) {
        auto* combo = new ComboBox;
        layout->addWidget(combo);
        m_comboParameters.insert(id, combo);
        return combo;
    };
    addTimingSeries(addSelector(acquisitionId), 1000000ull, 5400000000000ull);
    addTimingSeries(addSelector(chunkId), 1000000ull, 2000000000ull);
    QComboBox* pretrigger = addSelector(pretriggerId);
    // The pretrigger can be negative, so its values are signed, which keeps its whole list signed.
    // The order here does not matter, as addTimingValue sorts.
    for (qint64 value : {2000000ll, 1000000ll, 500000ll, 0ll, -500000ll, -1000000ll, -2000000ll})
        addTimingValue(pretrigger, QVariant::fromValue<qint64>(value));
    addTimingSeries(addSelector(timeoutId), 1000000ull, 10000000000ull);
    return layout;
}

// Adds the steps 1, 2 and 5 of each decade that lie within both limits. From 1000000 to 2000000000
// this gives 1000000, 2000000, 5000000 and so on up to 1000000000 and 2000000000, eleven values. A
// limit that is not such a step is not added: 5400000000000 ends the list at 5000000000000. Ten
// times the upper limit must fit in 64 bits, because d can grow that far before the loop ends.
void CorvaneExpertWidget_v2::addTimingSeries(QComboBox* combo, quint64 low, quint64 high)
{
    for (quint64 d = 1; d <= high; d *= 10) {
        if (d >= low)
            addTimingValue(combo, QVariant::fromValue<quint64>(d));
        for (quint64 step : {2 * d, 5 * d}) {
            if (step >= low && step <= high)
                addTimingValue(combo, QVariant::fromValue<quint64>(step));
        }
    }
}

// Inserts a value by rebuilding the whole list in ascending order. The rebuild loses the
// selection, so the caller has to select again, and duplicates are not filtered, so the caller
// first checks that the value is missing.
void CorvaneExpertWidget_v2::addTimingValue(QComboBox* combo, const QVariant& value)
{
    // The present values must be read before clear() removes them.
    QVariantList present;
    present.reserve(combo->count() + 1);
    for (int i = 0; i < combo->count(); ++i)
        present.append(combo->itemData(i));
    combo->clear();
    // A signed value (the pretrigger) makes the list signed; the device reports the other
    // times unsigned.
    const int type = value.userType();
    if (type == QMetaType::LongLong || type == QMetaType::Int) {
        QList<qint64> values;
        for (const QVariant& item : qAsConst(present))
            values.append(item.toLongLong());
        values.append(value.toLongLong());
        std::sort(values.begin(), values.end());
        for (qint64 v : qAsConst(values))
            combo->addItem(timeText(double(v)), QVariant::fromValue<qint64>(v));
    } else {
        QList<quint64> values;
        for (const QVariant& item : qAsConst(present))
            values.append(item.toULongLong());
        values.append(value.toULongLong());
        std::sort(values.begin(), values.end());
        for (quint64 v : qAsConst(values))
            combo->addItem(timeText(double(v)), QVariant::fromValue<quint64>(v));
    }
}

// The last range lifts the initial 0 to the minimum, where the box shows "off" instead of a
// number. A stored limit of 0 is clamped the same way and also reads "off".
void CorvaneExpertWidget_v2::setupFilterSpinBox(QDoubleSpinBox* box, double minimum, double maximum)
{
    box->setRange(0, 1000);
    box->setValue(0);
    box->setSpecialValueText(tr("off"));
    box->setSuffix(tr("kHz"));
    box->setDecimals(0);
    box->setRange(minimum, maximum);
    box->setSingleStep(1);
}

void CorvaneExpertWidget_v2::fillMuxerChannels()
{
    // The position of a name is the code written to the device, so the order is fixed and a new
    // name can go nowhere but the end, with the loop's bound of 16 raised to match.
    const char* const names[] = {QT_TR_NOOP("PD raw"),
                                 QT_TR_NOOP("User gating raw"),
                                 QT_TR_NOOP("System gating raw"),
                                 QT_TR_NOOP("Test voltage raw"),
                                 QT_TR_NOOP("PD filtered"),
                                 QT_TR_NOOP("User gating filtered"),
                                 QT_TR_NOOP("System gating filtered"),
                                 QT_TR_NOOP("Charge 0 filtered"),
                                 QT_TR_NOOP("Charge 1 filtered"),
                                 QT_TR_NOOP("Charge 2 filtered"),
                                 QT_TR_NOOP("Charge 0 peak"),
                                 QT_TR_NOOP("Charge 1 peak"),
                                 QT_TR_NOOP("Charge 2 peak"),
                                 QT_TR_NOOP("Charge 0 with gating"),
                                 QT_TR_NOOP("Charge 1 with gating"),
                                 QT_TR_NOOP("Charge 2 with gating")};
    for (QComboBox* combo : {m_ui->comboMuxerChannel0, m_ui->comboMuxerChannel1}) {
        for (int code = 0; code < 16; ++code)
            combo->addItem(tr(names[code]), code);
    }
}

void CorvaneExpertWidget_v2::onDeviceConnected()
{
    // Enabling the container leaves alone what was disabled on its own, such as the timing
    // selectors of a channel with 0 periods or the pages outside expert mode.
    m_ui->baseWidget->setEnabled(true);
}

void CorvaneExpertWidget_v2::onDeviceDisconnected(int)
{
    m_ui->baseWidget->setEnabled(false);
}

void CorvaneExpertWidget_v2::onSetTriggerSources(const QList<QPair<int, QString>>& triggerSources)
{
    m_ui->comboTrigger0Source->clear();
    m_ui->comboTrigger1Source->clear();
    for (const auto& source : triggerSources) {
        m_ui->comboTrigger0Source->addItem(source.second, source.first);
        m_ui->comboTrigger1Source->addItem(source.second, source.first);
    }
    // Clearing the lists lost the selection, and a source reported before the list arrived could
    // not be selected at all. Replaying status 0 selects the stored sources again, or does so at
    // the next show if the page is hidden.
    onDeviceParameterStatusChanged(Trigger0Source, 0);
    onDeviceParameterStatusChanged(Trigger1Source, 0);
}

void CorvaneExpertWidget_v2::onUserParameterStatusChanged(int parameterId, int status)
{
    applyParameterStatus(parameterId, status);
}

void CorvaneExpertWidget_v2::onDeviceParameterStatusChanged(int parameterId, int status)
{
    applyParameterStatus(parameterId, status);
}

void CorvaneExpertWidget_v2::applyParameterStatus(int parameterId, int status)
{
    // Just three statuses change the page: 1 marks a control as changing, 0 and -1 show the stored
    // value and end the mark. Others, such as 2 or 3, leave it as it is.
    if (status != 0 && status != 1 && status != -1)
        return;
    // The page lives in the expert dialog, which is closed nearly always, while a start of a
    // measurement sets a dozen timing parameters at once: restyling hidden controls for each
    // of them held the GUI thread for tens of milliseconds. What it shows is settled when it
    // shows.
    if (!isVisible()) {
        // An id keeps the place of its first arrival and the status of its last. If 1017 gets 1,
        // 1018 gets 1 and 1017 then gets 0, the page later handles 1017 with 0 and 1018 with 1,
        // each once.
        if (!m_pendingStatus.contains(parameterId))
            m_pendingIds.append(parameterId);
        m_pendingStatus.insert(parameterId, status);
        return;
    }
    showParameterStatus(parameterId, status);
}

void CorvaneExpertWidget_v2::showEvent(QShowEvent* event)
{
    CorvaneBaseWidget_v2::showEvent(event);
    // Both containers are emptied before the replay, so a status that arrives meanwhile is not
    // mixed with those being shown. Values are read during the replay, so the page shows what is
    // stored now and not what was stored when the status came.
    const QList<int> ids = std::exchange(m_pendingIds, {});
    const QHash<int, int> statuses = std::exchange(m_pendingStatus, {});
    for (int id : ids)
        showParameterStatus(id, statuses.value(id));
}

void CorvaneExpertWidget_v2::showParameterStatus(int parameterId, int status)
{
    // A waiting write marks the control but leaves its content alone, so the user's choice stays
    // visible. Controls outside the combo and hold-time or periods tables have no such mark.
    if (status == 1) {
        if (QComboBox* combo = m_comboParameters.value(parameterId))
            setChangingParam(combo, true);
        else if (QDoubleSpinBox* box = m_spinParameters.value(parameterId))
            setChangingParam(box, true);
        return;
    }

    const QVariant value = parameterValue(parameterId);
    // Must come before the tables. The trigger and muxer selectors are in m_comboParameters too,
    // and the code below would add an unknown source to them as if it were a time.
    if (applyOwnRule(parameterId, value))
        return;
    if (QComboBox* combo = m_comboParameters.value(parameterId)) {
        if (value.isValid()) {
            int index = combo->findData(value);
            // The device may hold a time that the 1-2-5 series lacks. 1500000, for example, is
            // inserted between 1000000 and 2000000 and then selected.
            if (index < 0) {
                addTimingValue(combo, value);
                index = combo->findData(value);
            }
            if (index < 0)
                qxtLog->debug(UiTag, "unable to set aquisition time", value);
            else
                combo->setCurrentIndex(index);
        }
        setChangingParam(combo, false);
    }
    if (QDoubleSpinBox* box = m_spinParameters.value(parameterId)) {
        setChangingParam(box, false);
        // A missing value reads as 0, which a periods box shows as not used.
        const uint number = value.toUInt();
        box->setValue(number);
        // Filled for the periods boxes; a hold-time box has no dependents and skips the loop. With
        // 0 periods the channel's four time selectors are greyed out.
        const QList<int> dependents = m_timingDependents.values(parameterId);
        for (int dependent : dependents) {
            if (QComboBox* selector = m_comboParameters.value(dependent))
                selector->setEnabled(number != 0);
        }
    }
    if (QDoubleSpinBox* box = m_doubleSpinParameters.value(parameterId))
        box->setValue(value.toFloat());
}

// Returns true when the id belongs to a control with its own display rule, even if the value is
// invalid and nothing was shown, so that the caller does not go on to the tables.
bool CorvaneExpertWidget_v2::applyOwnRule(int parameterId, const QVariant& value)
{
    if (parameterId >= ChannelStateFirst && parameterId <= ChannelStateLast) {
        showChannelState(value);
        return true;
    }
    if (parameterId >= AdcMinValue && parameterId <= AdcRmsValue) {
        // "0.0" until the device has reported a value.
        QLabel* const labels[] = {m_ui->lblAdcMinValue, m_ui->lblAdcMaxValue, m_ui->lblAdcMeanValue,
                                  m_ui->lblAdcRmsValue};
        if (value.isValid())
            labels[parameterId - AdcMinValue]->setText(QString::number(value.toFloat(), 'g', 6));
        return true;
    }
    if (parameterId >= Adc0Invertion && parameterId <= Adc0Invertion + 3) {
        QAbstractButton* const boxes[] = {m_ui->chkboxAdc0Invert, m_ui->chkboxAdc1Invert,
                                          m_ui->chkboxAdc2Invert, m_ui->chkboxAdc3Invert};
        boxes[parameterId - Adc0Invertion]->setChecked(value.toBool());
        return true;
    }
    // A value can be shown properly only once its levels are known, and the two arrive in either
    // order, so both ids end in selectSliderLevel.
    for (const GainSlider& gain : qAsConst(m_gainSliders)) {
        if (parameterId == gain.levelsId) {
            setSliderLevels(gain);
            // Levels that arrive after the value: the slider finds the value among them now.
            selectSliderLevel(gain);
            return true;
        }
        if (parameterId == gain.valueId) {
            selectSliderLevel(gain);
            return true;
        }
    }
    // The first match is enough, since showFilter itself sets each box of that parameter.
    for (const FilterBox& filter : qAsConst(m_filterBoxes)) {
        if (filter.parameterId == parameterId) {
            showFilter(parameterId, value);
            return true;
        }
    }

    switch (parameterId) {
    case SoftwareVersion:
    case HardwareVersion:
    case FirmwareVersion:
        // The three versions share one line, so any of them rewrites it whole.
        if (value.isValid())
            showDeviceInfo();
        return true;
    case InfoString:
        // The text arrives as one line with entries parted by "; ", so "a; b" is shown as two
        // lines.
        if (value.isValid())
            m_ui->textTemperatures->setPlainText(
                value.toString().replace(QStringLiteral("; "), QStringLiteral("\n")));
        return true;
    case ExpertMode: {
        const bool expert = value.toBool();
        // Outside expert mode the parameter pages can be read but not changed; the mode box is set
        // separately below.
        m_ui->stackedParameters->setEnabled(expert);
        // Pages are built anew each time a screen opens: the box shows the true mode, and
        // showing it never writes it.
        const QSignalBlocker blocker(m_ui->checkBoxExpertMode);
        m_ui->checkBoxExpertMode->setChecked(expert);
        return true;
    }
    case GainRpValue:
        // The switch is kept as the float 0 or 1, so the test is made halfway between them.
        m_ui->chkboxPowerExtGain->setChecked(value.toFloat() > 0.5f);
        return true;
    case ClockSource:
        m_ui->chkboxClockSource->setChecked(value.toFloat() > 0.5f);
        return true;
    case GainTvValue:
        showLowHigh(m_ui->radioLowVoltageGain, m_ui->radioHighVoltageGain, value);
        return true;
    case SystemGatingBandwidth:
        showLowHigh(m_ui->radioSystemGatingBandwithLow, m_ui->radioSystemGatingBandwithHigh, value);
        return true;
    case UserGatingBandwidth:
        showLowHigh(m_ui->radioUserGatingBandwithLow, m_ui->radioUserGatingBandwithHigh, value);
        return true;
    case GainPdBandwidth:
        showPdBandwidth(value);
        return true;
    case GainCompensation:
        m_ui->chkboxGainCompensation->setChecked(value.toBool());
        return true;
    case SystemGatingActivation:
        // Any low byte but 0 counts as on here, whereas the muxer flags below demand exactly 1: a
        // 2 would switch gating on and dual mode off.
        m_ui->groupGatingSystem->setChecked(lowestByte(value) != 0);
        return true;
    case UserGatingActivation:
        m_ui->groupGatingUser->setChecked(lowestByte(value) != 0);
        return true;
    case DigitalGating0Activation:
        m_ui->checkDigitalGating0->setChecked(lowestByte(value) != 0);
        return true;
    case DigitalGating1Activation:
        m_ui->checkDigitalGating1->setChecked(lowestByte(value) != 0);
        return true;
    case MuxerDualMode:
        m_ui->chkboxMutexDualMode->setChecked(lowestByte(value) == 1);
        return true;
    case MuxerGating:
        m_ui->chkboxMutexGating->setChecked(lowestByte(value) == 1);
        return true;
    case Trigger0Source:
        selectTriggerSource(m_ui->comboTrigger0Source, value);
        return true;
    case Trigger1Source:
        selectTriggerSource(m_ui->comboTrigger1Source, value);
        return true;
    case MuxerChannel0:
    case MuxerChannel1: {
        QComboBox* combo =
            parameterId == MuxerChannel0 ? m_ui->comboMuxerChannel0 : m_ui->comboMuxerChannel1;
        // The item data are ints, so the value is converted before the search. An unknown code
        // gives -1, which leaves the selector empty instead of showing a wrong channel.
        combo->setCurrentIndex(combo->findData(value.toInt()));
        setChangingParam(combo, false);
        return true;
    }
    default:
        return false;
    }
}

// The low four bits hold the channel and the next four its state bits: 0x32 passes state 3 to the
// lamps of channel 2, Charge 0. A channel without lamps is ignored, and a value that is not a
// number counts as channel 0 with state 0.
void CorvaneExpertWidget_v2::showChannelState(const QVariant& value)
{
    bool ok = false;
    const uint number = value.toUInt(&ok);
    const quint8 byte = ok ? quint8(number & 0xFFu) : 0;
    if (StateLedWidget_v2* lamps = m_channelStateLamps.value(byte & 0x0F))
        lamps->onState(byte >> 4);
}

void CorvaneExpertWidget_v2::showDeviceInfo()
{
    // A version not reported yet reads as 0, so the line may start as "hw 2; fw 0; sw 0" and fill
    // up as the others arrive.
    m_ui->textDeviceInfo->setPlainText(QStringLiteral("hw %1; fw %2; sw %3")
                                           .arg(parameterValue(HardwareVersion).toInt())
                                           .arg(parameterValue(FirmwareVersion).toInt())
                                           .arg(parameterValue(SoftwareVersion).toInt()));
}

// Checks just one button and leaves it to the exclusive group to release the other. A missing
// value reads as 0 and so shows low.
void CorvaneExpertWidget_v2::showLowHigh(QAbstractButton* low, QAbstractButton* high,
                                         const QVariant& value)
{
    if (value.toFloat() > 0.5f)
        high->setChecked(true);
    else
        low->setChecked(true);
}

// 0 checks low and 1 checks high. From 1.5 up, for example at 2, high is checked and both buttons
// are disabled, so the user cannot change the bandwidth.
void CorvaneExpertWidget_v2::showPdBandwidth(const QVariant& value)
{
    const float bandwidth = value.toFloat();
    const QSignalBlocker blocker(m_ui->groupBandwidth);
    // Neither button is checked at exactly 0.5: the group lets both go for the moment.
    m_ui->groupBandwidth->setExclusive(false);
    m_ui->radioHighBandwidth->setChecked(bandwidth > 0.5f);
    m_ui->radioLowBandwidth->setChecked(bandwidth < 0.5f);
    // Restored after both buttons are set; while exclusive, the group would refuse to release its
    // last checked button.
    m_ui->groupBandwidth->setExclusive(true);
    m_ui->radioLowBandwidth->setEnabled(bandwidth < 1.5f);
    m_ui->radioHighBandwidth->setEnabled(bandwidth < 1.5f);
}

void CorvaneExpertWidget_v2::selectTriggerSource(QComboBox* combo, const QVariant& value)
{
    const int index = combo->findData(value.toInt());
    // An unknown source keeps the old selection, as the list may not have been filled yet;
    // onSetTriggerSources selects again once it has.
    if (index >= 0)
        combo->setCurrentIndex(index);
    setChangingParam(combo, false);
}

// Four levels give the positions 0 to 3, and an empty list leaves just 0. The signals are blocked
// because a smaller range can move the slider, which would write a gain nobody chose.
void CorvaneExpertWidget_v2::setSliderLevels(const GainSlider& gain)
{
    const QSignalBlocker blocker(gain.slider);
    gain.slider->setMinimum(0);
    gain.slider->setMaximum(std::max(0, parameterValue(gain.levelsId).toList().size() - 1));
}

// Finds the position whose level matches the stored gain. If none matches, the slider stays where
// it is, but the label still shows the true gain, rounded to whole dB.
void CorvaneExpertWidget_v2::selectSliderLevel(const GainSlider& gain)
{
    const QVariant stored = parameterValue(gain.valueId);
    if (!stored.isValid())
        return;
    const float value = stored.toFloat();
    const QVariantList levels = parameterValue(gain.levelsId).toList();
    for (int i = 0; i < levels.size(); ++i) {
        if (fuzzyEqual(levels.at(i).toFloat(), value)) {
            const QSignalBlocker blocker(gain.slider);
            gain.slider->setValue(i);
            break;
        }
    }
    // The cast is not checked, so the entries of m_gainSliders must hold a QLabel there.
    static_cast<QLabel*>(gain.label)
        ->setText(locale().toString(value, 'f', 0) + QStringLiteral("dB"));
}

// Writes the level taken from the device's own list, which keeps its type and lets
// selectSliderLevel find it again. Before the levels have arrived the list is empty and nothing is
// written.
void CorvaneExpertWidget_v2::writeSliderLevel(const GainSlider& gain)
{
    const QVariantList levels = parameterValue(gain.levelsId).toList();
    const int position = gain.slider->value();
    if (position >= 0 && position < levels.size())
        setParameterValue(gain.valueId, levels.at(position));
}

void CorvaneExpertWidget_v2::writeTestVoltageGain(int index)
{
    const QVariantList levels = parameterValue(GainTvLevels).toList();
    // Low and high make sense just for a list of exactly two levels; with any other length the
    // click writes nothing.
    if (levels.size() == 2 && (index == 0 || index == 1))
        setParameterValue(GainTvValue, levels.at(index));
}

// Box numbers are positions in m_filterBoxes. The stored list is read first so that the other
// limit survives: with {50000, 500000} in 1057, box 4 set to 60 kHz writes {60000, 500000}.
// Without two stored entries there is nothing to merge with, so nothing is written.
void CorvaneExpertWidget_v2::writeFilter(int box)
{
    const FilterBox& filter = m_filterBoxes.at(box);
    QVariantList list = parameterValue(filter.parameterId).toList();
    if (list.size() < 2)
        return;
    list[filter.entry] = float(filter.box->value() * 1000.0);
    setParameterValue(filter.parameterId, list);
}

// The reverse of writeFilter: 500000 is shown as 500 kHz. A bandpass parameter sets two boxes, the
// other filters one.
void CorvaneExpertWidget_v2::showFilter(int parameterId, const QVariant& value)
{
    const QVariantList list = value.toList();
    if (list.size() < 2)
        return;
    for (const FilterBox& filter : qAsConst(m_filterBoxes)) {
        if (filter.parameterId == parameterId)
            filter.box->setValue(list.at(filter.entry).toFloat() / 1000.0);
    }
}

void CorvaneExpertWidget_v2::onGrpBandwidthValueChanged(int value)
{
    // Bandwidths are kept as floats, so the button number 0 or 1 is converted before the write.
    setParameterValue(GainPdBandwidth, float(value));
}

void CorvaneExpertWidget_v2::onGrpSystemGatingBandwidthValueChanged(int value)
{
    setParameterValue(SystemGatingBandwidth, float(value));
}

void CorvaneExpertWidget_v2::onGrpUserGatingBandwidthValueChanged(int value)
{
    setParameterValue(UserGatingBandwidth, float(value));
}

void CorvaneExpertWidget_v2::onGrpTestVoltageGainValueChanged(int value)
{
    writeTestVoltageGain(value);
}

// Finds the parameter by looking the sending control up in the table, so it works just as a slot;
// called directly it has no sender and does nothing. What is written is the item's data, such as
// the plain time or code, not its text.
void CorvaneExpertWidget_v2::onComboBox_activated(int)
{
    auto* combo = qobject_cast<QComboBox*>(sender());
    if (combo)
        setParameterValue(m_comboParameters.key(combo, 0), combo->currentData());
}

// The value is written as a double even though these boxes show whole numbers; showParameterStatus
// reads it back as an unsigned integer.
void CorvaneExpertWidget_v2::onSpinBox_editingFinished()
{
    auto* box = qobject_cast<QDoubleSpinBox*>(sender());
    if (box)
        setParameterValue(m_spinParameters.key(box, 0), box->value());
}

void CorvaneExpertWidget_v2::onDoubleSpinBox_editingFinished()
{
    auto* box = qobject_cast<QDoubleSpinBox*>(sender());
    if (box)
        setParameterValue(m_doubleSpinParameters.key(box, 0), box->value());
}

void CorvaneExpertWidget_v2::onChkboxPowerExtGainClicked(bool checked)
{
    // Read back in applyOwnRule with a threshold of 0.5.
    setParameterValue(GainRpValue, checked ? 1.0f : 0.0f);
}

void CorvaneExpertWidget_v2::onChkboxClockSourceClicked(bool checked)
{
    setParameterValue(ClockSource, checked ? 1.0f : 0.0f);
}

// The argument is ignored, as writeSliderLevel reads the position from the slider itself; the
// index must match the order of m_gainSliders.
void CorvaneExpertWidget_v2::onSliderPdGainValueChanged(int)
{
    writeSliderLevel(m_gainSliders.at(0));
}

void CorvaneExpertWidget_v2::onSliderSystemGatingGainValueChanged(int)
{
    writeSliderLevel(m_gainSliders.at(1));
}

void CorvaneExpertWidget_v2::onSliderUserGatingGainValueChanged(int)
{
    writeSliderLevel(m_gainSliders.at(2));
}

void CorvaneExpertWidget_v2::onChkboxMutexGatingClicked(bool checked)
{
    // Written as an int; applyOwnRule later compares its low byte with 1.
    setParameterValue(MuxerGating, checked ? 1 : 0);
}

void CorvaneExpertWidget_v2::onChkboxMutexDualModeClicked(bool checked)
{
    setParameterValue(MuxerDualMode, checked ? 1 : 0);
}

void CorvaneExpertWidget_v2::onChkboxGainCompensationClicked(bool checked)
{
    setParameterValue(GainCompensation, checked);
}

void CorvaneExpertWidget_v2::onChkboxAdc0InvertClicked(bool checked)
{
    // The four inversion flags have consecutive ids, so the slots below add 1, 2 and 3 to this
    // one.
    setParameterValue(Adc0Invertion, checked);
}

void CorvaneExpertWidget_v2::onChkboxAdc1InvertClicked(bool checked)
{
    setParameterValue(Adc0Invertion + 1, checked);
}

void CorvaneExpertWidget_v2::onChkboxAdc2InvertClicked(bool checked)
{
    setParameterValue(Adc0Invertion + 2, checked);
}

void CorvaneExpertWidget_v2::onChkboxAdc3InvertClicked(bool checked)
{
    setParameterValue(Adc0Invertion + 3, checked);
}

void CorvaneExpertWidget_v2::onCheckBoxExpertModeToggled(bool checked)
{
    // The box itself does not unlock the pages; that happens in applyOwnRule when the status of
    // this parameter comes back.
    setParameterValue(ExpertMode, checked);
}

void CorvaneExpertWidget_v2::onGroupGatingSystemClicked(bool checked)
{
    // The click is written as a bool; on display the low byte is tested, which gives the same on
    // and off.
    setParameterValue(SystemGatingActivation, checked);
}

void CorvaneExpertWidget_v2::onGroupGatingUserClicked(bool checked)
{
    setParameterValue(UserGatingActivation, checked);
}

void CorvaneExpertWidget_v2::onCheckDigitalGating0Clicked(bool checked)
{
    // Written as a single byte, unlike the gating groups above, which write a bool; lowestByte
    // reads both forms.
    setParameterValue(DigitalGating0Activation, QVariant::fromValue<quint8>(checked ? 1 : 0));
}

void CorvaneExpertWidget_v2::onCheckDigitalGating1Clicked(bool checked)
{
    setParameterValue(DigitalGating1Activation, QVariant::fromValue<quint8>(checked ? 1 : 0));
}

// clang-format off
void CorvaneExpertWidget_v2::onSpinboxAdc0Lowpass0UpperEditingFinished() { writeFilter(0); }
// The number is the box's position in m_filterBoxes, six for each ADC: two lowpass, two highpass,
// then the lower and upper bandpass limit. The lower bandpass limit of ADC 1 is therefore 6 + 4 =
// 10.
void CorvaneExpertWidget_v2::onSpinboxAdc0Lowpass1UpperEditingFinished() { writeFilter(1); }
void CorvaneExpertWidget_v2::onSpinboxAdc0Highpass0LowerEditingFinished() { writeFilter(2); }
void CorvaneExpertWidget_v2::onSpinboxAdc0Highpass1LowerEditingFinished() { writeFilter(3); }
void CorvaneExpertWidget_v2::onSpinboxAdc0BandpassLowerEditingFinished() { writeFilter(4); }
void CorvaneExpertWidget_v2::onSpinboxAdc0BandpassUpperEditingFinished() { writeFilter(5); }
void CorvaneExpertWidget_v2::onSpinboxAdc1Lowpass0UpperEditingFinished() { writeFilter(6); }
void CorvaneExpertWidget_v2::onSpinboxAdc1Lowpass1UpperEditingFinished() { writeFilter(7); }
void CorvaneExpertWidget_v2::onSpinboxAdc1Highpass0LowerEditingFinished() { writeFilter(8); }
void CorvaneExpertWidget_v2::onSpinboxAdc1Highpass1LowerEditingFinished() { writeFilter(9); }
void CorvaneExpertWidget_v2::onSpinboxAdc1BandpassLowerEditingFinished() { writeFilter(10); }
void CorvaneExpertWidget_v2::onSpinboxAdc1BandpassUpperEditingFinished() { writeFilter(11); }
// The ADC 2 boxes start at 2 * 6 = 12 and end at 17, the last entry of m_filterBoxes; a number
// beyond that would be out of range in writeFilter.
void CorvaneExpertWidget_v2::onSpinboxAdc2Lowpass0UpperEditingFinished() { writeFilter(12); }
void CorvaneExpertWidget_v2::onSpinboxAdc2Lowpass1UpperEditingFinished() { writeFilter(13); }
void CorvaneExpertWidget_v2::onSpinboxAdc2Highpass0LowerEditingFinished() { writeFilter(14); }
void CorvaneExpertWidget_v2::onSpinboxAdc2Highpass1LowerEditingFinished() { writeFilter(15); }
void CorvaneExpertWidget_v2::onSpinboxAdc2BandpassLowerEditingFinished() { writeFilter(16); }
void CorvaneExpertWidget_v2::onSpinboxAdc2BandpassUpperEditingFinished() { writeFilter(17); }
// clang-format on
