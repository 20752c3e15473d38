#include "common/hvsource/controlwidget.h"

#include "common/hvsource/abstractcontrolviewmodel.h"
#include "common/hvsource/maxvoltages.h"
#include "ui_controlwidget.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDebug>
#include <QDynamicPropertyChangeEvent>
#include <QListView>
#include <QLocale>
#include <QSet>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cmath>

namespace {

// Characters of a mode name the closed box shows before it elides.
constexpr int MinimumModeNameLength = 14;

const char maxVoltagesProperty[] = "MaxVoltages";
constexpr int MaxShots = 999999;
constexpr int MinDurationSeconds = 60;
constexpr int MaxDurationSeconds = 5400;
constexpr int DefaultDurationMaxMinutes = 90;

QString shotCountKey(int mode)
{
    return QStringLiteral("ControlWidget/") + QStringLiteral("ShotCount/Mode%1").arg(mode);
}

QString durationKey(int mode)
{
    return QStringLiteral("ControlWidget/") + QStringLiteral("Duration/Mode%1").arg(mode);
}

QVariant remembered(const QString& key)
{
    return QCoreApplication::instance()->property(key.toLatin1().constData());
}

void remember(const QString& key, double value)
{
    QCoreApplication::instance()->setProperty(key.toLatin1().constData(), value);
}

// a equals b within 1e-12 of the smaller magnitude; two zeros are equal.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// Bounds rounded inward to the box's decimals: a box rounds its range to them, which could
// otherwise put its top above the limit it stands for.
void setRangeInward(QDoubleSpinBox* box, double low, double high)
{
    const double scale = std::pow(10.0, box->decimals());
    // The small allowance keeps an exact bound (2.83 shown as 2.8299999) where it is.
    const double inwardLow = std::ceil(low * scale - 1e-6) / scale;
    const double inwardHigh = std::floor(high * scale + 1e-6) / scale;
    box->setRange(inwardLow, std::max(inwardLow, inwardHigh));
}

OperationModeInfo itemMode(const QVariant& data)
{
    return data.canConvert<OperationModeInfo>() ? data.value<OperationModeInfo>()
                                                : OperationModeInfo();
}

} // namespace

ControlWidget::ControlWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui::ControlWidget)
    , m_sqrt2(std::sqrt(2.0))
{
    Q_INIT_RESOURCE(hvsource);
    m_ui->setupUi(this);
    retranslateUi();
    // A source may offer many modes under long names (a van lists those of every source it
    // carries): the box keeps a width of its own instead of widening the side bar, and its list
    // shows the names whole.
    m_ui->operationModeCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_ui->operationModeCombo->setMinimumContentsLength(MinimumModeNameLength);

    connect(m_ui->voltageSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &ControlWidget::onVoltageValueChanged);
    connect(m_ui->durationSpinBox, qOverload<>(&QAbstractSpinBox::editingFinished), this,
            &ControlWidget::onDurationEditingFinished);
    connect(m_ui->durationSpinBox, qOverload<int>(&DoubleSpinBox::valueChanged), this,
            &ControlWidget::onDurationSpinBoxValueChanged);
    connect(m_ui->operationModeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ControlWidget::onOperationModeComboCurrentIndexChanged);
    connect(m_ui->operationModeCombo, &QComboBox::currentTextChanged, this,
            &ControlWidget::arrangeModeRow);
    connect(m_ui->spinboxVoltageRange, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &ControlWidget::onSpinboxVoltageRangeValueChanged);

    QCoreApplication::instance()->installEventFilter(this);
    m_ui->operationModeStackedWidget->setCurrentWidget(m_ui->notConnectedPage);
    m_ui->operationModeCombo->setView(new QListView(this));

    m_ui->voltageTypeGroup->setId(m_ui->kVPeakRadio, VoltageTypePeak);
    m_ui->voltageTypeGroup->setId(m_ui->kVRmsRadio, VoltageTypeRms);
    m_ui->voltageTypeGroup->setId(m_ui->xU0Radio, VoltageTypeUo);
    connect(m_ui->voltageTypeGroup, &QButtonGroup::idClicked, this,
            &ControlWidget::onVoltageTypeChanged);
    m_ui->voltageTypeGroup->button(m_voltageType)->setChecked(true);

    m_ui->hvChargeProgressBar->setMinimum(0);
    m_ui->spinboxVoltageRange->setSuffix(QLatin1Char(' ') + tr("kV peak max"));
    m_ui->hvImageLabel->setPixmapTinted(false);
}

ControlWidget::~ControlWidget()
{
    delete m_ui;
}

void ControlWidget::retranslateUi()
{
    m_ui->retranslateUi(this);
    arrangeModeRow();
}

void ControlWidget::connectViewModel(AbstractControlViewModel* viewModel)
{
    if (viewModel == m_viewModel)
        return;
    if (m_viewModel) {
        m_viewModel->disconnect(this);
        m_ui->hvOffButton->disconnect(m_viewModel);
    }
    m_viewModel = viewModel;
    m_deviceSignalsConnected = false;
    if (!viewModel) {
        updateControls();
        return;
    }
    connect(viewModel, &AbstractControlViewModel::stateFlagsChanged, this,
            &ControlWidget::onStateFlagsChanged, Qt::UniqueConnection);
    connect(viewModel, &AbstractControlViewModel::operationModeListChanged, this,
            &ControlWidget::onOperationModeListChanged, Qt::UniqueConnection);
    onStateFlagsChanged();
}

void ControlWidget::connectDeviceSignals()
{
    using VM = AbstractControlViewModel;
    const auto unique = Qt::UniqueConnection;
    connect(m_viewModel, &VM::nominalTestVoltageSet, this, &ControlWidget::onNominalTestVoltageSet,
            unique);
    connect(m_viewModel, &VM::operationModeSet, this, &ControlWidget::onOperationModeSet, unique);
    connect(m_viewModel, &VM::testDurationSet, this, &ControlWidget::onTestDurationSet, unique);
    connect(m_viewModel, &VM::voltageChanged, this, &ControlWidget::onVoltageChanged, unique);
    connect(m_viewModel, &VM::voltageRangeChanged, this,
            qOverload<>(&ControlWidget::onVoltageRangeChanged), unique);
    connect(m_viewModel, &VM::cableOperationVoltageChanged, this,
            &ControlWidget::onCableOperationVoltageChanged, unique);
    connect(m_viewModel, &VM::deviceParametersChanged, this,
            &ControlWidget::onDeviceParametersChanged, unique);
    // A plain member function: a unique connection needs a slot or a function pointer.
    connect(m_viewModel, &VM::maximalUserTestVoltageChanged, this,
            &ControlWidget::onMaximalUserTestVoltageChanged, unique);
    connect(m_ui->hvOffButton, &QAbstractButton::clicked, m_viewModel, &VM::hvDischarge, unique);
    m_deviceSignalsConnected = true;
    fillOperationModeList();
    showModeValues();
}

bool ControlWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == maxVoltagesProperty)
        updateVoltageRange(true);
    return QWidget::eventFilter(watched, event);
}

void ControlWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateStateImage();
    arrangeModeRow();
}

// The mode's name stays whole in the closed box: beside its caption while the row is wide
// enough for both, else the box takes a row of its own under the caption.
void ControlWidget::arrangeModeRow()
{
    ComboBox* combo = m_ui->operationModeCombo;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.currentText = combo->currentText();
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, combo);
    // The arrow, frame and padding around the text, whatever the box's width now.
    const int around = combo->width() - field.width();
    const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText()) + around;
    const QMargins margins = m_ui->gridLayout->contentsMargins();
    const int row =
        m_ui->operationModeStackedWidget->contentsRect().width() - margins.left() - margins.right();
    const int beside = row - m_ui->modeLabel->sizeHint().width() - m_ui->modeLayout->spacing();
    const QBoxLayout::Direction direction =
        needed <= beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_ui->modeLayout->direction() != direction)
        m_ui->modeLayout->setDirection(direction);
}

// --- Voltages ------------------------------------------------------------------------------

double ControlWidget::waveformFactor() const
{
    return m_viewModel && m_viewModel->operationMode().operationMode() == OperationModeCosRectTest
               ? 1.0
               : m_sqrt2;
}

double ControlWidget::uoPeak() const
{
    return m_viewModel->cableOperationVoltage() / m_sqrt2 * waveformFactor();
}

double ControlWidget::toDisplayVoltage(double volts) const
{
    if (!m_viewModel)
        return volts * 0.001;
    switch (m_voltageType) {
    case VoltageTypePeak:
        return volts * 0.001;
    case VoltageTypeRms:
        return volts / waveformFactor() * 0.001;
    default: {
        const double u = uoPeak();
        if (u == 0.0) {
            qDebug().noquote() << "[ControlWidget]:"
                               << QStringLiteral("Invalid Cable Operation Voltage: %1kV")
                                      .arg(m_viewModel->cableOperationVoltage());
            return 0.0;
        }
        return volts / u;
    }
    }
}

void ControlWidget::onVoltageValueChanged(double value)
{
    if (!m_viewModel)
        return;
    double volts = 0.0;
    switch (m_voltageType) {
    case VoltageTypePeak:
        volts = value * 1000.0;
        break;
    case VoltageTypeRms:
        volts = value * waveformFactor() * 1000.0;
        break;
    default:
        volts = value * uoPeak();
        break;
    }
    // Never above the maximum in force, whatever the unit's rounding.
    volts = std::min(volts, m_ui->spinboxVoltageRange->value() * 1000.0);
    m_viewModel->setNominalTestVoltage(volts);
}

void ControlWidget::onVoltageTypeChanged(int id)
{
    if (id == m_voltageType)
        return;
    if (!m_viewModel) {
        m_voltageType = id;
        return;
    }
    const double nominal = m_viewModel->nominalTestVoltage();
    m_voltageType = id;
    updateVoltageSpinBoxRange();
    updateVoltageSpinBoxStep();
    m_ui->voltageSpinBox->setValue(toDisplayVoltage(nominal));
}

void ControlWidget::updateVoltageSpinBoxStep()
{
    const bool uo = m_voltageType == VoltageTypeUo;
    m_ui->voltageSpinBox->setSingleStep(uo ? 0.1 : 1.0);
    if (m_ui->voltageSpinBox->decimals() != (uo ? 2 : 1)) {
        m_ui->voltageSpinBox->setDecimals(uo ? 2 : 1);
        // New decimals round the range anew: to nearest, so once more inward.
        updateVoltageSpinBoxRange();
    }
}

void ControlWidget::updateVoltageSpinBoxRange()
{
    const double low = toDisplayVoltage(m_ui->spinboxVoltageRange->minimum() * 1000.0);
    const double high = toDisplayVoltage(m_ui->spinboxVoltageRange->value() * 1000.0);
    setRangeInward(m_ui->voltageSpinBox, low, high);
}

double ControlWidget::otherDevicesVoltageLimit(double maximum) const
{
    return ::otherDevicesVoltageLimit(maximum);
}

void ControlWidget::updateVoltageRange(bool force)
{
    if (!m_viewModel)
        return;
    const QPair<double, double> range = m_viewModel->voltageRange(m_viewModel->operationMode());
    const double high = std::min(range.second, otherDevicesVoltageLimit(range.second));
    const double lowKv = range.first / 1000.0;
    const double highKv = high / 1000.0;
    QDoubleSpinBox* box = m_ui->spinboxVoltageRange;
    const double scale = std::pow(10.0, box->decimals());
    const double inwardLow = std::ceil(lowKv * scale - 1e-6) / scale;
    const double inwardHigh = std::max(inwardLow, std::floor(highKv * scale + 1e-6) / scale);
    if (!force && fuzzyEqual(inwardLow, box->minimum()) && fuzzyEqual(inwardHigh, box->maximum()))
        return;
    box->setRange(inwardLow, inwardHigh);
    box->setValue(inwardHigh);
}

void ControlWidget::onSpinboxVoltageRangeValueChanged(double maxVoltage_kV)
{
    if (!m_viewModel)
        return;
    m_viewModel->setMaximalTestVoltage(maxVoltage_kV * 1000.0);
    updateVoltageSpinBoxRange();
}

void ControlWidget::onMaximalUserTestVoltageChanged(double volts)
{
    m_ui->spinboxVoltageRange->setValue((volts + 500.0) / 1000.0);
}

void ControlWidget::onCableOperationVoltageChanged(double)
{
    updateVoltageSpinBoxRange();
    updateVoltageSpinBoxStep();
}

void ControlWidget::onVoltageRangeChanged(bool force)
{
    updateVoltageRange(force);
    updateVoltageSpinBoxRange();
    updateVoltageSpinBoxStep();
}

void ControlWidget::onVoltageRangeChanged()
{
    onVoltageRangeChanged(true);
}

void ControlWidget::onNominalTestVoltageSet(bool, double voltagePeak)
{
    // Showing the value in force requests nothing: written back at the box's precision it
    // would move the set voltage.
    {
        const QSignalBlocker blocker(m_ui->voltageSpinBox);
        m_ui->voltageSpinBox->setValue(toDisplayVoltage(voltagePeak));
    }
    m_ui->nominalVoltageLabel->setText(QLocale().toString(voltagePeak * 0.001, 'f', 1));
    m_ui->hvChargeProgressBar->setRange(0, int(voltagePeak));
}

void ControlWidget::onVoltageChanged(double voltagePeak)
{
    QProgressBar* bar = m_ui->hvChargeProgressBar;
    bar->setValue(std::clamp(int(std::abs(voltagePeak)), bar->minimum(), bar->maximum()));
    bar->setFormat(
        QStringLiteral("%1 %2").arg(QLocale().toString(voltagePeak * 0.001, 'f', 1), tr("kV")));
}

// --- Modes and durations ---------------------------------------------------------------------

void ControlWidget::onOperationModeListChanged()
{
    fillOperationModeList();
}

void ControlWidget::showModeValues()
{
    const OperationModeInfo mode = m_viewModel->operationMode();
    if (mode.testModeFlags(OperationModeInfo::ModeFlagShotCount) ||
        mode.testModeFlags(OperationModeInfo::ModeFlagTestTime))
        onTestDurationSet(true, m_viewModel->testDuration());
    if (mode.testModeFlags(OperationModeInfo::ModeFlagAdjustableVoltage)) {
        onVoltageRangeChanged(true);
        onVoltageChanged(m_viewModel->voltage());
    }
}

void ControlWidget::onDeviceParametersChanged()
{
    fillOperationModeList();
    showModeValues();
}

void ControlWidget::fillOperationModeList()
{
    ComboBox* combo = m_ui->operationModeCombo;
    combo->clear();
    if (!m_viewModel)
        return;
    const bool blocked = combo->blockSignals(true);
    QList<OperationModeInfo> list = m_viewModel->operationModeList();
    std::sort(list.begin(), list.end());
    QSet<QString> deviceNames;
    for (const OperationModeInfo& mode : qAsConst(list)) {
        if (mode.operationMode() != OperationModeNoise)
            deviceNames.insert(mode.deviceModeName());
    }
    OperationModeInfo current = m_viewModel->operationMode();
    bool listed = false;
    for (const OperationModeInfo& mode : qAsConst(list)) {
        if (mode.operationMode() == OperationModeNoise)
            continue;
        combo->addItem(deviceNames.size() == 1 ? mode.name() : mode.displayName(),
                       QVariant::fromValue(mode));
        listed = listed || (mode.operationMode() == current.operationMode() &&
                            mode.deviceModeName() == current.deviceModeName());
    }
    combo->blockSignals(blocked);
    QListView* view = combo->listView();
    view->setMinimumWidth(view->sizeHintForColumn(0) + 2 * view->frameWidth() +
                          view->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // A mode in force that the list does not hold gives way to the first listed one: the
    // noise measurement is never listed, so it is never chosen in its place.
    if (combo->count() > 0 && current.operationMode() != OperationModeNoise && !listed) {
        current = itemMode(combo->itemData(0));
        m_viewModel->setOperationMode(current);
    }
    onOperationModeSet(true, current);
}

void ControlWidget::onOperationModeComboCurrentIndexChanged(int index)
{
    if (!m_viewModel || index < 0)
        return;
    m_viewModel->setOperationMode(itemMode(m_ui->operationModeCombo->itemData(index)));
}

void ControlWidget::setShortcutSettings(const QVariantHash& settings)
{
    if (!m_shortcutSettings.isSharedWith(settings))
        m_shortcutSettings = settings;
    installShortcuts();
}

QKeySequence ControlWidget::shortcutKeySequence(const QString& key) const
{
    return QKeySequence(m_shortcutSettings.value(key).toString(), QKeySequence::NativeText);
}

void ControlWidget::installShortcuts()
{
    const QString modeKey = QStringLiteral("ShortcutHvOperationMode");
    const QString offKey = QStringLiteral("ShortcutHvOff");
    auto* modeShortcut =
        new QShortcut(shortcutKeySequence(modeKey), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(modeShortcut, &QShortcut::activated, this, &ControlWidget::switchOperationMode);
    m_ui->operationModeCombo->setToolTip(
        shortcutKeySequence(modeKey).toString(QKeySequence::NativeText));
    m_ui->hvOffButton->setShortcut(shortcutKeySequence(offKey));
    m_ui->hvOffButton->setWhatsThis(shortcutKeySequence(offKey).toString(QKeySequence::NativeText));
}

void ControlWidget::switchOperationMode()
{
    ComboBox* combo = m_ui->operationModeCombo;
    if (!combo->isEnabled())
        return;
    const int next = combo->currentIndex() + 1;
    combo->setCurrentIndex(next < combo->count() ? next : 0);
}

void ControlWidget::onOperationModeSet(bool, OperationModeInfo operationModeInfo)
{
    updateControls();
    ComboBox* combo = m_ui->operationModeCombo;
    combo->setEnabled(true);
    int found = -1;
    for (int i = combo->count() - 1; i >= 0; --i) {
        const OperationModeInfo item = itemMode(combo->itemData(i));
        if (item.operationMode() == operationModeInfo.operationMode() &&
            item.deviceModeName() == operationModeInfo.deviceModeName()) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        combo->setEnabled(false);
        qDebug().noquote() << "[ControlWidget]:" << Q_FUNC_INFO << "Can't find operation mode"
                           << operationModeInfo.toString();
        return;
    }
    const int previous = combo->currentIndex();
    const int mode = int(operationModeInfo.operationMode());
    if (m_viewModel && operationModeInfo.testModeFlags(OperationModeInfo::ModeFlagShotCount)) {
        const int shots = std::clamp(remembered(shotCountKey(mode)).toInt(), 1, MaxShots);
        m_viewModel->setTestDuration(TestDuration(shots));
    } else if (m_viewModel &&
               operationModeInfo.testModeFlags(OperationModeInfo::ModeFlagTestTime)) {
        // A mode never given a duration gets a minute, or its own shortest time in whole
        // minutes when that is longer: what the box can show.
        const QVariant stored = remembered(durationKey(mode));
        int seconds = MinDurationSeconds;
        if (stored.isValid()) {
            seconds = stored.toInt();
        } else {
            const QTime shortest = m_viewModel->timeRange().first;
            if (shortest.isValid()) {
                const int minimum = QTime(0, 0).secsTo(shortest);
                seconds = std::max(seconds, (minimum + 59) / 60 * 60);
            }
        }
        seconds = std::clamp(seconds, MinDurationSeconds, MaxDurationSeconds);
        m_viewModel->setTestDuration(TestDuration(QTime(0, 0).addSecs(seconds)));
    }
    combo->setCurrentIndex(found);
    updateVoltageRange(previous != found);
    updateVoltageSpinBoxRange();
    updateVoltageSpinBoxStep();
}

void ControlWidget::onTestDurationSet(bool, TestDuration testDuration)
{
    updateControls();
    DoubleSpinBox* box = m_ui->durationSpinBox;
    // Showing the duration in force requests nothing.
    const QSignalBlocker blocker(box);
    box->setSuffix(QString());
    if (testDuration.type().testFlag(TestDuration::TestDurationShotCount)) {
        box->setMinimum(1);
        box->setMaximum(MaxShots);
        box->setSpecialValueText(QString());
        box->setValue(testDuration.shotCount());
        box->setSuffix(QLatin1Char(' ') +
                       (testDuration.shotCount() <= 1 ? tr("shot") : tr("shots")));
    } else if (testDuration.type().testFlag(TestDuration::TestDurationTime)) {
        const int minutes = QTime(0, 0).secsTo(testDuration.time()) / 60;
        box->setMinimum(std::min(1, minutes));
        // A longer duration (a test routine's) is shown as it is, not cut to the box.
        box->setMaximum(std::max(DefaultDurationMaxMinutes, minutes));
        box->setValue(minutes);
        box->setSuffix(QLatin1Char(' ') + tr("min", "minute"));
        box->setSpecialValueText(QString());
    } else {
        box->setMinimum(0);
        box->setValue(0);
        box->setSpecialValueText(tr("unlimited"));
    }
    // Room for the longest value between the kit's arrows at any font size: the side bar's
    // layout otherwise gave the box less than its text.
    box->setMinimumWidth(
        std::max(box->widthForValues(), box->widthForText(box->specialValueText())));
}

void ControlWidget::onDurationSpinBoxValueChanged(int value)
{
    if (!m_viewModel)
        return;
    const OperationModeInfo mode = m_viewModel->operationMode();
    if (mode.testModeFlags(OperationModeInfo::ModeFlagShotCount))
        m_viewModel->setTestDuration(TestDuration(value));
    else if (mode.testModeFlags(OperationModeInfo::ModeFlagTestTime))
        m_viewModel->setTestDuration(TestDuration(QTime(0, 0).addSecs(value * 60)));
    else
        m_viewModel->setTestDuration(TestDuration());
}

void ControlWidget::onDurationEditingFinished()
{
    if (!m_viewModel)
        return;
    const OperationModeInfo mode = m_viewModel->operationMode();
    const int number = int(mode.operationMode());
    if (mode.testModeFlags(OperationModeInfo::ModeFlagShotCount))
        remember(shotCountKey(number), m_ui->durationSpinBox->value());
    else if (mode.testModeFlags(OperationModeInfo::ModeFlagTestTime))
        remember(durationKey(number), m_ui->durationSpinBox->value() * 60.0);
}

// --- State ---------------------------------------------------------------------------------

void ControlWidget::updateControls()
{
    // A panel left without a view model (its source gone or another panel built) is one that
    // nothing is connected to.
    if (!m_viewModel || !m_viewModel->testStateFlag(AbstractControlViewModel::StateConnected)) {
        m_ui->operationModeStackedWidget->setCurrentWidget(m_ui->notConnectedPage);
        return;
    }
    const OperationModeInfo mode = m_viewModel->operationMode();
    // HV that is on (or asked for) keeps the page with the HV-off button and its shortcut,
    // whatever mode the device has meanwhile taken: the operator must always be able to end it.
    const bool hvLive = m_viewModel->testStateFlag(AbstractControlViewModel::StateHvOn) ||
                        m_viewModel->testStateFlag(AbstractControlViewModel::StateHvRequested);
    if (mode.operationMode() == OperationModeNoise && !hvLive) {
        m_ui->operationModeStackedWidget->setCurrentWidget(m_ui->noisePage);
        return;
    }
    m_ui->operationModeStackedWidget->setCurrentWidget(m_ui->measurementPage);
    const bool routine = !m_viewModel->testRoutineSteps().isEmpty();
    const bool locked = m_viewModel->testStateFlag(AbstractControlViewModel::StateParamsLocked);
    const bool on = m_viewModel->testStateFlag(AbstractControlViewModel::StateHvOn);
    const bool length = mode.testModeFlags(OperationModeInfo::ModeFlagShotCount) ||
                        mode.testModeFlags(OperationModeInfo::ModeFlagTestTime);
    m_ui->durationSpinBox->setVisible(length);
    m_ui->durationSpinBox->setEnabled(!(locked || (routine && on)));
    const bool adjustable = mode.testModeFlags(OperationModeInfo::ModeFlagAdjustableVoltage);
    const bool voltageLocked = (locked && !adjustable) || (routine && on);
    for (QWidget* control :
         {static_cast<QWidget*>(m_ui->voltageSpinBox), static_cast<QWidget*>(m_ui->kVPeakRadio),
          static_cast<QWidget*>(m_ui->kVRmsRadio), static_cast<QWidget*>(m_ui->xU0Radio)})
        control->setEnabled(!voltageLocked);
    const bool withstand = mode.isWithstandMode();
    m_ui->spinboxVoltageRange->setVisible(!withstand);
    m_ui->lblMaxVoltage->setVisible(!withstand);
}

void ControlWidget::onStateFlagsChanged()
{
    updateControls();
    if (!m_viewModel)
        return;
    const bool connected = m_viewModel->testStateFlag(AbstractControlViewModel::StateConnected);
    if (connected && !m_deviceSignalsConnected)
        connectDeviceSignals();
    if (!connected) {
        m_deviceSignalsConnected = false;
        return;
    }
    using VM = AbstractControlViewModel;
    if (m_viewModel->testStateFlag(VM::StateSafetyCircuitOpen)) {
        m_hvState = HvStateSafetyCircuitOpen;
    } else if (m_viewModel->testStateFlag(VM::StateEmergencyStopOpen)) {
        m_hvState = HvStateEmergencyStop;
    } else if (m_viewModel->testStateFlag(VM::StateInterlockOpen)) {
        m_hvState = HvStateInterlock;
    } else if (m_viewModel->testStateFlag(VM::StateHvRequested)) {
        m_hvState = HvStateRequested;
    } else if (m_viewModel->testStateFlag(VM::StateHvOn)) {
        m_hvState = HvStateOn;
    } else {
        m_hvState = HvStateOff;
    }
    updateStateImage();
    if (m_hvState == HvStateSafetyCircuitOpen || m_hvState == HvStateEmergencyStop ||
        m_hvState == HvStateInterlock)
        return;
    m_ui->spinboxVoltageRange->setEnabled(m_hvState == HvStateOff);
}

void ControlWidget::updateStateImage()
{
    QString picture;
    QWidget* page = m_ui->hvOffPage;
    switch (m_hvState) {
    case HvStateEmergencyStop:
        picture = QStringLiteral(":/128x128/notaus.png");
        page = m_ui->emergencyPage;
        break;
    case HvStateInterlock:
        picture = QStringLiteral(":/128x128/interlock.png");
        page = m_ui->interlockPage;
        break;
    case HvStateRequested:
        picture = QStringLiteral(":/128x128/hvon.png");
        break;
    case HvStateOn:
        picture = QStringLiteral(":/128x128/warning.png");
        page = m_ui->hvOnPage;
        break;
    default:
        break;
    }
    QPixmap pixmap;
    if (!picture.isEmpty())
        pixmap = QPixmap(picture).scaled(m_ui->hvImageLabel->size(), Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
    m_ui->stateWidget->setCurrentWidget(page);
    m_ui->hvImageLabel->setPixmap(pixmap);
    m_ui->hvImageLabel->setVisible(!pixmap.isNull());
}
