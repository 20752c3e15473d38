#pragma once

#include <QImage>
#include <QList>
#include <QPainter>
#include <QSizeF>
#include <QTransform>

#include <functional>
#include <memory>

class QwtPlot;

// A plot's document picture (what the plot library's document renderer draws for a raster
// format, premultiplied) drawn in several short GUI-thread steps instead of one long one, so a
// print never holds the GUI thread for a whole picture. The layout is worked out in one step (it
// moves the plot's widgets and puts them back); the renderer's parts (canvas, title, footer,
// legend, each scale) are taken down there and drawn afterwards, in their order and with the
// painter state the renderer gives them, so the picture holds the same pixels as one render.
//
// The canvas of a plot with event charts is drawn in two steps with work aside between them:
// the first takes the charts' symbol blits (thousands on a mapping) and the pixels below them,
// the work aside makes the blits on a copy of those pixels, and the second step draws the canvas
// again and puts the copy in place of the blits, where the pixels below are the same again.
//
// The picture is made and handed on by any thread; layOut() and drawSome() run in the GUI
// thread, one after the other, with the plot unchanged in between; doWorkAside() runs on any
// thread between two of them.
class PlotDocumentDrawing
{
public:
    // A white picture of sizeMm at resolution dpi; null for an empty size or resolution.
    PlotDocumentDrawing(const QSizeF& sizeMm, int resolution);
    ~PlotDocumentDrawing();

    PlotDocumentDrawing(const PlotDocumentDrawing&) = delete;
    PlotDocumentDrawing& operator=(const PlotDocumentDrawing&) = delete;

    bool isNull() const { return m_image.isNull(); }

    // Lays the plot out for the picture, draws its background and takes down its parts.
    void layOut(QwtPlot* plot);
    // Draws at least one part, and more while fewer than budgetMs have passed; true once every
    // part is drawn.
    bool drawSome(const QwtPlot* plot, int budgetMs);
    bool isDrawn() const { return m_next >= m_parts.size(); }
    // Work a step left for another thread; drawSome() does it first where nobody did.
    bool hasWorkAside() const { return bool(m_aside); }
    void doWorkAside();

    // The drawn picture in the format the library's renderer writes; for after the last step.
    QImage picture();

private:
    using Part = std::function<void(const QwtPlot*, QPainter*)>;
    class Renderer;
    class SymbolBlits;

    QImage m_image;
    QPainter m_painter;
    // The parts call the library's drawing of each part, which reads the renderer's options.
    std::unique_ptr<Renderer> m_renderer;
    QList<Part> m_parts;
    QTransform m_transform;
    int m_next = 0;
    std::function<void()> m_aside;
};
