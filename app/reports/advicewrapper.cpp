#include "reports/advicewrapper.h"

#include "cables/cable.h"
#include "cables/segment.h"
#include "cables/station.h"
#include "cables/terminator.h"
#include "devices/task.h"
#include "ui/plotscreens/adviceplot.h"

#include <QDebug>

#include <cmath>

namespace {

double clampRating(double value)
{
    if (std::isnan(value) || value <= 0.0)
        return 0.0;
    return value > 1.0 ? 1.0 : value;
}

} // namespace

AdviceWrapper::AdviceWrapper(const Task* task, Cable* cable, QObject* parent)
    : QObject(parent)
    , m_cable(cable)
{
    if (!task || !cable) {
        qWarning() << "[AdviceWrapper]:"
                   << "missing information" << static_cast<const void*>(task)
                   << static_cast<const void*>(cable);
        return;
    }
    const Station* stationB = cable->stationB();
    m_measuredAtStationB =
        stationB && !task->stationId().isNull() && task->stationId() == stationB->id();
    const QUuid terminationA = cable->terminationA() ? cable->terminationA()->id() : QUuid();
    const QUuid terminationB = cable->terminationB() ? cable->terminationB()->id() : QUuid();
    for (int phase : cable->phaseIndices()) {
        QHash<int, double>& ratings = m_evaluations[phase];
        ratings.insert(0, clampRating(task->terminationAEvaluation(phase, terminationA)));
        ratings.insert(1, clampRating(task->terminationBEvaluation(phase, terminationB)));
        for (const Segment* segment : cable->segments(phase))
            ratings.insert(segment->position() + 2,
                           clampRating(task->segmentEvaluation(phase, segment->id())));
    }
    m_isValid = true;
}

AdviceWrapper::~AdviceWrapper()
{
    m_calls.close();
}

void AdviceWrapper::renderImage(const QString& filename, int plotWidth, int resolution)
{
    if (!m_isValid)
        return;
    m_calls.call([this, filename, plotWidth,
                  resolution] { renderImageSlot(filename, plotWidth, resolution); },
                 "renderImage");
}

void AdviceWrapper::renderImageSlot(const QString& filename, int plotWidth, int dpi)
{
    if (!m_isValid)
        return;
    AdvicePlot advice;
    advice.setCable(m_cable);
    advice.setReverted(m_measuredAtStationB);
    advice.setStyleSheet(QStringLiteral("CablePlanWidget {background-color: #FFFFFF}"));
    for (auto phase = m_evaluations.cbegin(); phase != m_evaluations.cend(); ++phase) {
        for (auto item = phase.value().cbegin(); item != phase.value().cend(); ++item) {
            if (item.key() == 0)
                advice.setStationAEvaluation(phase.key(), item.value());
            else if (item.key() == 1)
                advice.setStationBEvaluation(phase.key(), item.value());
            else
                advice.setSegmentEvaluation(phase.key(), item.key() - 2, item.value());
        }
    }
    advice.renderImage(filename, plotWidth, dpi);
}
