#pragma once

#include "devices/testroutine.h"

#include <QWidget>

#include <memory>

namespace Ui {
class RoutineSettingsEditWidget;
}

// The editor of one test routine: its name, its step table and the bar plot of its voltages.
// The routine being edited is built from the fields on every call of testRoutine().
class RoutineSettingsEditWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RoutineSettingsEditWidget(QWidget* parent = nullptr);
    ~RoutineSettingsEditWidget() override;

    // A new routine (with a file of its own) of the name as typed and the steps as shown.
    TestRoutine testRoutine() const;
    void setTestRoutine(const TestRoutine& routine);
    void setValidInput(bool valid);

    const Ui::RoutineSettingsEditWidget& ui() const { return *m_ui; }

signals:
    void testRoutineChanged();

public slots:
    void retranslateUi();
    void onTestRoutineChanged();

private:
    std::unique_ptr<Ui::RoutineSettingsEditWidget> m_ui;
    TestRoutine m_routine;
};
