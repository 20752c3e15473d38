#pragma once

#include "data/channelkey.h"
#include "data/datacontaineruuid.h"
#include "data/parameterinfo.h"
#include "data/pdeventid.h"
#include "viewmodels/abstractviewmodel.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QUuid>

class ChannelPlotViewModel;
class DataContainerObserver;
class ParameterView;
class Report;
class ReportObserver;
class TaskObserver;

// The view model of the report open on the reporting screen. It keeps one channel plot view
// model per channel plot of the report and tells the screen by key when one appears, changes or
// goes; it turns a PD event picked on the mapping plot into a TDR plot of the report, removes
// plots on request and keeps the recommendation in step with the report in both directions.
// To find the data of a picked event it follows every measurement of the report's task.
//
// While a print or share job holds the report, the report belongs to the worker: a recommendation
// entered meanwhile is kept and written when the manager reports the job's end.
class ReportViewModel : public AbstractViewModel
{
    Q_OBJECT
public:
    explicit ReportViewModel(QObject* parent = nullptr);
    ~ReportViewModel() override;

    // Null detaches.
    void setReport(Report* report);
    ChannelPlotViewModel* channelPlotViewModel(int key) const;
    // The recommendation the view model holds, as the report has it.
    QString recommendation() const { return m_recommendation; }
    void setRecommendation(const QString& recommendation);

public slots:
    // False when the event's measurement or channels are not (yet) there: nothing was added.
    bool addTdrPlot(PdEventId pdEventId);
    void removePlot(int channelPlotViewModelKey);

signals:
    void recommendationChanged(QString recommendation);
    void channelPlotViewModelChanged(int channelPlotViewModelKey);
    void channelPlotViewModelRemoved(int channelPlotViewModelKey);

private slots:
    void onReportParameterAdded(ParameterKey parameterKey);
    void onReportParameterRemove(ParameterKey parameterKey);
    void onReportTaskAdded(QUuid taskUuid);
    void onReportTaskRemoved(QUuid taskUuid);
    void onReportChannelPlotAdded(ChannelPlotUuid channelPlotUuid);
    void onReportChannelPlotRemove(ChannelPlotUuid channelPlotUuid);
    void onTaskMeasurementAdded(MeasurementUuid measurementUuid, int taskObserverKey);
    void onTaskMeasurementRemoving(MeasurementUuid measurementUuid);
    void onMeasurementChannelAdded(ChannelKey channelKey, int measurementObserverKey);
    void onMeasurementChannelRemove(ChannelKey channelKey, int measurementObserverKey);
    void onMeasurementPdEventViewChanged(int measurementObserverKey);
    void onRecommendationViewChanged();
    void onReportBusyChanged(const QUuid& reportUuid, bool busy);

private:
    struct MeasurementContext;

    void refill(MeasurementContext* context);
    bool isBusy(const Report* report) const;
    void writeRecommendation(Report* report, const QString& recommendation);

    ReportObserver* m_reportObserver;
    QSharedPointer<ParameterView> m_recommendationView;
    QString m_recommendation;
    QString m_enteredRecommendation;
    QHash<QUuid, int> m_taskKeys;
    QHash<int, TaskObserver*> m_taskObservers;
    QHash<QUuid, int> m_measurementKeys;
    QHash<int, DataContainerObserver*> m_measurementObservers;
    QHash<QUuid, MeasurementContext*> m_measurementContexts;
    QHash<ChannelPlotUuid, int> m_channelPlotKeys;
    QHash<int, ChannelPlotViewModel*> m_channelPlotViewModels;
    // Recommendations entered while a job held their report, by report.
    QHash<QUuid, QString> m_pendingRecommendations;
};
