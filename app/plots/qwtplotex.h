#pragma once

#include <QRegion>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>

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

    // The canvas of the program's plots. Besides Qwt's redraw of its whole backing store it
    // repaints parts of it, where what changed is known to lie (a cursor that moved, came or
    // went), from the items as they are at the next paint and clipped to those parts; the rest of
    // the kept picture stays. A thousand cursors that did not change are drawn again only where
    // a changed one lies. A canvas whose background Qwt fills otherwise than with plain colours
    // (style sheets, rounded borders, gradients) is redrawn whole, as Qwt does.
    class Canvas : public QwtPlotCanvas
    {
    public:
        explicit Canvas(QwtPlot* plot);

        // Repaints region at the next paint, in the backing store too.
        void updateRegion(const QRegion& region);
        // How often the backing store was repainted in parts, for tests and benchmarks.
        int partialRepaints() const { return m_partialRepaints; }

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        bool paintsInParts() const;
        bool keepsValidBackingStore() const;

        QRect m_pending;
        int m_partialRepaints = 0;
    };

public slots:
    void replot() override;

signals:
    // After every full replot; observers that must know about whole redraws (report code,
    // tests proving that dragging does not replot) listen to it.
    void replotted();
};
