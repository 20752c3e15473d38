/*
 * Brings registered views up to date with their parameters. Execution resolves each key through
 * the data object, asks the repository for that parameter's views and hands them to the view
 * service. The job holds keys rather than parameter pointers, so a parameter that is gone by the
 * time it runs is just not found.
 */
#include "data/parameters/parameterrefreshviews.h"

#include "core/globalconfiguration.h"
#include "data/data.h"
#include "data/parameters/parameterviewrepository.h"
#include "viewmodels/viewservice.h"

#include <QDebug>
#include <QStringList>

namespace Jobs {

ParameterRefreshViews::ParameterRefreshViews(const QSharedPointer<Data>& data,
                                             const ParameterKey& key)
    : m_data(data)
    , m_keys{key}
{}

ParameterRefreshViews::ParameterRefreshViews(const QSharedPointer<Data>& data,
                                             const QList<ParameterKey>& keys)
    : m_data(data)
    , m_keys(keys)
{}

QString ParameterRefreshViews::description() const
{
    QStringList items;
    for (const ParameterKey& key : m_keys) {
        const Parameter* parameter = m_data ? m_data->findParameter(key) : nullptr;
        if (!parameter)
            continue;
        const int phase = parameter->parameterInfo().phaseId;
        // Both strings go into one arg call, so a %2 inside a parameter name is not replaced.
        // Phase -1 leaves the part after the @ empty: a parameter Q gives "Q@".
        items.append(QStringLiteral("%1@%2").arg(
            parameter->parameterInfo().name,
            phase == -1 ? QString() : GlobalConfiguration::instance()->phaseName(phase)));
    }
    return QStringLiteral("%1[%2]").arg(AbstractJob::description(),
                                        items.join(QStringLiteral("; ")));
}

bool ParameterRefreshViews::execute()
{
    ParameterViewRepository* repository = parameterViewRepository();
    ViewService* service = viewService();
    for (const ParameterKey& key : qAsConst(m_keys)) {
        Parameter* parameter = m_data ? m_data->findParameter(key) : nullptr;
        if (!parameter) {
            qWarning() << "[Jobs::ParameterRefreshViews]"
                       << "Paramater not found! Skip.";
            continue;
        }
        if (!repository || !service)
            continue;
        // The list holds strong references, so a view dropped elsewhere stays alive through its
        // refresh call.
        const QList<QSharedPointer<ParameterView>> views = repository->views(parameter);
        for (const QSharedPointer<ParameterView>& view : views)
            service->refreshParameterView(parameter, view.data());
    }
    // Skipped keys do not fail the job.
    return true;
}

} // namespace Jobs
