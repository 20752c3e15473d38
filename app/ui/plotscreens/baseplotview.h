/*
 * Keeps a set of plot view models under integer view keys and passes tasks, measurements and time
 * spans on to them, together with the phase stored for the key. The derived template turns model
 * data into datasets of one plot widget: charge points become sticks under the data key, voltage
 * points become a line under the negated key, so both curves of one data key can stand in the
 * widget together. The models belong to the view; the widget pointer starts null, has to be set by
 * the subclass and is not deleted here.
 */
#pragma once

#include "core/globalconfiguration.h"
#include "data/timespan.h"
#include "devices/measurement.h"
#include "plots/axissettings.h"
#include "plots/curvestyle.h"
#include "viewmodels/measurementfilter.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <cmath>

class Task;

// Binds one plot widget to one plot view model per view key. The view owns the models.
template <typename Widget, typename ViewModel> class BasePlotView
{
public:
    BasePlotView() = default;
    // Copying is ruled out because two views holding the same model pointers would both delete
    // them.
    BasePlotView(const BasePlotView&) = delete;
    BasePlotView& operator=(const BasePlotView&) = delete;
    virtual ~BasePlotView()
    {
        qDeleteAll(viewModels);
        viewModels.clear();
        phaseByKey.clear();
    }

    // Takes ownership of the model. A key already in use has its old model deleted first, so
    // pointers fetched earlier through viewModel(key) dangle after the call.
    void addViewModel(int key, int phase, ViewModel* viewModel)
    {
        if (viewModels.contains(key)) {
            delete viewModels.take(key);
            phaseByKey.remove(key);
        }
        viewModels.insert(key, viewModel);
        phaseByKey.insert(key, phase);
    }

    virtual void resetViewTimespans()
    {
        for (ViewModel* viewModel : qAsConst(viewModels))
            viewModel->setViewTimespan(Timespan());
    }

    int phaseOfKey(int key) const { return phaseByKey.value(key, -1); }
    QList<int> keys() const { return viewModels.keys(); }
    ViewModel* viewModel(int key) const { return viewModels.value(key, nullptr); }
    Widget* widget() const { return plotWidget; }

    void setMeasurement(Task* task, Measurement* measurement)
    {
        const QSet<Measurement*> only{measurement};
        for (auto it = viewModels.cbegin(); it != viewModels.cend(); ++it)
            it.value()->setTask(task, only, phaseOfKey(it.key()));
    }

    void setTask(Task* task, int semantic, bool latestOnly)
    {
        const MeasurementFilter filter(semantic, latestOnly);
        for (auto it = viewModels.cbegin(); it != viewModels.cend(); ++it)
            it.value()->setTask(task, phaseOfKey(it.key()), filter);
    }

    void setTask(Task* task, const QSet<MeasurementFilter>& filters)
    {
        for (auto it = viewModels.cbegin(); it != viewModels.cend(); ++it)
            it.value()->setTask(task, phaseOfKey(it.key()), filters);
    }

protected:
    Widget* plotWidget = nullptr;
    QHash<int, int> phaseByKey;
    QHash<int, ViewModel*> viewModels;
};

// Adds the charge sticks and the symmetric voltage curve to a plot view.
template <typename Widget, typename ViewModel>
class BaseChargeVoltagePlotView : public BasePlotView<Widget, ViewModel>
{
public:
    using Base = BasePlotView<Widget, ViewModel>;

    const QVector<QPointF>& curveData(int dataKey, int viewKey, int kind) const
    {
        // A reference is returned, so the fallback has to outlive the call; a local vector would
        // leave the caller with a dangling reference.
        static const QVector<QPointF> empty;
        ViewModel* model = Base::viewModel(viewKey);
        if (!model)
            return empty;
        if (kind == 0)
            return model->chargeByKey(dataKey);
        if (kind == 1)
            return model->voltageByKey(dataKey);
        return empty;
    }

    // The charge points the detect level keeps: all when the level is (near) zero.
    static QVector<QPointF> aboveDetectLevel(const QVector<QPointF>& points, double level)
    {
        // Levels from -1e-12 to 1e-12 count as zero and keep even negative points.
        if (std::abs(level) <= 1e-12)
            return points;
        QVector<QPointF> kept;
        kept.reserve(points.size());
        for (const QPointF& point : points) {
            // A point exactly on the level stays: with level 5e-12, a charge of 3e-12 is dropped
            // and 5e-12 is kept.
            if (!(level > point.y()))
                kept.append(point);
        }
        return kept;
    }

    void drawCharge(int dataKey, int viewKey)
    {
        // The Base:: prefix is required: names from a base class that depends on template
        // parameters are not found unqualified.
        if (!Base::plotWidget)
            return;
        const int phase = Base::phaseOfKey(viewKey);
        const QVector<QPointF>& points = curveData(dataKey, viewKey, 0);
        if (points.isEmpty())
            return;
        ViewModel* model = Base::viewModel(viewKey);
        const double level = model ? model->detectLevel(dataKey) : 0.0;
        const QColor colour =
            GlobalConfiguration::instance()->phaseColor(phase, GlobalConfiguration::CurrentStyle);
        Base::plotWidget->addDataset(
            aboveDetectLevel(points, level), dataKey, colour,
            QCoreApplication::translate("BaseChargeVoltagePlotView", "Charge"), true, SticksStyle);
    }

    QRectF drawVoltage(int dataKey, int viewKey)
    {
        if (!Base::plotWidget || !voltageVisible)
            return QRectF();
        const QVector<QPointF>& points = curveData(dataKey, viewKey, 1);
        if (points.isEmpty())
            return QRectF();
        const QColor colour = GlobalConfiguration::instance()->voltageColor(
            Base::phaseOfKey(viewKey), GlobalConfiguration::CurrentStyle);
        double left = points.first().x();
        double right = left;
        double low = points.first().y();
        double high = low;
        for (const QPointF& point : points) {
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            low = std::min(low, point.y());
            high = std::max(high, point.y());
        }
        const QRectF r(QPointF(left, low), QPointF(right, high));
        // The interval is symmetric so that zero sits mid-axis, with 10 % headroom over the larger
        // magnitude. For points from -8000 to 6000, m is 8800; with minimal bounds of -5000 and
        // 5000 that wins and the axis runs from -8800 to 8800. A peak of only 1000 gives 1100, so
        // b widens the axis to 5000 either way.
        double m = 1.1 * std::max(std::abs(low), std::abs(high));
        AxisSettings axis = Base::plotWidget->axisSettings(1);
        const double b = std::max(std::abs(axis.optionValue(AxisSettings::MinimalLowerBound)),
                                  std::abs(axis.optionValue(AxisSettings::MinimalUpperBound)));
        if (b > m)
            m = b;
        axis.setInterval(-m, m, 0.0);
        Base::plotWidget->setAxisSettings(1, axis);
        Base::plotWidget->addDataset(
            points, -dataKey, colour,
            QCoreApplication::translate("BaseChargeVoltagePlotView", "Voltage"), false, LinesStyle);
        Base::plotWidget->moveToForeground({-dataKey});
        // Remembered only once a curve has been handed to the widget, so a subclass can redraw or
        // remove it when the voltage is switched.
        voltageKey = dataKey;
        voltagePhaseKey = viewKey;
        return r;
    }

    bool voltageVisible = true;
    int voltageKey = 0;
    // Holds a view key as taken by viewModel(), not a phase number.
    int voltagePhaseKey = 0;
};
