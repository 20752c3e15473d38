/*
 * Collects a task's ratings per phase at construction and later draws them on a cable plan that
 * goes into a picture file. The constructor fills m_evaluations, and rate() reads it back by the
 * same key numbering. renderImage() either runs renderImageSlot() whole in one GUI-thread call, or
 * goes through a chain of short calls that share m_advice and stops at the first one that is not
 * answered. Both ways give the plot its cable with prepare() before rate() adds the ratings.
 */
#include "reports/advicewrapper.h"

#include "cables/cable.h"
#include "cables/segment.h"
#include "cables/station.h"
#include "cables/terminator.h"
#include "devices/task.h"
#include "plots/cableplanwidget.h"
#include "reports/cableplanwrapper.h"
#include "reports/reportpicture.h"
#include "ui/cables/cableplan.h"
#include "ui/plotscreens/adviceplot.h"

#include <QCoreApplication>
#include <QDebug>
#include <QImage>

#include <cmath>

namespace {

double clampRating(double value)
{
    // NaN compares false with everything, so without its own test it would pass both comparisons
    // and be returned unchanged. 1.3 becomes 1.0, -0.2 becomes 0.0 and 0.4 stays.
    if (std::isnan(value) || value <= 0.0)
        return 0.0;
    return value > 1.0 ? 1.0 : value;
}

} // namespace

// The task is read here and not kept, but the cable pointer is: prepare() hands it to the plot at
// drawing time, so the cable must outlive the last drawing.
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
    // Two null ids would compare equal, so a task without a station is ruled out first and counts
    // as not measured at B.
    const Station* stationB = cable->stationB();
    m_measuredAtStationB =
        stationB && !task->stationId().isNull() && task->stationId() == stationB->id();
    const QUuid terminationA = cable->terminationA() ? cable->terminationA()->id() : QUuid();
    const QUuid terminationB = cable->terminationB() ? cable->terminationB()->id() : QUuid();
    for (int phase : cable->phaseIndices()) {
        QHash<int, double>& ratings = m_evaluations[phase];
        ratings.insert(0, clampRating(task->terminationAEvaluation(phase, terminationA)));
        ratings.insert(1, clampRating(task->terminationBEvaluation(phase, terminationB)));
        // Keys 0 and 1 belong to the terminations, so a segment at position 3 is stored under 5.
        // Insert replaces, so of two segments with the same position in one phase the later rating
        // stays.
        for (const Segment* segment : cable->segments(phase))
            ratings.insert(segment->position() + 2,
                           clampRating(task->segmentEvaluation(phase, segment->id())));
    }
    m_isValid = true;
}

AdviceWrapper::~AdviceWrapper()
{
    // Waits for a GUI-thread call that is running; later ones find the wrapper gone.
    m_calls.close();
    // Moved into a local because the queued deletion runs when this object is already gone, so its
    // lambda must not reach for members.
    AdvicePlot* advice = m_advice;
    m_advice = nullptr;
    if (!advice)
        return;
    if (GuiThreadCaller::inGuiThread())
        delete advice;
    else if (QCoreApplication* application = QCoreApplication::instance())
        // Queued behind every call made before, so nothing uses the plot any more.
        QMetaObject::invokeMethod(
            application, [advice] { delete advice; }, Qt::QueuedConnection);
}

void AdviceWrapper::renderImage(const QString& filename, int plotWidth, int resolution)
{
    if (!m_isValid)
        return;
    // In this mode a single call does everything and m_advice stays null.
    if (ReportPicture::writtenInGuiThread()) {
        m_calls.call([this, filename, plotWidth,
                      resolution] { renderImageSlot(filename, plotWidth, resolution); },
                     "renderImage");
        return;
    }
    // Step by step, so that the GUI thread is held for one short part at a time: the plot is
    // made, given the cable and rated, its plan's scene built with all that, sized and drawn;
    // the picture is encoded and written off it.
    const QSharedPointer<QImage> image = QSharedPointer<QImage>::create();
    // The order matters: each step works on what the one before left in m_advice. The lambdas hold
    // the image by shared pointer, so a call that finishes after this method has given up still
    // has a valid place to write to.
    const bool drawn =
        m_calls.call(
            [this] {
                const CablePlanWidget::SceneInSteps steps;
                m_advice = new AdvicePlot();
            },
            "create") &&
        m_calls.call([this] { prepare(m_advice); }, "setCable") &&
        m_calls.call([this] { rate(m_advice); }, "setEvaluations") &&
        CablePlanWrapper::buildScene(m_calls, [this] { return m_advice->cablePlan(); }) &&
        CablePlanWrapper::layOutPrint(
            m_calls, [this] { return m_advice->cablePlan(); }, plotWidth) &&
        m_calls.call([this, plotWidth] { m_advice->preparePrint(plotWidth); }, "preparePrint") &&
        m_calls.call([this, image] { *image = m_advice->cablePlan()->finishPrintFrame(); },
                     "renderImage");
    if (!drawn)
        return;
    // Put on paper where it is encoded, off the GUI thread.
    const QImage frame = *image;
    // A null frame is not put on paper but goes straight to writeImage(). The outcome of either
    // branch is not passed on to the caller.
    if (frame.isNull())
        CablePlan::writeImage(frame, filename, plotWidth, resolution);
    else
        ReportPicture::write(filename, [frame, filename, plotWidth, resolution] {
            return CablePlan::writeImage(CablePlanWidget::onPaper(frame), filename, plotWidth,
                                         resolution);
        });
}

void AdviceWrapper::renderImageSlot(const QString& filename, int plotWidth, int dpi)
{
    // Tested again because this slot is public and can be called without renderImage().
    if (!m_isValid)
        return;
    // Lives on the stack for this one call, so it must be run in the GUI thread, where widgets may
    // be created and destroyed.
    AdvicePlot advice;
    prepare(&advice);
    rate(&advice);
    CablePlan::writeImage(advice.printImage(plotWidth), filename, plotWidth, dpi);
}

void AdviceWrapper::prepare(AdvicePlot* advice) const
{
    advice->setCable(m_cable);
    advice->setReverted(m_measuredAtStationB);
    advice->setStyleSheet(QStringLiteral("CablePlanWidget {background-color: #FFFFFF}"));
}

// Undoes the numbering of the constructor: key 5 is the segment at position 3. QHash has no fixed
// order of iteration, so the ratings reach the plot in any order of phases and items.
void AdviceWrapper::rate(AdvicePlot* advice) const
{
    for (auto phase = m_evaluations.cbegin(); phase != m_evaluations.cend(); ++phase) {
        for (auto item = phase.value().cbegin(); item != phase.value().cend(); ++item) {
            if (item.key() == 0)
                advice->setStationAEvaluation(phase.key(), item.value());
            else if (item.key() == 1)
                advice->setStationBEvaluation(phase.key(), item.value());
            else
                advice->setSegmentEvaluation(phase.key(), item.key() - 2, item.value());
        }
    }
}
