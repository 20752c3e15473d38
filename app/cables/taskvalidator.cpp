/*
 * Checks that a measurement task names a tester, belongs to a station of its cable and has a
 * readable creation time. setTask binds the task and validates at once, and again when the task
 * changes or is destroyed. The check turns each value into text and sends it through
 * validateField, the same rules that judge typed input; a single message makes the task invalid.
 */
#include "cables/taskvalidator.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "devices/task.h"

#include <QLocale>
#include <QUuid>

TaskValidator::TaskValidator(QObject* parent)
    : AbstractValidator(parent)
{
    // Nothing bound yet: no complete task.
    setValidFlag(false);
}

TaskValidator::~TaskValidator() = default;

void TaskValidator::setTask(Task* task)
{
    // Removes both connections, so neither a change nor the destruction of the former task
    // triggers validation here.
    if (m_task)
        disconnect(m_task, nullptr, this, nullptr);
    m_task = task;
    if (m_task) {
        connect(m_task, &DataContainer::changed, this, &TaskValidator::validate);
        // The guard reads null by then, so the task is seen as gone.
        connect(m_task, &QObject::destroyed, this, &TaskValidator::validate);
    }
    validate();
}

QValidator::State TaskValidator::validateField(QString& input, int&, int field)
{
    const Task* task = m_task;
    if (!task)
        return QValidator::Invalid;
    switch (field) {
    case 0:
        // A name of blanks only names nobody.
        return input.trimmed().isEmpty() ? QValidator::Intermediate : QValidator::Acceptable;
    case 1: {
        // The cable comes from the program's cable manager by the task's cable id; if the core,
        // the manager or the cable is absent, no station can be confirmed.
        CoreContext* core = CoreContext::existingInstance();
        const CableManager* cables = core ? core->cableManager() : nullptr;
        const Cable* cable = cables ? cables->cable(task->cableId()) : nullptr;
        if (!cable)
            return QValidator::Invalid;
        const QUuid id(input);
        // Needed before the comparison: a cable end without station is represented by a null id
        // below, and a null input would match it.
        if (id.isNull())
            return QValidator::Invalid;
        const QUuid stationA = cable->stationA() ? cable->stationA()->id() : QUuid();
        const QUuid stationB = cable->stationB() ? cable->stationB()->id() : QUuid();
        return id == stationA || id == stationB ? QValidator::Acceptable : QValidator::Invalid;
    }
    case 2:
        // Parses with the default locale's long format, the one check() writes with; the two must
        // change together.
        return QLocale().toDateTime(input, QLocale::LongFormat).isValid() ? QValidator::Acceptable
                                                                          : QValidator::Invalid;
    default:
        return QValidator::Invalid;
    }
}

bool TaskValidator::check()
{
    const Task* task = m_task;
    if (!task)
        return false;
    // Anything short of Acceptable sets the message, so the Intermediate state of a blank tester
    // fails as well. The text is taken by value because validateField needs a modifiable string.
    const auto judge = [this](int field, QString text, const QString& message) {
        int position = 0;
        if (validateField(text, position, field) != QValidator::Acceptable)
            setMessage(field, message);
    };
    judge(0, task->tester(), ruleMessage(0));
    judge(1, task->stationId().toString(), ruleMessage(1));
    judge(2, QLocale().toString(task->createdAt(), QLocale::LongFormat), ruleMessage(2));
    return messages().isEmpty();
}

QString TaskValidator::ruleMessage(int field) const
{
    switch (field) {
    case 0:
        return tr("Tester is not set");
    case 1:
        return tr("Station is not set");
    case 2:
        return tr("Creation date is not valid");
    default:
        return QString();
    }
}
