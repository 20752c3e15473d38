#pragma once

#include "data/channelkey.h"
#include "data/parameterinfo.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QSharedPointer>
#include <QVariant>

#include <optional>

class DataContainer;
class DataContainerObserver;
class Parameter;
class ParameterView;

namespace SensitivityCheck {

// Shows and sets the sensitivity level of the sensitivity measurement and the end it was
// measured at.
class ModeWidgetViewModel : public QObject
{
    Q_OBJECT
public:
    explicit ModeWidgetViewModel(QObject* parent = nullptr);
    ~ModeWidgetViewModel() override;

    void setContainer(DataContainer* container);
    // The level is about to be written to the container: until the container reports it, a
    // notice of another level is older than the write (a new check's copied level, say) and
    // does not reach the panel. Only a level that differs from the one last shown is awaited.
    void expectLevel(double level);
    // Whether the PD events are processed again with the filters: only on a sensitivity
    // measurement whose lock is open.
    bool shouldReprocessPdEvents(bool locked) const;

signals:
    void sensitivityLevelChanged(double level);
    void measuredAtChanged(bool measuredAtFarEnd);

public slots:
    void setSensitivityLevel(double level);
    void setMeasuredAt(bool measuredAtFarEnd);
    void addParameterView(ParameterKey parameterKey);
    void clearParameterView(ParameterKey parameterKey);
    void notifySensitivityLevelChanged(ParameterKey paramKey, ParameterInfo paramInfo,
                                       QVariant data, int token);
    void notifyMeasuredAtChanged(ParameterKey paramKey, ParameterInfo paramInfo, QVariant data,
                                 int token);

private:
    void writeLast(int semantic, const QVariant& value);
    const Parameter* lastParameter(int semantic) const;

    DataContainerObserver* m_observer;
    std::optional<float> m_expectedLevel;
    std::optional<float> m_shownLevel;
    QSharedPointer<ParameterView> m_levelView;
    QSharedPointer<ParameterView> m_measuredAtView;
};

// Applies the operator's filter selection to the sensitivity measurement and re-runs the
// processing that depends on it.
class SensitivityViewModel : public QObject
{
    Q_OBJECT
public:
    explicit SensitivityViewModel(QObject* parent = nullptr);

    ModeWidgetViewModel* modeViewModel() const { return m_modeViewModel; }
    void setMeasurement(DataContainer* container);
    void setFilterParameters(const QList<QPair<int, QVariant>>& settings);
    // Clears the PD events and refreshes the sensitivity views; with either channel missing
    // nothing is queued and a warning tells the operator.
    void applyFilter();

private:
    ModeWidgetViewModel* m_modeViewModel;
    DataContainerObserver* m_observer;
};

} // namespace SensitivityCheck
