/*
 * Turns clicks on two buttons into start and save signals and shows the outcome the owner reports
 * back. A click changes nothing here: the start button reads Stop only after setIsMeasuring(true).
 * Two flags, measuring and unsaved data, hold everything the panel knows, and state() derives the
 * published state from them after each report.
 */
#include "ui/measurement/calibrationcontrolwidget.h"

#include "core/globalconfiguration.h"
#include "ui/kit/pushbutton.h"
#include "ui/measurement/savednotice.h"

#include <QStyle>
#include <QVBoxLayout>

namespace {

// Any mode other than this one gets the calibration's texts.
constexpr int SensitivityMode = 1;

QKeySequence shortcutOf(const QString& name)
{
    return QKeySequence::fromString(GlobalConfiguration::instance()->shortcut(name),
                                    QKeySequence::NativeText);
}

} // namespace

CalibrationControlWidget::CalibrationControlWidget(int mode, QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui)
    , m_mode(mode)
{
    // Registering the enum under the name used in the signal's signature lets stateChanged pass
    // through queued connections.
    qRegisterMetaType<ControlState>("ControlState");
    setupUi();
    m_ui->saveButton->setEnabled(false);
    m_ui->saveButton->setText(m_mode == SensitivityMode ? tr("Save Sensitivity")
                                                        : tr("Save Calibration"));
    // Set by hand because setIsMeasuring(false) returns early while m_measuring is already false.
    m_ui->startButton->setProperty("hvready", true);
    // The shortcuts follow the texts because QAbstractButton::setText replaces the shortcut with
    // the text's mnemonic, or with none.
    m_ui->saveButton->setShortcut(shortcutOf(QStringLiteral("ShortcutSaveCalibration")));
    m_ui->startButton->setShortcut(shortcutOf(QStringLiteral("ShortcutStartStop")));
    connect(m_ui->startButton, &QPushButton::clicked, this,
            &CalibrationControlWidget::onStartButtonClicked);
    connect(m_ui->saveButton, &QPushButton::clicked, this,
            &CalibrationControlWidget::onSaveButtonClicked);
}

CalibrationControlWidget::~CalibrationControlWidget()
{
    delete m_ui;
}

void CalibrationControlWidget::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CalibrationControlWidget"));
    resize(227, 164);
    m_ui->verticalLayout = new QVBoxLayout(this);
    m_ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    QMargins margins = m_ui->verticalLayout->contentsMargins();
    margins.setTop(0);
    m_ui->verticalLayout->setContentsMargins(margins);
    m_ui->saveButton = new PushButton(this);
    m_ui->saveButton->setObjectName(QStringLiteral("saveButton"));
    m_ui->saveButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_ui->saveButton->setCheckable(false);
    m_ui->verticalLayout->addWidget(m_ui->saveButton);
    m_ui->widget = new QWidget(this);
    m_ui->widget->setObjectName(QStringLiteral("widget"));
    // The wrapper is at least 70 pixels high and its layout has no margins, so the start button
    // can fill it while the save button keeps a fixed height.
    m_ui->widget->setMinimumSize(0, 70);
    m_ui->verticalLayout_2 = new QVBoxLayout(m_ui->widget);
    m_ui->verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    m_ui->verticalLayout_2->setSpacing(0);
    m_ui->verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    m_ui->startButton = new PushButton(m_ui->widget);
    m_ui->startButton->setObjectName(QStringLiteral("startButton"));
    m_ui->startButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_ui->verticalLayout_2->addWidget(m_ui->startButton);
    m_ui->verticalLayout->addWidget(m_ui->widget);

    setWindowTitle(tr("Form"));
    m_ui->saveButton->setWhatsThis(tr("Save the calibration"));
    m_ui->saveButton->setText(tr("Save Calibration"));
    m_ui->startButton->setWhatsThis(tr("Start the calibration"));
    m_ui->startButton->setText(tr("Start"));
}

// Running outranks unsaved data: with both flags set the state is Running, and DataToSave shows
// once the measurement stops.
ControlState CalibrationControlWidget::state() const
{
    if (m_measuring)
        return ControlState::Running;
    return m_unsavedData ? ControlState::DataToSave : ControlState::Idle;
}

void CalibrationControlWidget::onStartButtonClicked()
{
    emit start();
}

void CalibrationControlWidget::onSaveButtonClicked()
{
    emit save();
}

void CalibrationControlWidget::dataChanged()
{
    m_unsavedData = true;
    m_ui->saveButton->setEnabled(true);
    emit stateChanged(state());
}

void CalibrationControlWidget::dataSaved(int semantic, const QStringList& devicesWithoutData)
{
    Q_UNUSED(semantic)
    m_unsavedData = false;
    // The flag is cleared first, so the state sent next is Idle, or Running if the devices still
    // measure.
    m_ui->saveButton->setEnabled(false);
    emit stateChanged(state());
    reportRecordingSaved(m_mode == SensitivityMode ? tr("Sensitivity saved")
                                                   : tr("Calibration saved"),
                         devicesWithoutData);
}

void CalibrationControlWidget::setIsMeasuring(bool measuring)
{
    // An unchanged value must not restyle the button or emit stateChanged again.
    if (measuring == m_measuring)
        return;
    m_measuring = measuring;
    PushButton* startButton = m_ui->startButton;
    startButton->setText(measuring ? tr("Stop") : tr("Start"));
    startButton->setProperty("hvready", !measuring);
    // The style sheet reads the property only when the button is polished again.
    startButton->style()->unpolish(startButton);
    startButton->style()->polish(startButton);
    // The setText call above dropped the shortcut, so it is set again on every change between
    // Start and Stop.
    startButton->setShortcut(shortcutOf(QStringLiteral("ShortcutStartStop")));
    if (m_mode == SensitivityMode)
        startButton->setWhatsThis(measuring ? tr("Stop the sensitivity check")
                                            : tr("Start the sensitivity check"));
    else
        startButton->setWhatsThis(measuring ? tr("Stop the calibration")
                                            : tr("Start the calibration"));
    // Data reported during a run becomes savable at its end: with m_unsavedData true,
    // setIsMeasuring(false) enables the button and the state sent is DataToSave.
    m_ui->saveButton->setEnabled(!measuring && m_unsavedData);
    emit stateChanged(state());
}

// Switches the whole panel, so the save button is blocked too. Enabling the panel again leaves the
// save button disabled if it was disabled by its own setEnabled(false).
void CalibrationControlWidget::setStartButtonEnabled(bool enabled)
{
    setEnabled(enabled);
}
