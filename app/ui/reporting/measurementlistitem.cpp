#include "ui/reporting/measurementlistitem.h"

#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/displaytexts.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterhelper.h"
#include "devices/measurement.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

constexpr int DeviceScope = 2;
constexpr int CurrentTestVoltage = 5;
constexpr int MeanCurrentHv = 10015;
constexpr int MeanVoltageHv = 10014;
constexpr int CountedChannelType = 2;
constexpr int AllPhases = 1000;

const char IndicatorStyle[] = "QCheckBox::indicator { background-color: transparent; }";

// The test voltage of the phase with the largest magnitude; 0 when there is none.
double largestTestVoltage(const Data& data)
{
    double largest = 0.0;
    for (int phase : data.phaseIds()) {
        if (phase == AllPhases)
            continue;
        for (const Parameter* parameter :
             data.findParameters(DeviceScope, CurrentTestVoltage, phase)) {
            const double value = parameter->value().toDouble();
            if (std::fabs(value) > std::fabs(largest))
                largest = value;
        }
    }
    return largest;
}

} // namespace

MeasurementListItem::MeasurementListItem(const QString& formName, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(formName);
}

void MeasurementListItem::setUp(Measurement* measurement)
{
    buildForm();
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    m_measurement = measurement;
    fill();
    m_iconLabel->setPixmapTinted(false);
}

void MeasurementListItem::buildForm()
{
    resize(240, 72);
    setWindowTitle(tr("Form"));
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_checkBox = new CheckBox(this);
    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    m_iconLabel = new Label(this);
    m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
    m_iconLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Minimum);
    // Neutral texts until the measurement fills them: an entry without data shows no numbers.
    m_opModeLabel = new Label(QStringLiteral("---"), this);
    m_opModeLabel->setObjectName(QStringLiteral("opModeLabel"));
    QFont bold = m_opModeLabel->font();
    bold.setWeight(QFont::Bold);
    m_opModeLabel->setFont(bold);
    m_voltageLabel = new Label(QStringLiteral("---"), this);
    m_voltageLabel->setObjectName(QStringLiteral("voltageLabel"));
    m_dateTimeLabel = new Label(this);
    m_dateTimeLabel->setObjectName(QStringLiteral("dateTimeLabel"));
    m_dateTimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_eventCountIcon = new Label(this);
    m_eventCountIcon->setObjectName(QStringLiteral("eventCountIcon"));
    m_eventCountIcon->setMinimumHeight(26);
    m_eventCountIcon->setScaledContents(false);
    m_eventCountIcon->setPixmap(
        QPixmap(QStringLiteral(":/icons/26x26/windows8/Medicine/heart_monitor.png")));
    m_eventCountLabel = new Label(this);
    m_eventCountLabel->setObjectName(QStringLiteral("eventCountLabel"));
    m_eventCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The side bar is narrow: the second row's details take the small font, and the cells
    // stand close, so that a whole entry shows at every font size.
    m_gridLayout->setContentsMargins(4, 4, 4, 4);
    m_gridLayout->setHorizontalSpacing(4);
    for (Label* detail : {m_voltageLabel, m_dateTimeLabel, m_eventCountLabel})
        setSmallFont(detail);
    m_gridLayout->addWidget(m_checkBox, 0, 0, 2, 1);
    m_gridLayout->addWidget(m_iconLabel, 0, 1, 2, 1);
    m_gridLayout->addWidget(m_opModeLabel, 0, 2, 1, 4);
    m_gridLayout->addWidget(m_voltageLabel, 1, 2, 1, 1);
    m_gridLayout->addWidget(m_dateTimeLabel, 1, 3, 1, 1);
    m_gridLayout->addWidget(m_eventCountIcon, 1, 4, 1, 1);
    m_gridLayout->addWidget(m_eventCountLabel, 1, 5, 1, 1);
}

void MeasurementListItem::fill()
{
    if (!m_measurement || !m_measurement->data())
        return;
    const Data& data = *m_measurement->data();
    m_operationMode = m_measurement->operationMode();
    const bool flag = readFlag();
    QList<int> phases = data.phaseIds().values();
    std::sort(phases.begin(), phases.end());
    int count = 0;
    for (int phase : phases) {
        if (phase == AllPhases)
            continue;
        int largest = 0;
        for (const AbstractChannel* channel : countedChannels(phase)) {
            if (channel && channel->channelInfo().type == CountedChannelType)
                largest = std::max(largest, channel->chunkCount());
        }
        if (largest > 0) {
            m_phase = phase;
            count = largest;
            break;
        }
    }
    if (m_phase < 0)
        return;
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    m_checkBox->setChecked(flag);
    m_iconLabel->setPixmap(configuration->phasePixmap(m_phase, QSize(26, 26)));
    m_iconLabel->setToolTip(configuration->phaseName(m_phase));
    const double voltage = largestTestVoltage(data);
    if (std::fabs(voltage) <= 1e-12) {
        m_voltageLabel->setText(QStringLiteral("--- "));
    } else {
        QString unit;
        const QString number = ParameterHelper::formatValueRounded(
            voltage, Common::Base::Model::ParameterHelper::testVoltageInfo(), unit, 1.0, 0.0);
        m_voltageLabel->setText(number + QLatin1Char(' ') + unit);
    }
    m_opModeLabel->setText(operationModeText(m_operationMode, true));
    m_eventCountLabel->setText(QString::number(count));
    m_dateTimeLabel->setText(
        QLocale().toString(m_measurement->createdAt().time(), QLocale::ShortFormat));
}

QUuid MeasurementListItem::measurementUuid() const
{
    return m_measurement ? m_measurement->entityId() : QUuid();
}

QList<Label*> MeasurementListItem::labels() const
{
    return {m_iconLabel,     m_opModeLabel,    m_voltageLabel,
            m_dateTimeLabel, m_eventCountIcon, m_eventCountLabel};
}

void MeasurementListItem::setSelected(bool selected)
{
    if (selected) {
        const QPalette::ColorGroup group = palette().currentColorGroup();
        setStyleSheet(QStringLiteral("background-color: ") +
                      palette().color(group, QPalette::Highlight).name());
        setAutoFillBackground(true);
        const QString color =
            QStringLiteral("color: ") + palette().color(group, QPalette::HighlightedText).name();
        for (Label* label : labels())
            label->setStyleSheet(color);
        m_checkBox->setStyleSheet(QLatin1String(IndicatorStyle) + QStringLiteral(" QCheckBox { ") +
                                  color + QStringLiteral(" }"));
    } else {
        setStyleSheet(QString());
        for (Label* label : labels())
            label->setStyleSheet(QString());
        setAutoFillBackground(false);
        m_checkBox->setStyleSheet(QLatin1String(IndicatorStyle));
    }
}

void MeasurementListItem::setChecked(bool checked)
{
    m_checkBox->setChecked(checked);
}

void MeasurementListItem::writeFlagAndNotify(bool checked)
{
    if (!m_measurement)
        return;
    writeFlag(checked);
    emit selectionChanged(checked);
}

void MeasurementListItem::mousePressEvent(QMouseEvent* event)
{
    // An entry that holds the focus already (moved to it when another page went) gets no
    // focus-in from the click: the click still selects it.
    const bool reported = m_focusedByPress;
    m_focusedByPress = false;
    QWidget::mousePressEvent(event);
    if (!reported && event->button() == Qt::LeftButton)
        emit clicked();
}

void MeasurementListItem::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The press that gave the focus follows and must not report the click again.
    m_focusedByPress = event->reason() == Qt::MouseFocusReason;
    if (m_focusedByPress)
        emit clicked();
}

void MeasurementListItem::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("Form"));
        if (m_phase >= 0) {
            m_opModeLabel->setText(operationModeText(m_operationMode, true));
            m_iconLabel->setToolTip(GlobalConfiguration::instance()->phaseName(m_phase));
        }
    }
    QWidget::changeEvent(event);
}

VwdMeasurementListItem::VwdMeasurementListItem(Measurement* measurement, QWidget* parent)
    : MeasurementListItem(QStringLiteral("VwdMeasurementListItem"), parent)
{
    setUp(measurement);
    connect(checkBox(), &CheckBox::stateChanged, this,
            &VwdMeasurementListItem::onVwdCheckBoxChanged);
}

bool VwdMeasurementListItem::isFlagged() const
{
    return readFlag();
}

void VwdMeasurementListItem::onVwdCheckBoxChanged()
{
    writeFlagAndNotify(checkBox()->isChecked());
}

bool VwdMeasurementListItem::readFlag() const
{
    return measurement() && measurement()->isVwd();
}

void VwdMeasurementListItem::writeFlag(bool flag)
{
    measurement()->setVwd(flag);
}

QList<const AbstractChannel*> VwdMeasurementListItem::countedChannels(int phase) const
{
    const QPair<AbstractChannel*, AbstractChannel*> channels = measurement()->vwdChannels(phase);
    return {channels.first, channels.second};
}

LeakCurrentMeasurementListItem::LeakCurrentMeasurementListItem(Measurement* measurement,
                                                               QWidget* parent)
    : MeasurementListItem(QStringLiteral("LeakCurrentMeasurementListItem"), parent)
{
    setUp(measurement);
    connect(checkBox(), &CheckBox::stateChanged, this,
            &LeakCurrentMeasurementListItem::onLeakCurrentCheckBoxChanged);
}

void LeakCurrentMeasurementListItem::onLeakCurrentCheckBoxChanged()
{
    writeFlagAndNotify(checkBox()->isChecked());
}

bool LeakCurrentMeasurementListItem::readFlag() const
{
    return measurement() && measurement()->isLeakCurrent();
}

void LeakCurrentMeasurementListItem::writeFlag(bool flag)
{
    measurement()->setLeakCurrent(flag);
}

QList<const AbstractChannel*> LeakCurrentMeasurementListItem::countedChannels(int phase) const
{
    // The HV source's mean current and voltage, which the list is made of and the
    // leakage-current plot shows.
    const Data& data = *measurement()->data();
    QList<const AbstractChannel*> channels = data.findChannels(DeviceScope, MeanCurrentHv, phase);
    channels += data.findChannels(DeviceScope, MeanVoltageHv, phase);
    return channels;
}
