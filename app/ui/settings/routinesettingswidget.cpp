/*
 * Keeps a list of test routines in step, row for row, with a combo box and edits the selected
 * routine in a separate edit widget. Routines enter the list from the routine folder at
 * construction, from an import, or unsaved through add and copy; edits stay in the edit widget
 * until a save writes the file and then replaces the list entry. Slots that change the list do so
 * first, refresh the combo box with its signals blocked, and finish in onUpdateState(), which
 * derives the usable controls. Index -1 stands for no selection.
 */
#include "ui/settings/routinesettingswidget.h"

#include "ui_routinesettingswidget.h"

#include "core/globalconfiguration.h"
#include "ui/filedialog/filedialog.h"
#include "ui/kit/baseform.h"
#include "ui/settings/routinesettingseditwidget.h"

#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

const char* const Tag = "[RoutineSettingsWidget]:";

QVBoxLayout* emptyLayout()
{
    auto* layout = new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Lets the widget take spare room in both directions and, through the retain flag, keep its place
// in the layout while hidden, so onUpdateState() can hide the editor without the rest of the page
// moving.
void setExpanding(QWidget* widget)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

} // namespace

// The widgets are built first, then connected, then filled. Filling runs with signals blocked
// because the slots are already connected; the single onUpdateState(false) at the end sets the
// controls.
RoutineSettingsWidget::RoutineSettingsWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::RoutineSettingsWidget>())
    , m_formTop(emptyLayout())
    , m_formScroll(emptyLayout())
    , m_formBottom(emptyLayout())
{
    m_ui->setupUi(this);
    m_editWidget = new RoutineSettingsEditWidget();
    m_editForm = new BaseForm(m_formTop.get(), m_formScroll.get(), m_formBottom.get(),
                              m_ui->testRoutineEditWidget);
    m_editForm->setObjectName(QStringLiteral("testRoutineEditForm"));
    auto* content = new QVBoxLayout(m_editForm->contentWidget());
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(m_editWidget);
    setExpanding(m_editWidget);
    setExpanding(m_ui->testRoutineEditWidget);
    setExpanding(m_editForm);
    m_ui->gridLayout->addWidget(m_editForm, m_ui->gridLayout->rowCount(), 0);

    connect(GlobalConfiguration::instance(), &GlobalConfiguration::languageChanged, this,
            &RoutineSettingsWidget::retranslateUi);
    connect(m_ui->comboBoxTestRoutineEdit, QOverload<int>::of(&QComboBox::currentIndexChanged),
            this, &RoutineSettingsWidget::onTestRoutineEdit);
    // The lambda calls the slot with its default argument, so an edit is judged by its fingerprint
    // and not forced to count as a change.
    connect(m_editWidget, &RoutineSettingsEditWidget::testRoutineChanged, this,
            [this] { onTestRoutineChanged(); });
    connect(m_ui->pushButtonAdd, &QPushButton::pressed, this,
            &RoutineSettingsWidget::onTestRoutineAdd);
    connect(m_ui->pushButtonSave, &QPushButton::pressed, this,
            &RoutineSettingsWidget::onTestRoutineSave);
    connect(m_ui->pushButtonRemove, &QPushButton::pressed, this,
            &RoutineSettingsWidget::onTestRoutineRemove);
    connect(m_ui->pushButtonCopy, &QPushButton::pressed, this,
            &RoutineSettingsWidget::onTestRoutineCopy);
    connect(m_ui->pushButtonExport, &QPushButton::pressed, this,
            &RoutineSettingsWidget::onTestRoutineExport);
    connect(m_ui->pushButtonImport, &QPushButton::pressed, this,
            &RoutineSettingsWidget::onTestRoutineImport);
    connect(m_ui->checkBoxEnable, &QCheckBox::clicked, this,
            &RoutineSettingsWidget::onTestRoutineEnable);
    retranslateUi();

    loadTestRoutines();
    updateTestRoutineComboBox();

    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const TestRoutine defaultRoutine = configuration->testRoutine();
    const int index = defaultRoutine.isValid() ? firstIndexOf(defaultRoutine.name()) : -1;
    {
        const QSignalBlocker blocker(m_ui->comboBoxTestRoutineEdit);
        // Filling an empty combo box can select its first entry by itself, so the index is set
        // even when it is -1, as for a default routine whose name is not listed.
        m_ui->comboBoxTestRoutineEdit->setCurrentIndex(index);
    }
    {
        const QSignalBlocker blocker(m_editWidget);
        m_editWidget->setTestRoutine(routineAt(index));
    }
    {
        const QSignalBlocker blocker(m_ui->checkBoxEnable);
        m_ui->checkBoxEnable->setChecked(configuration->isTestRoutinesEnabled());
    }
    onUpdateState(false);
}

RoutineSettingsWidget::~RoutineSettingsWidget()
{
    // The titled form refers to its side-area layouts until it is gone.
    delete m_editForm;
}

// Checks name, step count, voltages and counts and returns the first violation as a phrase that
// the callers append to their log line. A missing or non-numeric cell converts to 0 and so passes.
QString RoutineSettingsWidget::routineProblem(const TestRoutine& routine, bool limitSteps)
{
    const QString name = routine.name();
    if (name.isEmpty())
        return QStringLiteral("it has no name");
    if (name.size() > MaximumNameLength)
        return QStringLiteral("its name is longer than %1 characters").arg(MaximumNameLength);
    const TestRoutineSteps steps = routine.steps();
    if (limitSteps && steps.size() > 10)
        return QStringLiteral("it has %1 steps, more than 10").arg(steps.size());
    for (int i = 0; i < steps.size(); ++i) {
        const double voltage = steps.at(i).value(0).toDouble();
        // NaN compares false with both bounds and would slip through without isfinite(). A voltage
        // of 3.2 in the second step gives "step 2 has the voltage 3.2 Uo, outside 0 to 3 Uo".
        if (!std::isfinite(voltage) || voltage < 0.0 || voltage > MaximumVoltage) {
            return QStringLiteral("step %1 has the voltage %2 Uo, outside 0 to %3 Uo")
                .arg(i + 1)
                .arg(voltage)
                .arg(MaximumVoltage);
        }
        for (int column = 1; column <= 3; ++column) {
            const int count = steps.at(i).value(column).toInt();
            if (count < 0 || count > MaximumCount) {
                return QStringLiteral("step %1 has the count %2, outside 0 to %3")
                    .arg(i + 1)
                    .arg(count)
                    .arg(MaximumCount);
            }
        }
    }
    return QString();
}

// Appends without clearing m_routines, so a second call would list the files twice. Oversized,
// unreadable and nameless files are skipped silently; those that break a limit are logged.
void RoutineSettingsWidget::loadTestRoutines()
{
    const QDir folder = TestRoutine::routineDirectory();
    const QFileInfoList entries =
        folder.entryInfoList({QStringLiteral("*") + TestRoutine::fileSuffix()});
    for (const QFileInfo& entry : entries) {
        TestRoutine routine;
        routine.setFileName(entry.absoluteFilePath());
        // The size is tested first, so a file above the limit is not read at all.
        if (entry.size() > MaximumFileSize || !routine.reload() || routine.name().isEmpty())
            continue;
        const QString problem = routineProblem(routine, false);
        if (!problem.isEmpty()) {
            qWarning().noquote() << Tag << "Test routine file" << entry.absoluteFilePath()
                                 << "left out:" << problem;
            continue;
        }
        m_routines.append(routine);
    }
}

// Makes row i show the name of m_routines[i], the pairing that lets the slots use a combo index as
// a list index. Rows are added or dropped at the end and texts rewritten where they differ, so the
// current row survives if it still exists.
void RoutineSettingsWidget::updateTestRoutineComboBox()
{
    QComboBox* combo = m_ui->comboBoxTestRoutineEdit;
    // Without the blocker a change of the current row would run onTestRoutineEdit() and overwrite
    // the editor midway.
    const QSignalBlocker blocker(combo);
    while (combo->count() > m_routines.size())
        combo->removeItem(combo->count() - 1);
    while (combo->count() < m_routines.size())
        combo->addItem(QString());
    for (int i = 0; i < m_routines.size(); ++i) {
        if (combo->itemText(i) != m_routines.at(i).name())
            combo->setItemText(i, m_routines.at(i).name());
    }
}

TestRoutine RoutineSettingsWidget::routineAt(int index) const
{
    return isInList(index) ? m_routines.at(index) : TestRoutine();
}

// Searches the combo box and not m_routines, so it finds a new routine once
// updateTestRoutineComboBox() has run. Gives -1 when no row has exactly this name.
int RoutineSettingsWidget::firstIndexOf(const QString& name) const
{
    return m_ui->comboBoxTestRoutineEdit->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// Needed where a name may be listed twice: an import is appended behind the routine it shares its
// name with, and the search from the end finds the import.
int RoutineSettingsWidget::lastIndexOf(const QString& name) const
{
    QComboBox* combo = m_ui->comboBoxTestRoutineEdit;
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemText(i) == name)
            return i;
    }
    return -1;
}

bool RoutineSettingsWidget::containsTestRoutine(const QString& name) const
{
    for (const TestRoutine& routine : m_routines) {
        if (routine.name() == name)
            return true;
    }
    return false;
}

// Returns a free name unchanged, otherwise counts up its trailing number until a free one turns
// up. With "Testroutine-1" and "Testroutine-2" listed, "Testroutine-1" splits into "Testroutine"
// and 1 and ends as "Testroutine-3"; a taken "Cable" becomes "Cable-1".
QString RoutineSettingsWidget::uniqueTestRoutineName(const QString& name) const
{
    if (!containsTestRoutine(name))
        return name;
    const QRegularExpressionMatch match = m_counterPattern.match(name);
    QString base = name;
    qlonglong counter = 0;
    if (match.hasMatch()) {
        base = name.left(match.capturedStart());
        counter = match.captured(1).toLongLong();
    }
    QString candidate;
    do {
        ++counter;
        candidate = base + QLatin1Char('-') + QString::number(counter);
    } while (containsTestRoutine(candidate));
    return candidate;
}

void RoutineSettingsWidget::retranslateUi()
{
    m_ui->retranslateUi(this);
    m_editWidget->retranslateUi();
    m_editForm->setTitle(tr("Edit test routine"));
}

// Works out the controls afresh from the configuration, the combo index, the editor and the list,
// so it has to run after a change to one of them. forceChanged counts the routine as modified even
// when its fingerprint equals the listed one, as after adding or copying.
void RoutineSettingsWidget::onUpdateState(bool forceChanged)
{
    QList<QPushButton*> buttons{m_ui->pushButtonAdd,    m_ui->pushButtonRemove,
                                m_ui->pushButtonSave,   m_ui->pushButtonCopy,
                                m_ui->pushButtonImport, m_ui->pushButtonExport};
    if (!GlobalConfiguration::instance()->isTestRoutinesEnabled()) {
        m_editWidget->setEnabled(false);
        m_ui->testRoutineEditWidget->hide();
        m_editForm->hide();
        m_ui->comboBoxTestRoutineEdit->setEnabled(false);
        for (QPushButton* button : buttons)
            button->setEnabled(false);
        return;
    }
    m_ui->testRoutineEditWidget->show();
    m_ui->comboBoxTestRoutineEdit->setEnabled(true);
    const int index = m_ui->comboBoxTestRoutineEdit->currentIndex();
    const TestRoutine edited = m_editWidget->testRoutine();
    const bool selected = index >= 0;
    const bool modified =
        forceChanged ||
        (isInList(index) && edited.fingerprint() != m_routines.at(index).fingerprint());
    m_editWidget->setEnabled(isInList(index));
    m_editForm->setVisible(!m_routines.isEmpty());
    const bool fileExists = selected && isInList(index) && m_routines.at(index).exists();
    bool duplicate = false;
    if (selected) {
        for (int i = 0; i < m_routines.size(); ++i) {
            // Compared with the name in the editor, so a clash counts before the routine is saved;
            // its own row is skipped.
            if (i != index && m_routines.at(i).name() == edited.name()) {
                duplicate = true;
                break;
            }
        }
    }
    // A routine without a file can be saved unmodified, which is how a copy or an import with a
    // clashing name can reach the disk later. A name held by another row blocks saving.
    m_ui->pushButtonSave->setEnabled(selected && (modified || !fileExists) && !duplicate);
    // Copy and export work on the list entry, not on the editor, so they wait until both agree.
    m_ui->pushButtonCopy->setEnabled(selected && !modified);
    m_ui->pushButtonExport->setEnabled(selected && !modified);
    m_ui->pushButtonAdd->setEnabled(true);
    m_ui->pushButtonRemove->setEnabled(isInList(index));
    m_ui->pushButtonImport->setEnabled(true);
    m_editWidget->setValidInput(!duplicate);
}

void RoutineSettingsWidget::onTestRoutineEnable(bool enabled)
{
    GlobalConfiguration::instance()->setTestRoutinesEnabled(enabled);
    onUpdateState(false);
}

// Loads the listed routine into the editor and so drops unsaved edits. The index may lie past the
// end after a removal: with two routines left, index 2 becomes 1, and with none left it becomes
// -1.
void RoutineSettingsWidget::onTestRoutineEdit(int index)
{
    if (index > m_routines.size() - 1)
        index = m_routines.size() - 1;
    m_editWidget->setTestRoutine(routineAt(index));
    onUpdateState(false);
}

// The new routine is in the list but not yet saved. Its unique name makes firstIndexOf() find the
// new row, and the forced update comes last so that it outlasts an update caused by loading the
// editor.
void RoutineSettingsWidget::onTestRoutineAdd()
{
    TestRoutine routine(uniqueTestRoutineName(QStringLiteral("Testroutine-1")));
    m_routines.append(routine);
    updateTestRoutineComboBox();
    const int index = firstIndexOf(routine.name());
    {
        const QSignalBlocker blocker(m_ui->comboBoxTestRoutineEdit);
        m_ui->comboBoxTestRoutineEdit->setCurrentIndex(index);
    }
    m_editWidget->setTestRoutine(routineAt(index));
    onUpdateState(true);
}

void RoutineSettingsWidget::onTestRoutineCopy()
{
    const int current = m_ui->comboBoxTestRoutineEdit->currentIndex();
    if (!isInList(current))
        return;
    TestRoutine copy = m_routines.at(current);
    // With the file name kept, the copy would point to the original's file: exists() would report
    // it as saved, and saving it would write to that file.
    copy.setFileName(QString());
    copy.setName(copy.name() + tr(" (copy)"));
    m_routines.append(copy);
    updateTestRoutineComboBox();
    const int index = firstIndexOf(copy.name());
    {
        const QSignalBlocker blocker(m_ui->comboBoxTestRoutineEdit);
        m_ui->comboBoxTestRoutineEdit->setCurrentIndex(index);
    }
    {
        const QSignalBlocker blocker(m_editWidget);
        m_editWidget->setTestRoutine(routineAt(index));
    }
    onUpdateState(true);
}

void RoutineSettingsWidget::onTestRoutineSave()
{
    const int index = m_ui->comboBoxTestRoutineEdit->currentIndex();
    if (!isInList(index))
        return;
    TestRoutine routine = m_editWidget->testRoutine();
    // The file name comes from the list entry, not from the editor, so a routine renamed in the
    // editor is still handed the entry's file.
    routine.setFileName(m_routines.at(index).fileName());
    if (!routine.save()) {
        qWarning().noquote() << Tag << "Test routine" << routine.name() << "could not be saved to"
                             << routine.fileName();
        return;
    }
    m_routines[index] = routine;
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    if (configuration->testRoutine().name() == routine.name())
        configuration->setTestRoutine(routine);
    updateTestRoutineComboBox();
    m_ui->comboBoxTestRoutineEdit->setCurrentIndex(index);
    onUpdateState(false);
}

void RoutineSettingsWidget::onTestRoutineRemove()
{
    const int index = m_ui->comboBoxTestRoutineEdit->currentIndex();
    if (!isInList(index))
        return;
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, tr("Delete"), tr("Do you want to delete this test routine?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    TestRoutine routine = m_routines.at(index);
    // A routine added or copied but never saved has no file to delete.
    if (routine.exists() && !routine.remove()) {
        qWarning().noquote() << Tag << "Test routine" << routine.name()
                             << "could not be deleted:" << routine.fileName();
        return;
    }
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Determined by name before the entry goes; the default then passes to the first routine left,
    // or to an empty one.
    const bool wasDefault = configuration->testRoutine().name() == routine.name();
    m_routines.remove(index);
    if (wasDefault)
        configuration->setTestRoutine(m_routines.isEmpty() ? TestRoutine() : m_routines.first());
    updateTestRoutineComboBox();
    // The index now points to the routine that moved up, or past the end if the last one was
    // removed, which onTestRoutineEdit() corrects.
    onTestRoutineEdit(index);
}

void RoutineSettingsWidget::onTestRoutineExport()
{
    const int index = m_ui->comboBoxTestRoutineEdit->currentIndex();
    if (!isInList(index))
        return;
    FileDialog dialog(FileDialog::Save, this);
    dialog.setWindowTitle(tr("Export test routine"));
    dialog.selectFile(QStringLiteral("Testroutine"));
    dialog.setNameFilter(tr("Test routine") + QStringLiteral(" (*.trt)"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString path = dialog.selectedFile(true);
    if (path.isEmpty())
        return;
    if (!m_routines.at(index).save(path)) {
        qWarning().noquote() << Tag << "Test routine" << m_routines.at(index).name()
                             << "could not be exported to" << path;
    }
}

void RoutineSettingsWidget::onTestRoutineImport()
{
    FileDialog dialog(FileDialog::Open, this);
    dialog.setWindowTitle(tr("Import test routine"));
    dialog.setNameFilter(tr("Test routine") + QStringLiteral(" (*.trt)"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString path = dialog.selectedFile(true);
    if (!path.isEmpty())
        importFile(path);
}

// The order matters: a refusal comes before anything is written, and a failed write before
// anything is listed.
bool RoutineSettingsWidget::importFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.size() > MaximumFileSize) {
        qWarning().noquote() << Tag << "Test routine file" << path << "refused: it holds"
                             << info.size() << "bytes, more than a routine can";
        return false;
    }
    TestRoutine routine;
    if (!routine.load(path)) {
        qWarning().noquote() << Tag << "Test routine file" << path
                             << "refused: it cannot be read as a test routine";
        return false;
    }
    // With true, a file of eleven steps is refused here, while loadTestRoutines() would list the
    // same file from the routine folder.
    const QString problem = routineProblem(routine, true);
    if (!problem.isEmpty()) {
        qWarning().noquote() << Tag << "Test routine file" << path << "refused:" << problem;
        return false;
    }
    // A routine of a name already listed is listed unsaved, for the operator to rename.
    if (!containsTestRoutine(routine.name()) && !routine.save()) {
        qWarning().noquote() << Tag << "Imported test routine" << routine.name()
                             << "could not be written to" << routine.fileName();
        return false;
    }
    m_routines.append(routine);
    updateTestRoutineComboBox();
    const int index = lastIndexOf(routine.name());
    {
        const QSignalBlocker blocker(m_ui->comboBoxTestRoutineEdit);
        m_ui->comboBoxTestRoutineEdit->setCurrentIndex(index);
    }
    onTestRoutineEdit(index);
    return true;
}

void RoutineSettingsWidget::onTestRoutineChanged(bool forceChanged)
{
    onUpdateState(forceChanged);
}
