#pragma once

#include <QBrush>
#include <QByteArray>
#include <QPen>
#include <QSize>
#include <qwt_symbol.h>

class QPainter;
class QRectF;

// A Qwt symbol that also carries an SVG document while it keeps drawing by its style.
class PlotSymbol : public QwtSymbol
{
public:
    PlotSymbol(QwtSymbol::Style style, const QBrush& brush, const QPen& pen, const QSize& size,
               const QByteArray& svgDocument = QByteArray());

    // Draws the symbol scaled into the rectangle.
    static void drawSymbol(const QwtSymbol& symbol, QPainter* painter, const QRectF& rect);
};
