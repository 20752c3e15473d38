#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QVector>

class MappingEvent;
class PlotCursor;
class Task;
class TdrPlotViewModel;

// Supplies the TDR plot with the recorded pulse of the task's calibration, shifted in time so
// that the calibration pulse lies on the first arrival of the PD event the plot shows. The curve
// model is built anew for every phase the plot draws.
class CalibrationCurveViewModel : public QObject
{
    Q_OBJECT
public:
    explicit CalibrationCurveViewModel(QObject* parent = nullptr);
    ~CalibrationCurveViewModel() override;

    void setTask(Task* task);
    void setPhase(int phaseId);
    void setCurveVisible(bool visible);
    bool isCurveVisible() const { return m_curveVisible; }
    bool hasCurve(int key) const;
    QVector<QPointF> curvePoints(int key);
    int firstKey() const;
    QRectF boundingRect(int key) const;
    PlotCursor* calibrationCursor(int key);
    void alignToEvent(double eventTime, int key, double preTriggerWidth, double length);
    void alignToSelectedEvent(const MappingEvent* event, int key, double preTriggerWidth,
                              double length);
    void removeAllCurves();
    void setSelectedEventFlag(bool flag) { m_selectedEventFlag = flag; }
    void setCalibrationEventFlag(bool flag) { m_calibrationEventFlag = flag; }

    TdrPlotViewModel* curveModel() const { return m_curveModel; }

signals:
    void addCurve(int key);
    void removeCurve(int key);
    void calibrationEventChanged(int phaseId);
    void calibrationCursorDataChanged(int key, int phaseId);

public slots:
    void onCalibrationDataChanged(int key, int phaseId);
    void onCalibrationDataRemoved(int key, int phaseId);
    void onCalibrationEventChanged(int key, int phaseId);
    void onCalibrationCursorsChanged(int key, int phaseId);

private:
    void align(double offsetTarget, int key, double preTriggerWidth, double length);

    TdrPlotViewModel* m_curveModel = nullptr;
    bool m_curveVisible = false;
    QPointer<Task> m_task;
    bool m_selectedEventFlag = false;
    bool m_calibrationEventFlag = false;
};
