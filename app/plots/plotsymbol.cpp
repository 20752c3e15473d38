/*
 * Draws Qwt symbols, adding SVG images for styles from QwtSymbol::UserStyle upwards. Both
 * drawSymbol overloads leave lower styles to Qwt; for the rest userStyleImage turns the style into
 * an offset, svgForStyle fills the pin template with the symbol's colours, and the result is
 * rendered to an image. The constructors attach a document without changing the style.
 */
#include "plots/plotsymbol.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>

namespace {

const char pinTemplate[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
    "<path fill=\"%fillColor%\" stroke=\"%strokeColor%\" d=\"M12 0c-4.198 0-8 3.403-8 7.602 0 "
    "4.198 3.469 9.21 8 16.398 4.531-7.188 8-12.2 8-16.398 0-4.199-3.801-7.602-8-7.602zm0 "
    "11c-1.657 0-3-1.343-3-3s1.343-3 3-3 3 1.343 3 3-1.343 3-3 3z\"/></svg>";

QImage userStyleImage(const QwtSymbol& symbol)
{
    // UserStyle + 2 becomes 2, the pin; other offsets return no SVG and the image stays null, so
    // nothing is drawn.
    const QByteArray svg = PlotSymbol::svgForStyle(symbol, symbol.style() - QwtSymbol::UserStyle);
    QImage image;
    // Qt picks the decoder from the data, so this needs its SVG image plugin; without it the image
    // stays null.
    if (!svg.isEmpty())
        image.loadFromData(svg);
    return image;
}

} // namespace

PlotSymbol::PlotSymbol(const QPainterPath& path, const QBrush& brush, const QPen& pen,
                       const QByteArray& svgDocument)
    : QwtSymbol(path, brush, pen)
{
    keepStyleWithSvg(svgDocument);
}

PlotSymbol::PlotSymbol(QwtSymbol::Style style, const QBrush& brush, const QPen& pen,
                       const QSize& size, const QByteArray& svgDocument)
    : QwtSymbol(style, brush, pen, size)
{
    keepStyleWithSvg(svgDocument);
}

void PlotSymbol::keepStyleWithSvg(const QByteArray& svgDocument)
{
    // Handing over a document switches a Qwt symbol to its SVG style; keep drawing by the style.
    const QwtSymbol::Style previous = style();
    setSvgDocument(svgDocument);
    setStyle(previous);
}

void PlotSymbol::drawSymbol(const QwtSymbol& symbol, QPainter* painter, const QPointF& point)
{
    if (!painter)
        return;
    if (symbol.style() < QwtSymbol::UserStyle) {
        symbol.drawSymbol(painter, point);
        return;
    }
    const QImage image = userStyleImage(symbol);
    if (!image.isNull())
        painter->drawImage(point, image);
}

void PlotSymbol::drawSymbol(const QwtSymbol& symbol, QPainter* painter, const QRectF& rect)
{
    if (!painter)
        return;
    if (symbol.style() < QwtSymbol::UserStyle) {
        symbol.drawSymbol(painter, rect);
        return;
    }
    // The image is made at the template's 24 x 24 size and then stretched to the rectangle, whose
    // proportions it takes on.
    const QImage image = userStyleImage(symbol);
    if (!image.isNull())
        painter->drawImage(rect, image, QRectF(image.rect()));
}

QByteArray PlotSymbol::svgForStyle(const QwtSymbol& symbol, int style)
{
    if (style != PinStyle)
        return QByteArray();
    QString svg = QString::fromLatin1(pinTemplate);
    // name() gives #rrggbb, so the transparency of brush and pen is not carried into the pin.
    svg.replace(QLatin1String("%fillColor%"), symbol.brush().color().name());
    svg.replace(QLatin1String("%strokeColor%"), symbol.pen().color().name());
    return svg.toUtf8();
}
