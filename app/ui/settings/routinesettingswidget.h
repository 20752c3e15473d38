#pragma once

#include "devices/testroutine.h"

#include <QRegularExpression>
#include <QVector>
#include <QWidget>

#include <memory>

class BaseForm;
class QVBoxLayout;
class RoutineSettingsEditWidget;

namespace Ui {
class RoutineSettingsWidget;
}

// The test routine page of the settings screen: switches test routines on or off, lists the
// routines of the routine folder for editing, adds, copies, saves and deletes them, exchanges
// them as ".trt" files and keeps the default routine of the configuration in step with a
// routine of its name. A file operation that fails leaves the list and the configuration as
// they were and is logged.
class RoutineSettingsWidget : public QWidget
{
    Q_OBJECT
public:
    // What the page can show and an HV source may be asked for: a name of at most 70
    // characters, at most ten steps, voltages from 0 to 3 Uo, counts from 0 to 99.
    static constexpr int MaximumNameLength = 70;
    static constexpr double MaximumVoltage = 3.0;
    static constexpr int MaximumCount = 99;
    // Far above any routine the page can make; a larger file is not read.
    static constexpr qint64 MaximumFileSize = 1024 * 1024;

    explicit RoutineSettingsWidget(QWidget* parent = nullptr);
    ~RoutineSettingsWidget() override;

    const QVector<TestRoutine>& testRoutines() const { return m_routines; }
    RoutineSettingsEditWidget* editWidget() const { return m_editWidget; }
    BaseForm* editForm() const { return m_editForm; }
    const Ui::RoutineSettingsWidget& ui() const { return *m_ui; }

    QString uniqueTestRoutineName(const QString& name) const;
    bool containsTestRoutine(const QString& name) const;

    // Reads, checks and lists a routine file as the import does after its dialog; false, with
    // a warning logged and nothing written or listed, when it is refused.
    bool importFile(const QString& path);

    // Empty when the routine may be listed; otherwise why not. Routines of the folder may hold
    // more steps than the page edits (it shows their first ten); imports may not.
    static QString routineProblem(const TestRoutine& routine, bool limitSteps);

public slots:
    void retranslateUi();
    void onUpdateState(bool forceChanged = false);
    void onTestRoutineEnable(bool enabled);
    void onTestRoutineEdit(int index);
    void onTestRoutineAdd();
    void onTestRoutineSave();
    void onTestRoutineRemove();
    void onTestRoutineCopy();
    void onTestRoutineExport();
    void onTestRoutineImport();
    void onTestRoutineChanged(bool forceChanged = false);

private:
    void loadTestRoutines();
    void updateTestRoutineComboBox();
    bool isInList(int index) const { return index >= 0 && index < m_routines.size(); }
    TestRoutine routineAt(int index) const;
    int firstIndexOf(const QString& name) const;
    int lastIndexOf(const QString& name) const;

    std::unique_ptr<Ui::RoutineSettingsWidget> m_ui;
    std::unique_ptr<QVBoxLayout> m_formTop;
    std::unique_ptr<QVBoxLayout> m_formScroll;
    std::unique_ptr<QVBoxLayout> m_formBottom;
    BaseForm* m_editForm = nullptr;
    RoutineSettingsEditWidget* m_editWidget = nullptr;
    QVector<TestRoutine> m_routines;
    const QRegularExpression m_counterPattern{QStringLiteral("-(\\d+)$")};
};
