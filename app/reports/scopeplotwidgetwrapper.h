#pragma once

#include "plots/curvestyle.h"
#include "reports/abstractplotwidgetwrapper.h"

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QVector>

class ScopePlotWidget;

// Draws curves through a scope plot widget in the GUI thread for callers on other threads, and
// renders the plot into an image there.
class ScopePlotWidgetWrapper : public AbstractPlotWidgetWrapper
{
    Q_OBJECT
public:
    using ValueVector = QVector<QPointF>;

    explicit ScopePlotWidgetWrapper(QObject* parent = nullptr);
    ~ScopePlotWidgetWrapper() override;

    void addDataset(const ValueVector& values, int id, const QColor& lineColor, const QString& name,
                    bool isAlignLeftAxis, CurveStyle curveStyle, const QColor& fillColor);
    // The plot drawn over a white image of exactly that size; a null image for an empty size, or
    // when the GUI thread did not render it within the wrapper's bound.
    QImage renderImage(const QSize& size);

public slots:
    void addDatasetSlot(const ValueVector& values, int id, const QColor& lineColor,
                        const QString& name, bool isAlignLeftAxis, CurveStyle curveStyle,
                        const QColor& fillColor);

protected:
    AbstractPlotWidget* createWidget() override;

private:
    ScopePlotWidget* scopeWidget() const;
};
