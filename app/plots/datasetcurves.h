#pragma once

#include <QHash>
#include <QList>
#include <QSet>

class QwtPlotCurve;
class QwtPlotItem;

// The curve table of the scope and overview plots, keyed by the caller's dataset ids.
namespace DatasetCurves {

// Every curve for an empty id set, else the curves of the known ids among them.
QList<QwtPlotItem*> items(const QHash<int, QwtPlotCurve*>& curves, const QSet<int>& ids);
// Detaches and deletes every curve and empties the table.
void clear(QHash<int, QwtPlotCurve*>& curves);

} // namespace DatasetCurves
