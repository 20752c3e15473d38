#pragma once

#include <qwt_plot.h>

// The program's Qwt plot: SI scale draws on all four axes, greyed out while disabled, and the SI
// prefixes of the axis labels refreshed after every replot.
class QwtPlotEx : public QwtPlot
{
    Q_OBJECT

public:
    explicit QwtPlotEx(QWidget* parent = nullptr);

    bool event(QEvent* event) override;

    // Chooses the SI prefix of each axis for its current scale.
    void updatePrefixes();

    // Event charts drawn one after another skip the symbols that later charts paint over.
    void drawItems(QPainter* painter, const QRectF& canvasRect,
                   const QwtScaleMap maps[axisCnt]) const override;

public slots:
    void replot() override;

signals:
    // After every full replot; observers that must know about whole redraws (report code,
    // tests proving that dragging does not replot) listen to it.
    void replotted();
};
