#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QVector>

class QwtPlotCurve;
class QwtPlotItem;

// The curve table of the scope and overview plots, keyed by the caller's dataset ids.
namespace DatasetCurves {

// Every curve for an empty id set, else the curves of the known ids among them.
QList<QwtPlotItem*> items(const QHash<int, QwtPlotCurve*>& curves, const QSet<int>& ids);
// Detaches and deletes every curve and empties the table.
void clear(QHash<int, QwtPlotCurve*>& curves);
// Gives the curve the samples, unless it holds this very vector already (shared, so unchanged):
// then it keeps its data and the bounds measured over them once.
void setSamples(QwtPlotCurve* curve, const QVector<QPointF>& samples);

} // namespace DatasetCurves
