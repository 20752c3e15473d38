/*
 * Lets the operator pick a test routine and confirm it, with the confirm button held back by a
 * countdown and a validity check. exec copies the routine, the stored list, the sources, the
 * voltage and the mode into members and shows the steps before it enters the modal loop. Within
 * that loop a new selection or a timer tick changes the members and calls updateState, which
 * enables the button by isConfirmable. A selection is also written to GlobalConfiguration at once,
 * so it stays in force even when the dialog is then rejected.
 */
#include "ui/measurement/routinesettingsselectdialog.h"

#include "core/globalconfiguration.h"
#include "data/displaytexts.h"
#include "devices/manageddevice.h"
#include "ui/kit/combobox.h"
#include "ui/settings/testroutineplot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

constexpr int CountdownIntervalMs = 1000;

const QString LineSeparator = QStringLiteral("\r\n");
const QChar WarningSign(0x26A0);

// Damped-AC modes count shots, every other mode counts periods.
bool countsShots(OperationMode mode)
{
    switch (mode) {
    case OperationModeDacPos:
    case OperationModeDacNeg:
    case OperationModeDacPosTest:
    case OperationModeDacNegTest:
        return true;
    default:
        return false;
    }
}

bool isInvalidStep(int count, double factor)
{
    // NaN compares false with everything, so the sign test alone would let it through. Zero is
    // accepted for both values.
    return !std::isfinite(factor) || factor < 0.0 || count < 0;
}

// Keeps the steps of one mode as count first, factor second. The voltage field is a multiple of
// the operation voltage here, not a value in volts.
QList<RoutineSettingsSelectDialog::StepPair> stepPairsOf(const TestRoutine& routine,
                                                         OperationMode mode)
{
    QList<RoutineSettingsSelectDialog::StepPair> pairs;
    const QList<TestRoutine::Step> steps = routine.stepsForType(mode);
    for (const TestRoutine::Step& step : steps)
        pairs.append(qMakePair(step.count, step.voltage));
    return pairs;
}

} // namespace

RoutineSettingsSelectDialog::RoutineSettingsSelectDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui)
{
    // The connections below need the widgets that setupUi creates.
    setupUi();
    m_countdownTimer.setInterval(CountdownIntervalMs);
    connect(m_ui->comboBoxTestRoutineSelect, QOverload<int>::of(&QComboBox::currentIndexChanged),
            this, &RoutineSettingsSelectDialog::onTestRoutineSelect);
    connect(m_ui->yesButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->noButton, &QPushButton::clicked, this, &QDialog::reject);
    // The timer repeats until it is stopped, which onTimeout does once the count reaches zero.
    connect(&m_countdownTimer, &QTimer::timeout, this, &RoutineSettingsSelectDialog::onTimeout);
}

RoutineSettingsSelectDialog::~RoutineSettingsSelectDialog()
{
    delete m_ui;
}

void RoutineSettingsSelectDialog::setupUi()
{
    Ui& ui = *m_ui;
    setObjectName(QStringLiteral("RoutineSettingsSelectDialog"));
    resize(618, 440);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    ui.verticalLayout = new QVBoxLayout(this);
    ui.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    ui.label = new QLabel(this);
    ui.label->setObjectName(QStringLiteral("label"));
    ui.verticalLayout->addWidget(ui.label);
    ui.comboBoxTestRoutineSelect = new ComboBox(this);
    ui.comboBoxTestRoutineSelect->setObjectName(QStringLiteral("comboBoxTestRoutineSelect"));
    ui.comboBoxTestRoutineSelect->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui.comboBoxTestRoutineSelect->setMinimumSize(600, 0);
    ui.verticalLayout->addWidget(ui.comboBoxTestRoutineSelect);
    ui.label_2 = new QLabel(this);
    ui.label_2->setObjectName(QStringLiteral("label_2"));
    ui.verticalLayout->addWidget(ui.label_2);
    ui.modeLabel = new QLabel(this);
    ui.modeLabel->setObjectName(QStringLiteral("modeLabel"));
    ui.verticalLayout->addWidget(ui.modeLabel);
    ui.plot = new TestRoutinePlot(this);
    ui.plot->setObjectName(QStringLiteral("plot"));
    ui.plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ui.plot->setMinimumSize(560, 100);
    ui.verticalLayout->addWidget(ui.plot);
    ui.stepsLabel = new QLabel(this);
    ui.stepsLabel->setObjectName(QStringLiteral("stepsLabel"));
    ui.stepsLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    ui.verticalLayout->addWidget(ui.stepsLabel);

    ui.horizontalLayout = new QHBoxLayout();
    ui.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    // Takes up the spare width, which keeps both buttons at the right edge.
    ui.horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    ui.horizontalLayout->addItem(ui.horizontalSpacer);
    ui.yesButton = new QPushButton(this);
    ui.yesButton->setObjectName(QStringLiteral("yesButton"));
    ui.horizontalLayout->addWidget(ui.yesButton);
    ui.noButton = new QPushButton(this);
    ui.noButton->setObjectName(QStringLiteral("noButton"));
    ui.horizontalLayout->addWidget(ui.noButton);
    ui.verticalLayout->addLayout(ui.horizontalLayout);

    setWindowTitle(tr("Select test routine"));
    ui.label->setText(tr("Routine:"));
    ui.label_2->setText(tr("Mode:"));
    // Placeholders: exec replaces this text and the one of stepsLabel before the dialog is shown.
    ui.modeLabel->setText(tr("..."));
    ui.stepsLabel->setText(tr("..."));
    ui.yesButton->setText(tr("Yes"));
    ui.noButton->setText(tr("No"));
}

QStringList RoutineSettingsSelectDialog::stepLines(const QList<StepPair>& steps,
                                                   const QList<ManagedDevice*>& hvSources,
                                                   double operationVoltage, OperationMode opmode)
{
    // The usable range is what all sources share: the highest minimum and the lowest maximum.
    // Sources of 0 to 60000 V and 10000 to 40000 V leave 10000 to 40000 V. Without a source the
    // range stays open upwards and no valid step is clamped. If the ranges do not overlap, every
    // valid step is flagged and shown at the highest minimum.
    double lowest = 0.0;
    double highest = std::numeric_limits<double>::max();
    for (const ManagedDevice* device : hvSources) {
        if (!device)
            continue;
        lowest = std::max(lowest, device->minimumTestVoltage());
        highest = std::min(highest, device->maximumTestVoltage());
    }

    const bool shots = countsShots(opmode);
    // The form of arg that takes several strings fills the places in one pass, so a percent sign
    // in a translated word is not taken for another place.
    const QString lineFormat = QStringLiteral("%1 U\u2080   \t\u2B62 %2 \t\u2B62 %3 %4");
    QStringList lines;
    bool anyOutOfRange = false;
    bool anyInvalid = false;
    for (const StepPair& step : steps) {
        const int count = step.first;
        const double factor = step.second;
        const QString countWord = shots ? (count <= 1 ? tr("shot") : tr("shots"))
                                        : (count <= 1 ? tr("period") : tr("periods"));
        const QString countText = QStringLiteral("%1 %2").arg(count).arg(countWord);
        const QString factorText = QString::number(factor, 'f', 2);
        // A step no source may be driven with gets no voltage of its own: clamping it into
        // the range would show a value the routine does not ask for.
        if (isInvalidStep(count, factor)) {
            anyInvalid = true;
            lines.append(lineFormat.arg(factorText, countText, QStringLiteral("-"), WarningSign));
            continue;
        }
        // The limits are compared in volts before the conversion to kV rms. With a factor of 1.7,
        // an operation voltage of 10000 V and a highest voltage of 15000 V, the step asks for
        // 17000 V, is flagged, and is shown as 15000 / 1.414 / 1000, which is 10.6 kV rms.
        const double voltage = factor * operationVoltage;
        const bool outOfRange = voltage < lowest || voltage > highest;
        anyOutOfRange = anyOutOfRange || outOfRange;
        const double shown = std::max(lowest, std::min(voltage, highest)) / std::sqrt(2.0) / 1000.0;
        const QString voltageText =
            QStringLiteral("%1 %2").arg(QString::number(shown, 'f', 1), tr("kV rms"));
        lines.append(lineFormat.arg(factorText, countText, voltageText,
                                    outOfRange ? QString(WarningSign) : QString()));
    }
    if (anyOutOfRange) {
        // The caller joins the lines with the same separator, so the leading one here puts an
        // empty line above the note.
        lines.append(LineSeparator + WarningSign +
                     tr("automatically adapted to the voltage range of the voltage source"));
    }
    // Both notes can appear together. A clamped step only warns, whereas an invalid one also keeps
    // the routine from being confirmed.
    if (anyInvalid) {
        lines.append(LineSeparator + WarningSign +
                     tr("invalid step values: the routine cannot be started"));
    }
    return lines;
}

// An empty list gives false; isConfirmable tests the routine's step count separately.
bool RoutineSettingsSelectDialog::hasInvalidSteps(const QList<StepPair>& steps)
{
    for (const StepPair& step : steps) {
        if (isInvalidStep(step.first, step.second))
            return true;
    }
    return false;
}

int RoutineSettingsSelectDialog::exec(const QList<ManagedDevice*>& hvSources,
                                      double operationVoltage, OperationMode opmode,
                                      unsigned int timeoutSec)
{
    m_currentRoutine = GlobalConfiguration::instance()->testRoutine();
    // The pointers are kept beyond this call and read again at each selection, so the devices must
    // live for as long as the dialog can be used.
    m_hvSources = hvSources;
    m_operationVoltage = operationVoltage;
    m_opmode = opmode;
    m_routines = TestRoutine::availableRoutines();

    ComboBox* combo = m_ui->comboBoxTestRoutineSelect;
    {
        // Filling the box changes its current index. Unblocked, that would reach
        // onTestRoutineSelect and store the first routine as the configured one.
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (const TestRoutine& routine : qAsConst(m_routines))
            combo->addItem(routine.name());
        // The match is by name. If the configured routine is invalid or not in the list, the box
        // shows no selection, while m_currentRoutine is still the one displayed.
        const int index = m_currentRoutine.isValid()
                              ? combo->findText(m_currentRoutine.name(),
                                                Qt::MatchExactly | Qt::MatchCaseSensitive)
                              : -1;
        combo->setCurrentIndex(index);
    }
    m_ui->noButton->setText(QObject::tr("No"));
    m_ui->modeLabel->setText(operationModeText(opmode, true));
    showRoutine();

    m_remainingSeconds = timeoutSec;
    // A timeout of 3 shows 3, 2 and 1 on the button, then "Yes" at the third tick.
    if (m_remainingSeconds > 0) {
        m_ui->yesButton->setEnabled(false);
        m_ui->yesButton->setText(QString::number(m_remainingSeconds));
        m_ui->yesButton->setFocus();
        m_countdownTimer.start();
    } else {
        // A countdown left running when the dialog was rejected early would otherwise keep ticking
        // into this run.
        m_countdownTimer.stop();
        m_ui->yesButton->setText(QObject::tr("Yes"));
        updateState();
    }
    return QDialog::exec();
}

void RoutineSettingsSelectDialog::showRoutine()
{
    m_ui->plot->setTestRoutine(m_currentRoutine);
    m_ui->stepsLabel->setText(stepLines(stepPairsOf(m_currentRoutine, m_opmode), m_hvSources,
                                        m_operationVoltage, m_opmode)
                                  .join(LineSeparator));
}

void RoutineSettingsSelectDialog::onTestRoutineSelect(int index)
{
    // The index is -1 when the box has no selection. Otherwise it fits m_routines directly,
    // because exec adds the names in list order.
    if (index < 0 || index >= m_routines.size())
        return;
    m_currentRoutine = m_routines.at(index);
    showRoutine();
    GlobalConfiguration::instance()->setTestRoutine(m_currentRoutine);
    updateState();
}

void RoutineSettingsSelectDialog::onTimeout()
{
    // The count is unsigned, so a call at zero without this test would wrap round to a huge number
    // of seconds.
    if (m_remainingSeconds > 0)
        --m_remainingSeconds;
    if (m_remainingSeconds == 0) {
        m_ui->yesButton->setText(QObject::tr("Yes"));
        m_countdownTimer.stop();
    } else {
        m_ui->yesButton->setText(QString::number(m_remainingSeconds));
    }
    // The button may read "Yes" and still be disabled when the routine cannot run.
    updateState();
}

void RoutineSettingsSelectDialog::updateState()
{
    m_ui->yesButton->setEnabled(isConfirmable());
}

bool RoutineSettingsSelectDialog::isConfirmable() const
{
    // A selection made during the countdown cannot enable the button early, since the remaining
    // time is part of the condition.
    if (m_remainingSeconds != 0 || !m_currentRoutine.isValid() || m_currentRoutine.stepCount() <= 0)
        return false;
    // The factor is common to every mode, the counts are those the mode runs with.
    const QVector<TestRoutineStep> steps = m_currentRoutine.steps();
    for (const TestRoutineStep& step : steps) {
        // The count of 0 always passes, so this tests the factor alone. The counts of the chosen
        // mode are tested in the return below.
        if (isInvalidStep(0, step.value(0).toDouble()))
            return false;
    }
    return !hasInvalidSteps(stepPairsOf(m_currentRoutine, m_opmode));
}
