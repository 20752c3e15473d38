/*
 * Shows the values of the global configuration in a form and writes each one back when the
 * operator finishes editing it. Reset and refresh both end in reloading all fields, which happens
 * with the fields' signals blocked. The two level check boxes share one bit mask in the
 * configuration, which is also passed on to the running logger. Some slots are connected
 * explicitly in the constructor, the others by their names during the form's setup.
 */
#include "ui/settings/developsettingswidget.h"

#include "ui_developsettingswidget.h"

#include "core/globalconfiguration.h"
#include "core/logsetup.h"

#include <qxtlogger.h>

#include <QDir>
#include <QMessageBox>
#include <QSignalBlocker>

namespace {

// The configuration keeps the file size in bytes and the form shows megabytes: 52428800 bytes
// appear as 50, and an entry of 1.5 is stored as 1572864.
constexpr double BytesPerMegabyte = 1024.0 * 1024.0;
// Bits of the stored level mask. They are used to change these two levels without touching the
// others.
constexpr int TraceBit = 1;
constexpr int DebugBit = 2;

// The kit's spin box draws its arrows on both sides of the value.
void widenForArrows(DoubleSpinBox* box)
{
    // Only ever widens: a minimum width from the form that is larger already is kept.
    box->setMinimumWidth(std::max(box->minimumWidth(), box->widthForValues()));
}

} // namespace

DevelopSettingsWidget::DevelopSettingsWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::DevelopSettingsWidget>())
{
    // Setting up the form also connects the slots named on_<object>_<signal>. Renaming such a slot
    // or its widget in the form drops the connection without a compile error.
    m_ui->setupUi(this);
    for (DoubleSpinBox* box : {m_ui->maxFileSizeSpinBox, m_ui->workerThreadTimeoutSpinBox,
                               m_ui->channelCacheTimeoutSpinBox, m_ui->ageOfTaskSpinBox})
        widenForArrows(box);
    // The number fields and the two lower text fields report at the end of editing, not at each
    // keystroke, so half-typed values don't reach the configuration.
    connect(m_ui->resetButton, &QPushButton::clicked, this, &DevelopSettingsWidget::resetSettings);
    connect(m_ui->refreshButton, &QPushButton::clicked, this,
            &DevelopSettingsWidget::updateSettings);
    connect(m_ui->ageOfTaskSpinBox, &QAbstractSpinBox::editingFinished, this,
            &DevelopSettingsWidget::ageOfTaskChanged);
    connect(m_ui->workerThreadTimeoutSpinBox, &QAbstractSpinBox::editingFinished, this,
            &DevelopSettingsWidget::onWorkerThreadTimeoutChanged);
    connect(m_ui->channelCacheTimeoutSpinBox, &QAbstractSpinBox::editingFinished, this,
            &DevelopSettingsWidget::onChannelCacheTimeoutChanged);
    connect(m_ui->maxFileSizeSpinBox, &QAbstractSpinBox::editingFinished, this,
            &DevelopSettingsWidget::onMaxFileSizeChanged);
    connect(m_ui->ncReportPathLineEdit, &QLineEdit::editingFinished, this,
            &DevelopSettingsWidget::onNcReportPathChanged);
    connect(m_ui->popplerCommandLineEdit, &QLineEdit::editingFinished, this,
            &DevelopSettingsWidget::onPopplerCommandChanged);
    // Comes after the connections, which is harmless because loading blocks the fields' signals.
    updateSettings();
}

DevelopSettingsWidget::~DevelopSettingsWidget() = default;

// Resets the keys in the configuration first and then reads them back, so the form shows the
// values now in force and needs no defaults of its own.
void DevelopSettingsWidget::resetSettings()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    configuration->resetDataPath();
    configuration->resetLoggingEnabled();
    configuration->resetWorkerThreadBusyTimeout();
    configuration->resetMaxAgeForResume();
    configuration->resetDataFileSize();
    configuration->resetChannelCacheTimeout();
    configuration->resetNcReportPath();
    configuration->resetPopplerCommand();
    updateSettings();
}

void DevelopSettingsWidget::updateSettings()
{
    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Shown values are not the operator's: nothing is written while they are set.
    const QList<QWidget*> fields{m_ui->loggingCheckBox,
                                 m_ui->dataPathLineEdit,
                                 m_ui->traceLevelCheckBox,
                                 m_ui->debugLevelCheckBox,
                                 m_ui->maxFileSizeSpinBox,
                                 m_ui->workerThreadTimeoutSpinBox,
                                 m_ui->channelCacheTimeoutSpinBox,
                                 m_ui->ageOfTaskSpinBox,
                                 m_ui->ncReportPathLineEdit,
                                 m_ui->popplerCommandLineEdit};
    // The blockers live until the function returns and then restore the signals. Without them,
    // setting the trace box would run applyLogLevels() while the debug box still shows its old
    // state, and that old state would be stored.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QWidget* field : fields)
        blockers.push_back(std::make_unique<QSignalBlocker>(field));
    // Read once, so both level boxes are set from the same mask.
    const int levels = configuration->loggingLevels();
    m_ui->loggingCheckBox->setChecked(configuration->isLoggingEnabled());
    // Setting the text also clears the line edit's modified flag, so a loaded path doesn't count
    // as an edit in on_dataPathLineEdit_editingFinished().
    m_ui->dataPathLineEdit->setText(configuration->dataPath());
    m_ui->traceLevelCheckBox->setChecked((levels & TraceBit) != 0);
    m_ui->debugLevelCheckBox->setChecked((levels & DebugBit) != 0);
    m_ui->maxFileSizeSpinBox->setValue(double(configuration->dataFileSize()) / BytesPerMegabyte);
    m_ui->workerThreadTimeoutSpinBox->setValue(double(configuration->workerThreadBusyTimeout()));
    m_ui->channelCacheTimeoutSpinBox->setValue(double(configuration->channelCacheTimeout()));
    m_ui->ageOfTaskSpinBox->setValue(configuration->maxAgeForResume());
    m_ui->ncReportPathLineEdit->setText(configuration->ncReportPath());
    m_ui->popplerCommandLineEdit->setText(configuration->popplerCommand());
}

// Listens to clicked, which a check box emits for the operator's action but not for setChecked().
void DevelopSettingsWidget::on_loggingCheckBox_clicked(bool checked)
{
    GlobalConfiguration::instance()->setLoggingEnabled(checked);
}

void DevelopSettingsWidget::on_dataPathLineEdit_editingFinished()
{
    // Focus leaving the field ends editing as well, also when the warning below takes it: only
    // an edit is checked, and only once.
    if (!m_ui->dataPathLineEdit->isModified())
        return;
    // Has to be cleared before the message box opens: the box takes the focus, which ends editing
    // again and would re-enter this slot with the flag still set.
    m_ui->dataPathLineEdit->setModified(false);
    const QString path = m_ui->dataPathLineEdit->text();
    // The check only informs. The path is stored after the warning as well, so a folder can be
    // entered before it exists.
    if (!QDir(path).exists()) {
        QMessageBox::warning(this, QStringLiteral("Wrong Data path"),
                             QStringLiteral("Data Path does not exist!"), QMessageBox::Ok);
    }
    GlobalConfiguration::instance()->setDataPath(path);
}

// The new state is not taken from the argument, because applyLogLevels() reads both boxes itself.
void DevelopSettingsWidget::on_traceLevelCheckBox_toggled(bool)
{
    applyLogLevels();
}

void DevelopSettingsWidget::on_debugLevelCheckBox_toggled(bool)
{
    applyLogLevels();
}

// Rebuilds the mask from both boxes, stores it and applies it to the logger.
void DevelopSettingsWidget::applyLogLevels()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Clears just the two bits shown here and keeps the rest. With a stored 7, trace off and debug
    // on, 7 becomes 4 and then 6.
    int levels = configuration->loggingLevels() & ~(TraceBit | DebugBit);
    if (m_ui->traceLevelCheckBox->isChecked())
        levels |= TraceBit;
    if (m_ui->debugLevelCheckBox->isChecked())
        levels |= DebugBit;
    configuration->setLoggingLevels(levels);
    // Enabling only adds levels, so all are switched off first; otherwise a level just unchecked
    // would go on being logged.
    qxtLog->disableAllLogLevels();
    // The mask is limited to the levels the logger knows, so other stored bits don't reach it.
    qxtLog->enableLogLevels(QxtLogger::LogLevels(levels & QxtLogger::AllLevels));
    // The operator's notifications keep their own levels: trace and debug entries are for the
    // log, not for pop-ups.
    if (qxtLog->allEngines().contains(LogSetup::uiLoggerName)) {
        qxtLog->disableAllLogLevels(LogSetup::uiLoggerName);
        qxtLog->enableLogLevels(LogSetup::uiLoggerName, QxtLogger::InfoLevel |
                                                            QxtLogger::WarningLevel |
                                                            QxtLogger::ErrorLevel);
    }
}

// The configuration takes a whole number here, so a fraction in the field is cut off: 2.9 is
// stored as 2.
void DevelopSettingsWidget::ageOfTaskChanged()
{
    GlobalConfiguration::instance()->setMaxAgeForResume(int(m_ui->ageOfTaskSpinBox->value()));
}

// Converted to a whole number by truncation, in the same unit the field shows.
void DevelopSettingsWidget::onWorkerThreadTimeoutChanged()
{
    GlobalConfiguration::instance()->setWorkerThreadBusyTimeout(
        qint64(m_ui->workerThreadTimeoutSpinBox->value()));
}

void DevelopSettingsWidget::onChannelCacheTimeoutChanged()
{
    GlobalConfiguration::instance()->setChannelCacheTimeout(
        qint64(m_ui->channelCacheTimeoutSpinBox->value()));
}

// Multiplies before converting, so fractions of a megabyte survive as bytes; converting first
// would turn 1.5 into 1.
void DevelopSettingsWidget::onMaxFileSizeChanged()
{
    GlobalConfiguration::instance()->setDataFileSize(
        qint64(m_ui->maxFileSizeSpinBox->value() * BytesPerMegabyte));
}

// Stored as typed, with no check that the location exists.
void DevelopSettingsWidget::onNcReportPathChanged()
{
    GlobalConfiguration::instance()->setNcReportPath(m_ui->ncReportPathLineEdit->text());
}

void DevelopSettingsWidget::onPopplerCommandChanged()
{
    GlobalConfiguration::instance()->setPopplerCommand(m_ui->popplerCommandLineEdit->text());
}
