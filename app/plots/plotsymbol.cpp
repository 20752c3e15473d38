#include "plots/plotsymbol.h"

#include <QPainter>
#include <QRectF>

PlotSymbol::PlotSymbol(QwtSymbol::Style style, const QBrush& brush, const QPen& pen,
                       const QSize& size, const QByteArray& svgDocument)
    : QwtSymbol(style, brush, pen, size)
{
    // Handing over a document switches a Qwt symbol to its SVG style; keep drawing by the style.
    if (!svgDocument.isEmpty()) {
        setSvgDocument(svgDocument);
        setStyle(style);
    }
}

void PlotSymbol::drawSymbol(const QwtSymbol& symbol, QPainter* painter, const QRectF& rect)
{
    if (!painter || symbol.style() >= QwtSymbol::UserStyle)
        return;
    symbol.drawSymbol(painter, rect);
}
