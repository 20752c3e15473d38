#pragma once

#include "plots/abstractplotwidget.h"
#include "plots/histogramsettings.h"

#include <QColor>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QVector>
#include <memory>

// Bar histograms of several channels on one common bin grid. Each value point (x, y) opens a bin
// from its x to the next point's x with the height y; the x values are positions along the cable
// in metres, shown in the display length unit. All channels must use the same bin width.
class HistogramPlotWidget : public AbstractPlotWidget
{
    Q_OBJECT

public:
    explicit HistogramPlotWidget(QWidget* parent = nullptr,
                                 Qt::WindowFlags flags = Qt::WindowFlags());
    ~HistogramPlotWidget() override;

    QList<QWidget*> settingsWrappers() const override;
    void saveFreshState() override;
    bool restoreFreshState() override;

    void addChannel(int channelId, const QString& title, const QColor& color);
    void removeChannel(int channelId);
    void setValues(int channelId, const QVector<QPointF>& values);
    bool hasChannel(int channelId) const;

    const HistogramSettings& histogramSettings() const;
    void setHistogramSettings(const HistogramSettings& settings);

public slots:
    virtual void onHistogrammettingsChanged(HistogramSettings::Changes changes, bool replot);
    void onHistogrammettingsChanged(HistogramSettings::Changes changes);

protected:
    QList<QwtPlotItem*> plotItems(const QSet<int>& dataIds) const override;

private:
    struct Channel
    {
        int id = 0;
        QString title;
        QColor color;
        QVector<QPointF> values;
    };

    HistogramSettingsWrapper* m_histogramSettings = nullptr;
    // The histogram settings saveFreshState recorded.
    std::unique_ptr<HistogramSettings> m_freshHistogram;
    QMap<int, Channel> m_channels;
};
