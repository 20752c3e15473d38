/*
 * Paints the back and front parts of a cable's sheath as transparent images and hands them to the
 * scene by name. requestImage() passes the id to paintNamed(), which splits and checks it and
 * calls paint() with the size and choices it found. A name that doesn't parse gives a null image
 * instead of an error. No state is kept between calls, so requests don't affect each other.
 */
#include "plots/cablesheathpicture.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringList>

#include <algorithm>

namespace CableSheathPicture {

// Works out all positions from w and h first, then draws the back part and returns, or goes on to
// the front part. For h = 100 the capsule runs from top = 2 to bottom = 98, ch is 96, and the
// sides are straight from s1 = 21.2 to s2 = 78.8.
QImage paint(qreal w, qreal h, bool front, bool simple)
{
    const QSize size(std::max(0, qRound(w)), std::max(0, qRound(h)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // At w = 30 left and right meet at 15. A height of 0.3 is above 0 but rounds to an image
    // without rows, which isNull() catches before a painter is opened on it.
    if (w <= 30 || h <= 0 || image.isNull())
        return image;

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal left = 15;
    const qreal right = w - 15;
    const qreal top = 0.02 * h;
    const qreal bottom = h - 0.02 * h;
    const qreal ch = bottom - top;
    const qreal s1 = top + 0.2 * ch;
    const qreal s2 = top + 0.8 * ch;
    const qreal e = 15;

    const QColor edge(0x80, 0x80, 0x80, 0xFF);
    const QColor middle(0x40, 0x40, 0x40, 0x20);
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, edge);
    // The faint middle spans 70 % of the height in front and 30 % at the back.
    gradient.setColorAt(front ? 0.15 : 0.35, middle);
    gradient.setColorAt(front ? 0.85 : 0.65, middle);
    gradient.setColorAt(1, edge);

    QPen pen;
    // The line grows with the height up to 3 px: 2 px at h = 200, 3 px from h = 300 on.
    pen.setWidthF(std::min<qreal>(3, h / 100));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    pen.setColor(QColor(0, 0, 0, 0xA0));
    const auto fill = [&painter](QPainterPath path, const QBrush& brush) {
        path.closeSubpath();
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, brush);
    };
    // pen is captured by reference, so a width or dash pattern set later holds for the strokes
    // after it.
    const auto stroke = [&painter, &pen](const QPainterPath& path) {
        painter.strokePath(path, pen);
    };

    if (!front) {
        QPainterPath body;
        body.moveTo(left + e, top);
        body.lineTo(right - e, top);
        body.cubicTo(right, top, right, s1, right, s1);
        body.lineTo(right, s2);
        body.cubicTo(right, bottom, right - e, bottom, right - e, bottom);
        body.lineTo(left + e, bottom);
        body.cubicTo(left, bottom, left, s2, left, s2);
        body.lineTo(left, s1);
        body.cubicTo(left, top, left + e, top, left + e, top);
        fill(body, simple ? QBrush(QColor(0x80, 0x80, 0x80, 0xA0)) : QBrush(gradient));
        // Outline along the bottom, the left end and the top.
        QPainterPath outline;
        // Left open at the right end, whose outer curve the front part strokes.
        outline.moveTo(right - e, bottom);
        outline.lineTo(left + e, bottom);
        outline.cubicTo(left, bottom, left, s2, left, s2);
        outline.lineTo(left, s1);
        outline.cubicTo(left, top, left + e, top, left + e, top);
        outline.lineTo(right - e, top);
        stroke(outline);
        // The right end's inner curve, dashed.
        pen.setWidthF(1);
        pen.setDashPattern({4, 4});
        QPainterPath inner;
        inner.moveTo(right - e, top);
        inner.cubicTo(right - 2 * e, top, right - 2 * e, s1, right - 2 * e, s1);
        inner.lineTo(right - 2 * e, s2);
        inner.cubicTo(right - 2 * e, bottom, right - e, bottom, right - e, bottom);
        stroke(inner);
        return image;
    }

    const QBrush brush = simple ? QBrush(middle) : QBrush(gradient);
    // Left end's front face.
    QPainterPath face;
    face.moveTo(left + e, top);
    face.cubicTo(left, top, left, s1, left, s1);
    face.lineTo(left, s2);
    face.cubicTo(left, bottom, left + e, bottom, left + e, bottom);
    face.cubicTo(left + 2 * e, bottom, left + 2 * e, s2, left + 2 * e, s2);
    face.lineTo(left + 2 * e, s1);
    face.cubicTo(left + 2 * e, top, left + e, top, left + e, top);
    face.closeSubpath();
    fill(face, brush);
    stroke(face);
    // Top and bottom.
    const qreal band = std::max<qreal>(1, 0.04 * ch);
    // Only two strips are filled, so the area between them stays transparent and shows what lies
    // behind. For h = 100 each is 3.84 px high.
    painter.fillRect(QRectF(left + e, top, right - left - 2 * e, band), brush);
    painter.fillRect(QRectF(left + e, bottom - band, right - left - 2 * e, band), brush);
    QPainterPath edges;
    edges.moveTo(left + e, top);
    edges.lineTo(right - e, top);
    edges.moveTo(left + e, bottom);
    edges.lineTo(right - e, bottom);
    stroke(edges);
    // Right end's outer curve.
    QPainterPath end;
    end.moveTo(right - e, top);
    end.cubicTo(right, top, right, s1, right, s1);
    end.lineTo(right, s2);
    end.cubicTo(right, bottom, right - e, bottom, right - e, bottom);
    stroke(end);
    return image;
}

QImage paintNamed(const QString& id)
{
    // "front/simple/120.5x80?3" loses its "?3" and gives w = 120.5 and h = 80.
    const QStringList parts = id.section(QLatin1Char('?'), 0, 0).split(QLatin1Char('/'));
    if (parts.size() != 3)
        return QImage();
    const QStringList size = parts.at(2).split(QLatin1Char('x'));
    bool wOk = false;
    bool hOk = false;
    // Both flags stay false unless the size has exactly two parts, so a wrong count is rejected
    // together with unreadable numbers.
    const qreal w = size.size() == 2 ? size.at(0).toDouble(&wOk) : 0.0;
    const qreal h = size.size() == 2 ? size.at(1).toDouble(&hOk) : 0.0;
    const bool front = parts.at(0) == QLatin1String("front");
    const bool simple = parts.at(1) == QLatin1String("simple");
    // The limit of 20000 bounds the image paint() would allocate. Zero and negative sizes pass and
    // get paint()'s empty image.
    if (!wOk || !hOk || (!front && parts.at(0) != QLatin1String("back")) ||
        (!simple && parts.at(1) != QLatin1String("shaded")) || w > 20000 || h > 20000)
        return QImage();
    return paint(w, h, front, simple);
}

} // namespace CableSheathPicture

CableSheathImageProvider::CableSheathImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{}

QImage CableSheathImageProvider::requestImage(const QString& id, QSize* size, const QSize&)
{
    // The requested size is ignored: the id alone decides it, and a rejected id reports 0 x 0.
    const QImage image = CableSheathPicture::paintNamed(id);
    if (size)
        *size = image.size();
    return image;
}
