#pragma once

#include "plots/plotcursor.h"

#include <QPointer>
#include <QRegion>
#include <QVariant>
#include <QVector>
#include <qwt_plot_marker.h>
#include <qwt_text.h>

#include <memory>

// The plot item of one cursor: a full-height vertical or full-width horizontal line with a label
// that may carry the position formatted with the axis's SI prefix and unit. The item is bound to
// its PlotCursor, which may be deleted before it.
class QwtPlotCursor : public QwtPlotMarker
{
public:
    enum Flag : int
    {
        Movable = 1,
        Selectable = 2,
        Vertical = 4
    };
    enum LabelFlag : int
    {
        LabelVisible = 1
    };
    // Keys of the per-cursor overrides the plot widget keeps on the item.
    enum Attribute : int
    {
        LabelVisibleAttribute = 0,
        PenWidthAttribute = 1,
        PenStyleAttribute = 2
    };
    static constexpr int Rtti = QwtPlotItem::Rtti_PlotUserItem;

    QwtPlotCursor(PlotCursor* plotCursor, CursorType type, const QString& title = QString());
    ~QwtPlotCursor() override;

    int rtti() const override;

    // Back to the state of a new item for the same cursor and type, detached.
    void restoreDefaults();

    PlotCursor* plotCursor() const;
    CursorType cursorType() const;

    void setFlag(int flag, bool on);
    bool testFlag(int flag) const;
    void setLabelFlag(int flag, bool on);
    bool testLabelFlag(int flag) const;

    QColor color() const;
    void setColor(const QColor& color);

    // "%1" in the template's text receives the formatted position.
    void setLabelTemplate(const QwtText& labelTemplate);
    const QwtText& labelTemplate() const;
    void setLabelFont(const QFont& font);
    // The label as last computed from the template.
    QwtText cursorLabel() const;
    int precision() const;
    void setLabelFormat(int precision, bool useScaleDrawFormat);

    void setAttribute(int key, const QVariant& value);
    void removeAttribute(int key);
    bool hasAttribute(int key) const;
    QVariant attribute(int key, const QVariant& defaultValue = QVariant()) const;

    int cursorAxis() const;
    double cursorValue() const;
    void setCursorValue(double value);
    QPointF point() const { return value(); }
    double pixelPosition() const;

    // A parked item stays attached, hidden, for its cursor to come back to its place in the
    // plot; everything that walks the plot's cursors passes it by.
    void setParked(bool parked);
    bool isParked() const;
    // The parked item's place among the parked items in the plot's order; -1 when it has none.
    void setParkedRank(int rank);
    int parkedRank() const;

    void syncFromPlotCursor();
    void syncToPlotCursor();

    // The screen area of the line and label, with what of the last drawn state is still to be
    // repainted; empty when the item is not attached.
    QRegion repaintRegion() const;
    // Where the label goes for a cursor at pos (canvas pixels); empty when no label is shown.
    QRectF labelRect(const QRectF& canvasRect, const QPointF& pos) const;

    // How a plot draws an item of its list: wholly, not at all, or a cursor's label alone.
    enum DrawingStep : quint8
    {
        DrawItem = 0,
        SkipItem = 1,
        DrawLabelOnly = 2
    };
    // Of a plot's items in the order it draws them (its item list), what of each cursor's
    // drawing may be left out with no pixel otherwise than with it: cursors wholly outside what
    // the painter can paint; cursors drawing again, in one opaque colour without label and
    // smoothing, what a cursor of the same run drew already (a run: cursors of one such colour
    // drawn one after another, nothing else between); and lines that a later opaque solid line
    // of the same place and shape paints over, whatever lies between (their labels are still
    // drawn). Drawing a plot of thousands of event cursors costs what its visible cursors cost.
    // One step per item.
    static QVector<DrawingStep> drawingPlan(const QPainter* painter,
                                            const QList<QwtPlotItem*>& items,
                                            const QwtScaleMap maps[], const QRectF& canvasRect);
    // The items the plan leaves out wholly: one flag per item, true where it may be skipped.
    static QVector<bool> skippedInDrawing(const QPainter* painter, const QList<QwtPlotItem*>& items,
                                          const QwtScaleMap maps[], const QRectF& canvasRect);

    // While a plot draws cursors one after another, what their labels change of the painter's
    // state (font, pen) is put back once after the last of them instead of after each: a saved
    // and restored state per label costs a copy of the whole, and a pen set anew makes the
    // paint engine derive its fill data again. The label's own placement is put back after
    // each. One kept state per painter and thread; the painter outlives it.
    class KeptLabelState
    {
    public:
        explicit KeptLabelState(QPainter* painter);
        ~KeptLabelState();
        KeptLabelState(const KeptLabelState&) = delete;
        KeptLabelState& operator=(const KeptLabelState&) = delete;

        // The kept state for painter; null when none is kept for it.
        static const KeptLabelState* of(const QPainter* painter);
        const QFont& font() const { return m_font; }

    private:
        QPainter* m_painter;
        QFont m_font;
        QPen m_pen;
        bool m_antialiased;
        const KeptLabelState* m_outer;
    };

    // What draw() paints after the line: the label, in the painter state the line leaves.
    void drawLabelOnly(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                       const QRectF& canvasRect) const;

protected:
    void drawLabel(QPainter* painter, const QRectF& canvasRect, const QPointF& pos) const override;

private:
    void updateLabel(bool force) const;
    // Draws the label into box as QwtText::draw would, from its layout kept since its text or
    // font last changed; false where the label is not one it can draw so.
    bool drawCachedLabel(QPainter* painter, const QRectF& box) const;

    struct PrivateData;
    std::unique_ptr<PrivateData> d;
};
