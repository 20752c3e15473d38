#pragma once

#include "reports/abstractplotwidgetwrapper.h"

#include <QPointF>
#include <QVector3D>
#include <QVector>

// Wrappers that receive all their data at construction: the widget is created and filled in one
// call to the GUI thread, then rendered with renderDocument.

class PrPdPlotWidgetWrapper : public AbstractPlotWidgetWrapper
{
    Q_OBJECT
public:
    // points: x phase in degrees, y charge, z the count of the cell.
    PrPdPlotWidgetWrapper(const QVector<QVector3D>& points, int phase, QObject* parent = nullptr);
    ~PrPdPlotWidgetWrapper() override;

protected:
    AbstractPlotWidget* createWidget() override;
};

class VwdPlotWidgetWrapper : public AbstractPlotWidgetWrapper
{
    Q_OBJECT
public:
    // An empty vector keeps that curve's stored points.
    VwdPlotWidgetWrapper(int phase, const QVector<QPointF>& chargeValues,
                         const QVector<QPointF>& voltageValues, QObject* parent = nullptr);
    ~VwdPlotWidgetWrapper() override;

protected:
    AbstractPlotWidget* createWidget() override;
};

class LeakCurrentPlotWidgetWrapper : public AbstractPlotWidgetWrapper
{
    Q_OBJECT
public:
    // An empty vector keeps that curve's stored points.
    LeakCurrentPlotWidgetWrapper(int phase, const QVector<QPointF>& currentValues,
                                 const QVector<QPointF>& voltageValues, QObject* parent = nullptr);
    ~LeakCurrentPlotWidgetWrapper() override;

protected:
    AbstractPlotWidget* createWidget() override;
};
