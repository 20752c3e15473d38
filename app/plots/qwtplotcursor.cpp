#include "plots/qwtplotcursor.h"

#include "plots/qwtsiscaledraw.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>
#include <qwt_painter.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_map.h>
#include <qwt_symbol.h>
#include <qwt_text_engine.h>

#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

struct QwtPlotCursor::PrivateData
{
    QPointer<PlotCursor> plotCursor;
    CursorType type = MinimumCursor;
    QColor color = QColor(Qt::black);
    int flags = Movable | Selectable | Vertical;
    int labelFlags = 0;
    int precision = 3;
    QwtText labelTemplate;
    bool hasPlaceholder = false;
    bool useScaleDrawFormat = true;
    bool parked = false;
    int parkedRank = -1;
    // A few keys at most: kept inline, so that clearing and setting them costs no allocation
    // for each of thousands of event cursors.
    QVarLengthArray<QPair<int, QVariant>, 3> attributes;

    int attributeIndex(int key) const
    {
        for (int i = 0; i < attributes.size(); ++i) {
            if (attributes.at(i).first == key)
                return i;
        }
        return -1;
    }

    // Computed while drawing, so mutable: the shown label and the measurement caches, each
    // cache valid for the label of the generation it was made for.
    mutable QwtText label;
    mutable quint64 labelGeneration = 1;
    mutable double lastValue = 0.0;
    mutable quint64 sizeGeneration = 0;
    mutable QSizeF cachedSize;
    // The label's text laid out for drawing, with the font and resolution it was laid out for.
    mutable std::unique_ptr<QTextLayout> layout;
    mutable quint64 layoutGeneration = 0;
    mutable QFont layoutFont;
    mutable int layoutDpi = 0;
    mutable Qt::LayoutDirection layoutDirection = Qt::LeftToRight;
    mutable bool layoutUsable = false;
    // Whether the label is a plain text that the layout draws alike.
    mutable quint64 plainGeneration = 0;
    mutable bool plain = false;
    mutable double lastFactor = 0.0;
    mutable QString lastUnit;
    mutable int lastPrecision = 3;
    mutable QRegion pendingRegion;
};

QwtPlotCursor::QwtPlotCursor(PlotCursor* plotCursor, CursorType type, const QString& title)
    : QwtPlotMarker(title)
    , d(new PrivateData)
{
    d->plotCursor = plotCursor;
    d->type = type;
    QPen pen = linePen();
    pen.setColor(d->color);
    setLinePen(pen);
    setLineStyle(QwtPlotMarker::VLine);
}

QwtPlotCursor::~QwtPlotCursor() = default;

void QwtPlotCursor::restoreDefaults()
{
    static const QwtText plainText;
    static const QwtPlotMarker plainMarker;
    static const QPen plainPen = [] {
        QPen pen = plainMarker.linePen();
        pen.setColor(Qt::black);
        return pen;
    }();
    d->flags = Movable | Selectable | Vertical;
    d->labelFlags = 0;
    d->precision = 3;
    d->useScaleDrawFormat = true;
    d->attributes.clear();
    d->color = QColor(Qt::black);
    if (!(d->labelTemplate == plainText)) {
        d->labelTemplate = plainText;
        d->hasPlaceholder = false;
    }
    d->pendingRegion = QRegion();
    // Compared first: most items come back with the pen they had, and a pen written anew costs
    // an allocation.
    if (linePen() != plainPen)
        setLinePen(plainPen);
    setLineStyle(QwtPlotMarker::VLine);
    setLabelAlignment(plainMarker.labelAlignment());
    setLabelOrientation(plainMarker.labelOrientation());
    setSpacing(plainMarker.spacing());
    setVisible(true);
    updateLabel(true);
}

int QwtPlotCursor::rtti() const
{
    return Rtti;
}

PlotCursor* QwtPlotCursor::plotCursor() const
{
    return d->plotCursor.data();
}

CursorType QwtPlotCursor::cursorType() const
{
    return d->type;
}

void QwtPlotCursor::setFlag(int flag, bool on)
{
    const int flags = on ? (d->flags | flag) : (d->flags & ~flag);
    if (flags == d->flags)
        return;
    d->flags = flags;
    if (flag & Vertical)
        setLineStyle(on ? QwtPlotMarker::VLine : QwtPlotMarker::HLine);
    else
        itemChanged();
}

bool QwtPlotCursor::testFlag(int flag) const
{
    if (flag == 0)
        return d->flags == 0;
    return (d->flags & flag) == flag;
}

void QwtPlotCursor::setLabelFlag(int flag, bool on)
{
    const int flags = on ? (d->labelFlags | flag) : (d->labelFlags & ~flag);
    if (flags == d->labelFlags)
        return;
    d->labelFlags = flags;
    itemChanged();
}

bool QwtPlotCursor::testLabelFlag(int flag) const
{
    if (flag == 0)
        return d->labelFlags == 0;
    return (d->labelFlags & flag) == flag;
}

QColor QwtPlotCursor::color() const
{
    return d->color;
}

void QwtPlotCursor::setColor(const QColor& color)
{
    if (d->color == color)
        return;
    d->color = color;
    QPen pen = linePen();
    pen.setColor(color);
    setLinePen(pen);
}

void QwtPlotCursor::setLabelFont(const QFont& font)
{
    if (d->labelTemplate.font() == font)
        return;
    QwtText text = d->labelTemplate;
    text.setFont(font);
    setLabelTemplate(text);
}

void QwtPlotCursor::setLabelTemplate(const QwtText& labelTemplate)
{
    if (d->labelTemplate == labelTemplate)
        return;
    // The old label area must be repainted too, wherever the new one goes.
    d->pendingRegion = repaintRegion();
    d->labelTemplate = labelTemplate;
    d->hasPlaceholder = labelTemplate.text().contains(QLatin1String("%1"));
    updateLabel(true);
}

const QwtText& QwtPlotCursor::labelTemplate() const
{
    return d->labelTemplate;
}

QwtText QwtPlotCursor::cursorLabel() const
{
    updateLabel(false);
    return d->label;
}

int QwtPlotCursor::precision() const
{
    return d->precision;
}

void QwtPlotCursor::setLabelFormat(int precision, bool useScaleDrawFormat)
{
    precision = std::max(precision, 0);
    if (precision == d->precision && useScaleDrawFormat == d->useScaleDrawFormat)
        return;
    d->precision = precision;
    d->useScaleDrawFormat = useScaleDrawFormat;
    updateLabel(true);
    itemChanged();
}

void QwtPlotCursor::setAttribute(int key, const QVariant& value)
{
    const int i = d->attributeIndex(key);
    if (i < 0)
        d->attributes.append(qMakePair(key, value));
    else
        d->attributes[i].second = value;
}

void QwtPlotCursor::removeAttribute(int key)
{
    const int i = d->attributeIndex(key);
    if (i >= 0)
        d->attributes.remove(i);
}

bool QwtPlotCursor::hasAttribute(int key) const
{
    return d->attributeIndex(key) >= 0;
}

QVariant QwtPlotCursor::attribute(int key, const QVariant& defaultValue) const
{
    const int i = d->attributeIndex(key);
    return i < 0 ? defaultValue : d->attributes.at(i).second;
}

int QwtPlotCursor::cursorAxis() const
{
    return testFlag(Vertical) ? xAxis() : yAxis();
}

double QwtPlotCursor::cursorValue() const
{
    return testFlag(Vertical) ? xValue() : yValue();
}

void QwtPlotCursor::setCursorValue(double value)
{
    if (testFlag(Vertical))
        setXValue(value);
    else
        setYValue(value);
}

double QwtPlotCursor::pixelPosition() const
{
    if (!plot())
        return 0.0;
    return plot()->canvasMap(cursorAxis()).transform(cursorValue());
}

void QwtPlotCursor::setParked(bool parked)
{
    d->parked = parked;
}

bool QwtPlotCursor::isParked() const
{
    return d->parked;
}

void QwtPlotCursor::setParkedRank(int rank)
{
    d->parkedRank = rank;
}

int QwtPlotCursor::parkedRank() const
{
    return d->parkedRank;
}

void QwtPlotCursor::syncFromPlotCursor()
{
    if (!d->plotCursor)
        return;
    const double position = d->plotCursor->position();
    if (position != cursorValue())
        setCursorValue(position);
}

void QwtPlotCursor::syncToPlotCursor()
{
    if (d->plotCursor)
        d->plotCursor->setPosition(cursorValue());
}

void QwtPlotCursor::updateLabel(bool force) const
{
    if (!d->hasPlaceholder) {
        // The label is the template then, which changes only where the update is forced.
        if (force) {
            d->label = d->labelTemplate;
            ++d->labelGeneration;
        }
        return;
    }
    const double v = cursorValue();
    const QwtSiScaleDraw* draw =
        plot() ? dynamic_cast<const QwtSiScaleDraw*>(plot()->axisScaleDraw(cursorAxis())) : nullptr;
    const double factor = draw ? draw->factor() : 1.0;
    const QString unit = draw ? draw->baseUnit() : QString();
    if (!force && v == d->lastValue && factor == d->lastFactor && unit == d->lastUnit &&
        d->precision == d->lastPrecision)
        return;
    d->lastValue = v;
    d->lastFactor = factor;
    d->lastUnit = unit;
    d->lastPrecision = d->precision;
    QString value;
    if (d->useScaleDrawFormat && draw)
        value = draw->formatValue(v, d->precision);
    else
        value = QLocale().toString(v, 'f', d->precision) + unit;
    d->label = d->labelTemplate;
    d->label.setText(d->labelTemplate.text().arg(value));
    ++d->labelGeneration;
}

QRectF QwtPlotCursor::labelRect(const QRectF& canvasRect, const QPointF& pos) const
{
    if (!testLabelFlag(LabelVisible))
        return QRectF();
    updateLabel(false);
    if (d->label.isEmpty())
        return QRectF();

    QPointF start = pos;
    Qt::Alignment align = labelAlignment();
    double symbolOffset = 0.0;
    if (lineStyle() == QwtPlotMarker::HLine) {
        if (align & Qt::AlignLeft) {
            start.setX(canvasRect.left());
            align = (align & ~Qt::AlignHorizontal_Mask) | Qt::AlignRight;
        } else if (align & Qt::AlignRight) {
            start.setX(canvasRect.right() - 1);
            align = (align & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
        } else {
            start.setX(canvasRect.center().x());
        }
    } else if (lineStyle() == QwtPlotMarker::VLine) {
        if (align & Qt::AlignTop) {
            start.setY(canvasRect.top());
            align = (align & ~Qt::AlignVertical_Mask) | Qt::AlignBottom;
        } else if (align & Qt::AlignBottom) {
            start.setY(canvasRect.bottom() - 1);
            align = (align & ~Qt::AlignVertical_Mask) | Qt::AlignTop;
        } else {
            start.setY(canvasRect.center().y());
        }
    } else if (symbol() && symbol()->style() != QwtSymbol::NoSymbol) {
        symbolOffset = symbol()->size().width() / 2.0 + 1.0;
    }

    double h = linePen().widthF() / 2.0;
    if (h == 0.0)
        h = 0.5;
    const double xOff = std::max(h, symbolOffset);
    const double yOff = std::max(h, symbolOffset);
    const double s = spacing();

    if (d->sizeGeneration != d->labelGeneration) {
        d->sizeGeneration = d->labelGeneration;
        d->cachedSize = d->label.textSize(d->label.font());
    }
    const QSizeF size = d->cachedSize;
    const bool vertical = labelOrientation() == Qt::Vertical;
    const double extent = vertical ? size.height() : size.width();

    double x;
    if (align & Qt::AlignLeft) {
        x = start.x() - (s + xOff) - extent;
        if (x <= canvasRect.left())
            x = start.x() + s + xOff;
    } else if (align & Qt::AlignRight) {
        x = start.x() + s + xOff;
        if (x + extent >= canvasRect.right())
            x = start.x() - (s + xOff) - extent;
    } else {
        x = start.x() - extent / 2.0;
    }

    double y;
    if (align & Qt::AlignTop) {
        y = start.y() - (s + yOff);
        if (!vertical)
            y -= size.height();
        if (y <= canvasRect.top()) {
            y = start.y() + s + yOff;
            if (vertical)
                y += size.width();
        }
    } else if (align & Qt::AlignBottom) {
        y = start.y() + s + yOff;
        if (vertical)
            y += size.width();
        if (y + (vertical ? size.width() : size.height()) >= canvasRect.bottom()) {
            y = start.y() - (s + yOff);
            if (!vertical)
                y -= size.height();
        }
    } else {
        y = start.y() + (vertical ? size.width() : size.height()) / 2.0;
    }
    return QRectF(QPointF(x, y), size);
}

void QwtPlotCursor::drawLabel(QPainter* painter, const QRectF& canvasRect, const QPointF& pos) const
{
    const QRectF rect = labelRect(canvasRect, pos);
    if (rect.isEmpty())
        return;
    const QRectF box(0.0, 0.0, rect.width(), rect.height());
    if (const KeptLabelState* kept = KeptLabelState::of(painter)) {
        // A label drawn in the painter's font finds it as the plot's drawing set it, not as an
        // earlier label left it.
        if (!d->label.testPaintAttribute(QwtText::PaintUsingTextFont) &&
            painter->font() != kept->font())
            painter->setFont(kept->font());
        const QTransform transform = painter->worldTransform();
        painter->translate(rect.topLeft());
        if (labelOrientation() == Qt::Vertical)
            painter->rotate(-90.0);
        if (!drawCachedLabel(painter, box)) {
            painter->save();
            d->label.draw(painter, box);
            painter->restore();
        }
        painter->setWorldTransform(transform);
    } else {
        painter->save();
        painter->translate(rect.topLeft());
        if (labelOrientation() == Qt::Vertical)
            painter->rotate(-90.0);
        if (!drawCachedLabel(painter, box))
            d->label.draw(painter, box);
        painter->restore();
    }
    d->pendingRegion = QRegion();
}

namespace {

thread_local const QwtPlotCursor::KeptLabelState* keptLabelState = nullptr;

} // namespace

QwtPlotCursor::KeptLabelState::KeptLabelState(QPainter* painter)
    : m_painter(painter)
    , m_font(painter->font())
    , m_pen(painter->pen())
    , m_antialiased(painter->testRenderHint(QPainter::Antialiasing))
    , m_outer(keptLabelState)
{
    keptLabelState = this;
}

QwtPlotCursor::KeptLabelState::~KeptLabelState()
{
    keptLabelState = m_outer;
    // Set only where changed: the painter compares pens by value, fonts are set anew.
    m_painter->setPen(m_pen);
    if (m_painter->font() != m_font)
        m_painter->setFont(m_font);
    m_painter->setRenderHint(QPainter::Antialiasing, m_antialiased);
}

const QwtPlotCursor::KeptLabelState* QwtPlotCursor::KeptLabelState::of(const QPainter* painter)
{
    for (const KeptLabelState* kept = keptLabelState; kept; kept = kept->m_outer) {
        if (kept->m_painter == painter)
            return kept;
    }
    return nullptr;
}

namespace {

// Whether a text lays out alike with a cached left-to-right layout and with the painter's own
// formatting of it: no characters it treats specially (line breaks, tabs, mnemonics, length
// variants), no space at either end (where alignment and trailing spaces part ways) and no
// right-to-left or explicitly embedded runs.
bool laysOutPlainly(const QString& text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\n' || u == '\r' || u == '\t' || u == '&' || u == 0x9c ||
            c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return false;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return false;
        default:
            break;
        }
    }
    return true;
}

// The resolution at which Qwt draws text in its screen metrics; a device of another one gets
// its text in a font rescaled for it.
QSize screenResolution()
{
    static const QSize resolution = [] {
        const QDesktopWidget* desktop = QApplication::desktop();
        return desktop ? QSize(desktop->logicalDpiX(), desktop->logicalDpiY()) : QSize();
    }();
    return resolution;
}

} // namespace

bool QwtPlotCursor::drawCachedLabel(QPainter* painter, const QRectF& box) const
{
    // What QwtText::draw does for a plain label, with the text laid out once per label instead
    // of on every paint: the layout is what the painter's text formatting builds for one
    // unwrapped line, drawn where that formatting puts it.
    const QwtText& label = d->label;
    if (d->plainGeneration != d->labelGeneration) {
        d->plainGeneration = d->labelGeneration;
        constexpr int Alignment = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask;
        const int flags = label.renderFlags();
        const QString text = label.text();
        d->plain =
            (flags & ~(Alignment | Qt::TextDontClip)) == 0 && !(flags & Qt::AlignJustify) &&
            !(flags & Qt::AlignAbsolute) && !label.testPaintAttribute(QwtText::PaintBackground) &&
            dynamic_cast<const QwtPlainTextEngine*>(QwtText::textEngine(text, QwtText::AutoText)) &&
            laysOutPlainly(text);
    }
    if (!d->plain || painter->layoutDirection() == Qt::RightToLeft)
        return false;
    const QPaintDevice* device = painter->device();
    const QFont font =
        label.testPaintAttribute(QwtText::PaintUsingTextFont) ? label.font() : painter->font();
    if (!device || font.underline() || font.strikeOut() || font.overline() ||
        (font.pixelSize() < 0 &&
         QSize(device->logicalDpiX(), device->logicalDpiY()) != screenResolution()))
        return false;

    // The painter compares fonts by value but sets them anew: the next of many labels in the
    // same font finds it set.
    if (painter->font() != font)
        painter->setFont(font);
    if (label.testPaintAttribute(QwtText::PaintUsingTextColor) && label.color().isValid())
        painter->setPen(label.color());
    if (painter->pen().style() == Qt::NoPen)
        return true;
    // The painter's font is bound to its device.
    const QFont used = painter->font();
    const int dpi = device->logicalDpiY();
    const Qt::LayoutDirection direction = painter->layoutDirection();
    if (!d->layout || d->layoutGeneration != d->labelGeneration || d->layoutDpi != dpi ||
        d->layoutDirection != direction || d->layoutFont != used) {
        d->layout.reset(new QTextLayout(label.text(), used));
        QTextOption option;
        option.setAlignment(Qt::AlignLeft);
        option.setTextDirection(direction);
        d->layout->setTextOption(option);
        d->layout->setCacheEnabled(true);
        d->layout->beginLayout();
        QTextLine line = d->layout->createLine();
        if (line.isValid()) {
            line.setLineWidth(0x01000000);
            line.setPosition(QPointF(0.0, 0.0));
        }
        d->layout->endLayout();
        // A text laid out without its margins is drawn in a rectangle widened by them: such a
        // label is left to its own drawing. Its size tells, where the attribute's test does not:
        // the size of the text with its margins is that of its line.
        d->layoutUsable = false;
        if (d->layout->lineCount() == 1) {
            const QTextLine laidOut = d->layout->lineAt(0);
            d->layoutUsable =
                label.textSize(label.font()) ==
                QSizeF(laidOut.naturalTextWidth(), laidOut.ascent() + laidOut.descent());
        }
        d->layoutGeneration = d->labelGeneration;
        d->layoutDpi = dpi;
        d->layoutDirection = direction;
        d->layoutFont = used;
    }
    if (!d->layoutUsable)
        return false;
    const QRectF& r = box;
    const int flags = label.renderFlags();
    const QTextLine line = d->layout->lineAt(0);
    // The line's own height, not QTextLine::height(), which rounds it up.
    const qreal height = line.ascent() + line.descent();
    const qreal width = line.naturalTextWidth();
    qreal yoff = 0.0;
    qreal xoff = 0.0;
    if (flags & Qt::AlignBottom)
        yoff = r.height() - height;
    else if (flags & Qt::AlignVCenter)
        yoff = (r.height() - height) / 2;
    if (flags & Qt::AlignRight)
        xoff = r.width() - width;
    else if (flags & Qt::AlignHCenter)
        xoff = (r.width() - width) / 2;
    const QRectF bounds(r.x() + xoff, r.y() + yoff, width, height);
    const bool clip = !(flags & Qt::TextDontClip) && !r.contains(bounds);
    if (clip) {
        painter->save();
        painter->setClipRect(r, Qt::IntersectClip);
    }
    const qreal advance = line.horizontalAdvance();
    xoff = 0.0;
    if (flags & Qt::AlignRight)
        xoff = r.width() - advance;
    else if (flags & Qt::AlignHCenter)
        xoff = (r.width() - advance) / 2;
    line.draw(painter, QPointF(r.x() + xoff, r.y() + yoff));
    if (clip)
        painter->restore();
    return true;
}

QRegion QwtPlotCursor::repaintRegion() const
{
    const QwtPlot* p = plot();
    if (!p)
        return QRegion();
    const QwtScaleMap xMap = p->canvasMap(xAxis());
    const QwtScaleMap yMap = p->canvasMap(yAxis());
    const bool vertical = lineStyle() == QwtPlotMarker::VLine;

    QRectF rect = boundingRect();
    if (vertical) {
        const QwtInterval interval = p->axisInterval(yAxis());
        rect.setTop(interval.minValue());
        rect.setBottom(interval.maxValue());
    } else {
        const QwtInterval interval = p->axisInterval(xAxis());
        rect.setLeft(interval.minValue());
        rect.setRight(interval.maxValue());
    }
    QRectF pixels = QwtScaleMap::transform(xMap, yMap, rect).normalized();

    const int r = int(linePen().widthF() / 2.0 + 0.5);
    if (vertical) {
        const int margin = p->plotLayout()->canvasMargin(yAxis()) + 1;
        pixels.adjust(-r, -margin, r, margin);
    } else {
        const int margin = p->plotLayout()->canvasMargin(xAxis()) + 1;
        pixels.adjust(-margin, -r, margin, r);
    }
    pixels.adjust(-5, -5, 5, 5);

    // The line runs across the whole canvas, past the axis ends that sit inside it by the
    // scales' border distance.
    const QRectF whole = p->canvas() ? QRectF(p->canvas()->rect()) : QRectF();
    if (!whole.isEmpty()) {
        if (vertical) {
            pixels.setTop(std::min(pixels.top(), whole.top()));
            pixels.setBottom(std::max(pixels.bottom(), whole.bottom()));
        } else {
            pixels.setLeft(std::min(pixels.left(), whole.left()));
            pixels.setRight(std::max(pixels.right(), whole.right()));
        }
    }

    const QRectF contents = p->canvas() ? QRectF(p->canvas()->contentsRect()) : QRectF();
    const QPointF pos(xMap.transform(xValue()), yMap.transform(yValue()));
    QRectF label = labelRect(contents, pos);
    if (!label.isEmpty()) {
        const double dx = label.width() * 0.1;
        const double dy = label.height() * 0.1;
        label.adjust(-dx, -dy, dx, dy);
        pixels = pixels.united(label);
    }
    return d->pendingRegion.united(pixels.toAlignedRect());
}

namespace {

// Whether drawing the same line twice, or lines of one colour in any order, leaves the same
// pixels: an opaque colour, no smoothing, plain painting over.
bool paintsIdempotent(const QPainter* painter, const QwtPlotCursor& cursor)
{
    const QPen& pen = cursor.linePen();
    const QBrush brush = pen.brush();
    return brush.style() == Qt::SolidPattern && brush.color().alpha() == 255 &&
           pen.style() != Qt::NoPen && !cursor.testRenderHint(QwtPlotItem::RenderAntialiased) &&
           painter->opacity() == 1.0 &&
           painter->compositionMode() == QPainter::CompositionMode_SourceOver;
}

// What the painter can paint, in its logical coordinates; empty when that is unknown.
QRectF paintableRect(const QPainter* painter)
{
    if (painter->hasClipping())
        return painter->clipBoundingRect();
    const QPaintDevice* device = painter->device();
    if (!device)
        return QRectF();
    bool invertible = false;
    const QTransform inverse = painter->deviceTransform().inverted(&invertible);
    if (!invertible)
        return QRectF();
    return inverse.mapRect(QRectF(0.0, 0.0, device->width(), device->height()));
}

struct DrawnLine
{
    bool vertical;
    double position;
    int pen;
    bool operator==(const DrawnLine& other) const
    {
        return vertical == other.vertical && position == other.position && pen == other.pen;
    }
};

uint qHash(const DrawnLine& line, uint seed = 0)
{
    return ::qHash(line.position, seed) ^ uint(line.pen * 2 + (line.vertical ? 1 : 0));
}

// A line's pixels in a patterned pen are a subset of those of the same line in the solid pen of
// the same width and ends: the pattern only leaves gaps.
bool isSolid(const QPen& pen)
{
    return pen.style() == Qt::SolidLine;
}

bool sameShape(const QPen& a, const QPen& b)
{
    return a.widthF() == b.widthF() && a.capStyle() == b.capStyle() &&
           a.joinStyle() == b.joinStyle() && a.isCosmetic() == b.isCosmetic();
}

} // namespace

QVector<bool> QwtPlotCursor::skippedInDrawing(const QPainter* painter,
                                              const QList<QwtPlotItem*>& items,
                                              const QwtScaleMap maps[], const QRectF& canvasRect)
{
    const QVector<DrawingStep> plan = drawingPlan(painter, items, maps, canvasRect);
    QVector<bool> skipped(plan.size(), false);
    for (int i = 0; i < plan.size(); ++i)
        skipped[i] = plan.at(i) == SkipItem;
    return skipped;
}

void QwtPlotCursor::drawLabelOnly(QPainter* painter, const QwtScaleMap& xMap,
                                  const QwtScaleMap& yMap, const QRectF& canvasRect) const
{
    // The marker's line leaves its pen set, which a label without a colour of its own draws in.
    painter->setPen(linePen());
    drawLabel(painter, canvasRect, QPointF(xMap.transform(xValue()), yMap.transform(yValue())));
}

QVector<QwtPlotCursor::DrawingStep> QwtPlotCursor::drawingPlan(const QPainter* painter,
                                                               const QList<QwtPlotItem*>& items,
                                                               const QwtScaleMap maps[],
                                                               const QRectF& canvasRect)
{
    QVector<DrawingStep> plan(items.size(), DrawItem);
    if (!painter)
        return plan;
    const QRectF paintable = paintableRect(painter);
    const bool aligned = QwtPainter::roundingAlignment(const_cast<QPainter*>(painter));
    QColor runColor;
    QVector<QPen> runPens;
    QSet<DrawnLine> runLines;
    // The patterned lines of the run drawn so far, by item: skipped after all where a solid line
    // of the run covers them. The run's lines are of one opaque colour, so their pixels are the
    // union of their lines' in whatever order they are drawn.
    QVector<QPair<int, DrawnLine>> patterned;
    const auto endRun = [&] {
        for (const auto& line : qAsConst(patterned)) {
            const QPen& pen = runPens.at(line.second.pen);
            for (int p = 0; p < runPens.size(); ++p) {
                if (isSolid(runPens.at(p)) && sameShape(runPens.at(p), pen) &&
                    runLines.contains(DrawnLine{line.second.vertical, line.second.position, p})) {
                    plan[line.first] = SkipItem;
                    break;
                }
            }
        }
        patterned.clear();
        runColor = QColor();
        runPens.clear();
        runLines.clear();
    };
    // The lines of every cursor that draws one as the marker does, for the pass below: a line
    // is drawn across the canvas, so where and in what shape of pen tells its pixels.
    struct Line
    {
        int item;
        DrawnLine line;
        bool overwrites;
        bool labelled;
    };
    QVector<Line> lines;
    lines.reserve(items.size());
    QVector<QPen> shapes;
    const auto shapeOf = [&shapes](const QPen& pen) {
        for (int s = 0; s < shapes.size(); ++s) {
            if (sameShape(shapes.at(s), pen))
                return s;
        }
        shapes.append(pen);
        return int(shapes.size() - 1);
    };
    for (int i = 0; i < items.size(); ++i) {
        const QwtPlotItem* item = items.at(i);
        if (!item || !item->isVisible())
            continue;
        if (item->rtti() != Rtti) {
            endRun();
            continue;
        }
        const auto* cursor = static_cast<const QwtPlotCursor*>(item);
        const QwtPlotMarker::LineStyle style = cursor->lineStyle();
        const bool vertical = style == QwtPlotMarker::VLine;
        const bool hasSymbol = cursor->symbol() && cursor->symbol()->style() != QwtSymbol::NoSymbol;
        const QPointF pos(maps[cursor->xAxis()].transform(cursor->xValue()),
                          maps[cursor->yAxis()].transform(cursor->yValue()));
        if ((!vertical && style != QwtPlotMarker::HLine) || hasSymbol || !std::isfinite(pos.x()) ||
            !std::isfinite(pos.y())) {
            endRun();
            continue;
        }
        double position = vertical ? pos.x() : pos.y();
        if (aligned)
            position = qRound(position);
        // As the marker draws its line: across the canvas at the (rounded) position; the pen's
        // width and caps reach a little beyond.
        const double reach = std::max(cursor->linePen().widthF(), 1.0) + 2.0;
        QRectF drawn = vertical ? QRectF(QPointF(position - reach, canvasRect.top() - reach),
                                         QPointF(position + reach, canvasRect.bottom() + reach))
                                : QRectF(QPointF(canvasRect.left() - reach, position - reach),
                                         QPointF(canvasRect.right() + reach, position + reach));
        const QRectF label =
            cursor->testLabelFlag(LabelVisible) ? cursor->labelRect(canvasRect, pos) : QRectF();
        if (!label.isEmpty()) {
            // Glyphs may reach past the text's box.
            const double margin = label.height();
            drawn = drawn.united(label.adjusted(-margin, -margin, margin, margin));
        }
        if (!paintable.isEmpty() && !drawn.intersects(paintable)) {
            plan[i] = SkipItem;
            continue;
        }
        const QPen& pen = cursor->linePen();
        const bool idempotent = paintsIdempotent(painter, *cursor);
        // Smoothing reaches past the pixels of the line drawn without it.
        if (!cursor->testRenderHint(QwtPlotItem::RenderAntialiased))
            lines.append(Line{i, DrawnLine{vertical, position, shapeOf(pen)},
                              idempotent && isSolid(pen), !label.isEmpty()});
        if (!label.isEmpty() || !idempotent) {
            endRun();
            continue;
        }
        if (pen.color() != runColor) {
            endRun();
            runColor = pen.color();
        }
        int penIndex = runPens.indexOf(pen);
        if (penIndex < 0) {
            penIndex = runPens.size();
            runPens.append(pen);
        }
        const DrawnLine line{vertical, position, penIndex};
        if (runLines.contains(line)) {
            plan[i] = SkipItem;
        } else {
            runLines.insert(line);
            if (!isSolid(pen))
                patterned.append(qMakePair(i, line));
        }
    }
    endRun();
    // Backwards: a line that a later drawn one of the same place and shape, solid and opaque,
    // paints over leaves no pixel of its own, whatever is drawn between (the later line covers
    // that too). A patterned line's pixels are a subset of the solid one's. Only lines that are
    // drawn cover: one left out as a repeat of an earlier line of its run covers nothing later.
    QSet<DrawnLine> covering;
    for (int l = lines.size() - 1; l >= 0; --l) {
        const Line& line = lines.at(l);
        if (plan.at(line.item) != DrawItem)
            continue;
        if (covering.contains(line.line))
            plan[line.item] = line.labelled ? DrawLabelOnly : SkipItem;
        else if (line.overwrites)
            covering.insert(line.line);
    }
    return plan;
}
