/*
 * Finds the latest calibration measurement for a phase, loads it into a fresh TDR model and
 * announces through addCurve and removeCurve which keys to draw. The points are then fetched with
 * curvePoints, and the align methods move the pulse so that the calibration cursor falls on a
 * given event time. A task has to be set before setPhase, as storing the task loads nothing by
 * itself. The visibility flag withholds points without touching the model, so a hidden curve can
 * return without being loaded again.
 */
#include "ui/plotscreens/calibrationcurveviewmodel.h"

#include "data/timespan.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "plots/mappingevent.h"
#include "viewmodels/plots/tdrplotviewmodel.h"

#include <QDebug>
#include <QSet>

#include <cfloat>

namespace {

constexpr int CalibrationByLength = 2;
constexpr int CalibrationByVelocity = 3;
constexpr int AllPhases = 1000;

} // namespace

CalibrationCurveViewModel::CalibrationCurveViewModel(QObject* parent)
    : QObject(parent)
{}

CalibrationCurveViewModel::~CalibrationCurveViewModel()
{
    m_task.clear();
    delete m_curveModel;
}

void CalibrationCurveViewModel::setTask(Task* task)
{
    m_task = task;
}

void CalibrationCurveViewModel::setPhase(int phaseId)
{
    if (phaseId == -1) {
        removeAllCurves();
        return;
    }
    if (m_task.isNull()) {
        qDebug() << "[CalibrationCurveViewModel]:"
                 << "Task is null.";
        return;
    }
    const QHash<int, Measurement*> calibrations =
        m_task->latestMeasurementsPerPhase([](const Measurement* measurement) {
            const int kind = measurement->semantic();
            return kind == CalibrationByLength || kind == CalibrationByVelocity;
        });

    // Has to run while the old model exists, because the keys to announce as removed are read from
    // it.
    if (m_curveModel)
        removeAllCurves();

    auto* model = new TdrPlotViewModel;
    if (model != m_curveModel) {
        delete m_curveModel;
        m_curveModel = model;
    }
    // Connected before setTask below, so signals the model sends while taking the task are not
    // missed.
    connect(model, &TdrPlotViewModel::pdChanged, this,
            &CalibrationCurveViewModel::onCalibrationDataChanged);
    connect(model, &TdrPlotViewModel::pdRemoved, this,
            &CalibrationCurveViewModel::onCalibrationDataRemoved);
    connect(model, &TdrPlotViewModel::pdChunkTimeSpansChanged, this,
            &CalibrationCurveViewModel::onCalibrationEventChanged);
    connect(model, &TdrPlotViewModel::cursorsChanged, this,
            &CalibrationCurveViewModel::onCalibrationCursorsChanged);

    // The phase's own calibration wins over the one stored for phase 1000. With calibrations for 0
    // and 1000, asking for phase 1 takes the latter; with neither match, the new model stays
    // without a task.
    for (int phase : {phaseId, AllPhases}) {
        Measurement* measurement = calibrations.value(phase, nullptr);
        if (measurement) {
            model->setTask(m_task.data(), QSet<Measurement*>{measurement}, phase);
            return;
        }
    }
}

void CalibrationCurveViewModel::setCurveVisible(bool visible)
{
    if (visible == m_curveVisible)
        return;
    // Set before the signal, since a receiver that calls curvePoints at once would otherwise get
    // no points.
    m_curveVisible = visible;
    if (visible)
        emit addCurve(firstKey());
    else
        removeAllCurves();
}

bool CalibrationCurveViewModel::hasCurve(int key) const
{
    return m_curveModel && m_curveModel->keys().contains(key);
}

QVector<QPointF> CalibrationCurveViewModel::curvePoints(int key)
{
    if (!m_curveVisible || !m_curveModel)
        return {};
    // Equal flags leave the pulse as recorded, differing flags invert it; this must precede the
    // read that follows.
    m_curveModel->setPdInverted(m_selectedEventFlag != m_calibrationEventFlag);
    return m_curveModel->pdByKey(key);
}

int CalibrationCurveViewModel::firstKey() const
{
    if (!m_curveModel)
        return -1;
    const QList<int> keys = m_curveModel->keys();
    return keys.isEmpty() ? -1 : keys.first();
}

QRectF CalibrationCurveViewModel::boundingRect(int key) const
{
    if (!m_curveModel)
        return QRectF();
    return m_curveModel->pdBoundingRectByKey(key);
}

PlotCursor* CalibrationCurveViewModel::calibrationCursor(int key)
{
    if (!m_curveModel)
        return nullptr;
    if (!hasCurve(key))
        return nullptr;
    const auto& cursors = m_curveModel->cursorsByKey(key);
    if (cursors.isEmpty()) {
        // Without its cursors the whole recording is looked at, so the pulse shows up.
        m_curveModel->setViewTimespan(Timespan(-DBL_MAX, DBL_MAX));
        return nullptr;
    }
    return cursors.first().first;
}

void CalibrationCurveViewModel::alignToEvent(double eventTime, int key, double preTriggerWidth,
                                             double length)
{
    if (eventTime < 0.0)
        return;
    align(eventTime, key, preTriggerWidth, length);
}

void CalibrationCurveViewModel::alignToSelectedEvent(const MappingEvent* event, int key,
                                                     double preTriggerWidth, double length)
{
    if (!event)
        return;
    // The earlier of the two times counts: 7 and 4 align to 4.
    align(qMin(event->time(), event->time2()), key, preTriggerWidth, length);
}

void CalibrationCurveViewModel::align(double offsetTarget, int key, double preTriggerWidth,
                                      double length)
{
    PlotCursor* cursor = calibrationCursor(key);
    if (!cursor)
        return;
    // With the cursor at 2, a target of 5, a pre-trigger width of 1 and a length of 4, the window
    // runs from 1 to 5 and the shift is 3, which carries the pulse from 2 to 5.
    const double c = cursor->position();
    m_curveModel->setViewTimespan(Timespan(c - preTriggerWidth, c - preTriggerWidth + length),
                                  offsetTarget - c);
}

void CalibrationCurveViewModel::removeAllCurves()
{
    if (!m_curveModel)
        return;
    // Only signals are sent; the model keeps its curves, so firstKey can still name one to show
    // again.
    for (int key : m_curveModel->keys())
        emit removeCurve(key);
}

void CalibrationCurveViewModel::onCalibrationDataChanged(int key, int)
{
    emit addCurve(key);
}

void CalibrationCurveViewModel::onCalibrationDataRemoved(int key, int)
{
    emit removeCurve(key);
}

void CalibrationCurveViewModel::onCalibrationEventChanged(int, int phaseId)
{
    emit calibrationEventChanged(phaseId);
}

void CalibrationCurveViewModel::onCalibrationCursorsChanged(int key, int phaseId)
{
    emit calibrationCursorDataChanged(key, phaseId);
}
