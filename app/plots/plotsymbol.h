#pragma once

#include <QBrush>
#include <QByteArray>
#include <QPainterPath>
#include <QPen>
#include <QSize>
#include <qwt_symbol.h>

class QPainter;
class QPointF;
class QRectF;

// A Qwt symbol that also carries an SVG document while it keeps drawing by its style. Symbols of
// user styles (QwtSymbol::UserStyle and above) are drawn from an SVG built for the style by the
// static helpers; user style UserStyle + PinStyle is the map pin.
class PlotSymbol : public QwtSymbol
{
public:
    // Index of the map pin among the user styles.
    static constexpr int PinStyle = 2;

    PlotSymbol(const QPainterPath& path, const QBrush& brush, const QPen& pen,
               const QByteArray& svgDocument = QByteArray());
    PlotSymbol(QwtSymbol::Style style, const QBrush& brush, const QPen& pen, const QSize& size,
               const QByteArray& svgDocument = QByteArray());

    // Draws one symbol at the point (user styles: the image's top-left corner at the point).
    static void drawSymbol(const QwtSymbol& symbol, QPainter* painter, const QPointF& point);
    // Draws the symbol scaled into the rectangle.
    static void drawSymbol(const QwtSymbol& symbol, QPainter* painter, const QRectF& rect);

    // The SVG text of a user style counted from UserStyle (PinStyle gives the pin filled with the
    // brush colour and outlined with the pen colour); empty for every other style.
    static QByteArray svgForStyle(const QwtSymbol& symbol, int style);

private:
    void keepStyleWithSvg(const QByteArray& svgDocument);
};
