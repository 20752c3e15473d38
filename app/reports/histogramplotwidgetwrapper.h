/*
 * Splits the setup of a histogram into two layers: the plain public methods pass their arguments
 * on, and the slots apply them to the widget.
 */
#pragma once

#include "plots/histogramsettings.h"
#include "reports/abstractplotwidgetwrapper.h"

#include <QPointF>
#include <QVector>

class HistogramPlotWidget;

// Draws histogram channels through a histogram plot widget in the GUI thread for callers on other
// threads.
class HistogramPlotWidgetWrapper : public AbstractPlotWidgetWrapper
{
    Q_OBJECT
public:
    explicit HistogramPlotWidgetWrapper(QObject* parent = nullptr);
    ~HistogramPlotWidgetWrapper() override;

    void addChannel(int channelId, const QString& title, const QColor& color);
    void setChannelData(int channelId, const QVector<QPointF>& values);
    void setHistogramSettings(const HistogramSettings& settings);
    // Returns default settings when the GUI thread gives no answer.
    HistogramSettings histogramSettings();

public slots:
    // The slots touch the widget directly, so they belong in the GUI thread; without a histogram
    // widget they do nothing.
    void setHistogramSettingsSlot(const HistogramSettings& settings);
    void addChannelSlot(int channelId, const QString& title, const QColor& color);
    void addValuesSlot(int channelId, const QVector<QPointF>& values);

protected:
    AbstractPlotWidget* createWidget() override;

private:
    HistogramPlotWidget* histogramWidget() const;
};
