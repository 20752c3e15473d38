/*
 * Selects, frees and refills the curves of a table keyed by dataset id; clear is what ends their
 * lifetime.
 */
#include "plots/datasetcurves.h"

#include <qwt_plot_curve.h>
#include <qwt_series_data.h>

QList<QwtPlotItem*> DatasetCurves::items(const QHash<int, QwtPlotCurve*>& curves,
                                         const QSet<int>& ids)
{
    QList<QwtPlotItem*> items;
    if (ids.isEmpty()) {
        for (QwtPlotCurve* curve : curves)
            items.append(curve);
        return items;
    }
    for (int id : ids) {
        // An unknown id gives null here and is skipped, so the result can be shorter than the id
        // set.
        if (QwtPlotCurve* curve = curves.value(id))
            items.append(curve);
    }
    return items;
}

void DatasetCurves::clear(QHash<int, QwtPlotCurve*>& curves)
{
    const QList<QwtPlotCurve*> list = curves.values();
    // The table is emptied before the deletes, so it never holds a dangling pointer.
    curves.clear();
    for (QwtPlotCurve* curve : list) {
        curve->detach();
        delete curve;
    }
}

void DatasetCurves::setSamples(QwtPlotCurve* curve, const QVector<QPointF>& samples)
{
    // The cast gives null for another series type, and then the samples are simply set.
    const auto* current = dynamic_cast<const QwtPointSeriesData*>(curve->data());
    if (current && current->samples().constData() == samples.constData() &&
        current->samples().size() == samples.size() && !samples.isEmpty())
        return;
    curve->setSamples(samples);
}
