#pragma once

#include "cables/abstractvalidator.h"

#include <QPointer>

class Task;

// The rules of a measurement task: 0 tester, 1 station of the task's cable, 2 creation time.
// Valid only while a task is bound and passes them all: a missing task is no complete task.
class TaskValidator : public AbstractValidator
{
    Q_OBJECT
public:
    explicit TaskValidator(QObject* parent = nullptr);
    ~TaskValidator() override;

    // Follows the task's changes from now on; does not validate by itself.
    void setTask(Task* task);
    Task* task() const { return m_task; }

    QValidator::State validateField(QString& input, int& position, int field) override;
    bool check() override;
    QString ruleMessage(int field) const override;

protected:
    bool isComplete() const override { return !m_task.isNull(); }

private:
    QPointer<Task> m_task;
};
