/*
 * Carries each plot operation from the calling thread to the GUI thread and splits raster
 * rendering, so that drawing happens there in short steps while encoding and writing happen off
 * it. A public method first makes sure of a widget through createDestroy, then passes a lambda to
 * callInGuiThread; the lambda fetches the widget again and does nothing when there is none.
 * m_widget is shared between threads and guarded by m_lock. A newly made widget must go through
 * makeWidget and finishWidget, with applyBaseSettings between them when its set-up was deferred;
 * m_unfinished tells these steps whether work is left.
 */
#include "reports/abstractplotwidgetwrapper.h"

#include "plots/abstractplotwidget.h"
#include "plots/qwtplotex.h"
#include "reports/plotdocumentdrawing.h"
#include "reports/reportpicture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPalette>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>

namespace {

// How long one GUI-thread step of a picture's drawing goes on taking parts.
constexpr int DrawingStepMs = 2;

bool inGuiThread()
{
    return GuiThreadCaller::inGuiThread();
}

} // namespace

// The shelf is looked up once, on the constructing thread, and kept for the wrapper's whole life,
// so a widget goes back to the shelf it was taken from. It may be null; widgets are then made here
// and deleted at the end.
AbstractPlotWidgetWrapper::AbstractPlotWidgetWrapper(QObject* parent)
    : QObject(parent)
    , m_shelf(PlotWidgetPool::current())
{
    AbstractPlotWidget::registerMetaTypes();
}

AbstractPlotWidgetWrapper::~AbstractPlotWidgetWrapper()
{
    // Waits for a GUI-thread call that is running; later ones find the wrapper gone.
    m_calls.close();
    AbstractPlotWidget* widget = nullptr;
    {
        // The pointer is moved out under the lock and released after it, so a reader sees either a
        // usable widget or null, and the lock is not held while the widget is given back or
        // deleted.
        QWriteLocker lock(&m_lock);
        widget = m_widget;
        m_widget = nullptr;
    }
    if (!widget)
        return;
    // Local copies, because the lambda may run from the event loop after this object is gone and
    // so must not capture this. The shared pointer also keeps the shelf alive until then.
    const QSharedPointer<PlotWidgetPool::Shelf> shelf = m_shelf;
    const QByteArray kind = m_kind;
    const auto done = [widget, shelf, kind] {
        if (shelf)
            shelf->giveBack(kind, widget);
        else
            delete widget;
    };
    if (inGuiThread()) {
        done();
    } else if (QCoreApplication* application = QCoreApplication::instance()) {
        // Queued behind every call made before, so nothing uses the widget any more.
        QMetaObject::invokeMethod(application, done, Qt::QueuedConnection);
    }
}

void AbstractPlotWidgetWrapper::setGuiCallTimeoutForTests(int ms)
{
    GuiThreadCaller::setTimeoutForTests(ms);
}

int AbstractPlotWidgetWrapper::guiCallTimeout()
{
    return GuiThreadCaller::timeout();
}

bool AbstractPlotWidgetWrapper::callInGuiThread(const std::function<void()>& call, const char* what)
{
    return m_calls.call(call, what);
}

// Each creation step below starts only when the one before was carried out, so a step given up
// ends the chain and no later step works on a widget that may not exist yet.
void AbstractPlotWidgetWrapper::createDestroy(bool destroy)
{
    // The usual case ends here: most operations call this method first, and a read lock is enough
    // to see that the widget exists.
    if (!destroy) {
        QReadLocker lock(&m_lock);
        if (m_widget)
            return;
    }
    // Splitting helps only when the GUI thread's event loop can run between the steps. On the GUI
    // thread itself it cannot, so creation there is one call, as deletion is from any thread.
    if (destroy || inGuiThread()) {
        callInGuiThread([this, destroy] { createDestroySlot(destroy); }, "createDestroy");
        return;
    }
    // GUI-thread steps: the widget made, the base's settings applied (for a kind that leaves
    // them), then set up for pictures.
    if (callInGuiThread([this] { makeWidget(true); }, "createDestroy") &&
        callInGuiThread([this] { applyBaseSettings(); }, "createDestroy"))
        callInGuiThread([this] { finishWidget(); }, "createDestroy");
}

// The result can still be null: without a QApplication, or after a call was given up,
// createDestroy leaves no widget behind.
AbstractPlotWidget* AbstractPlotWidgetWrapper::widget()
{
    createDestroy(false);
    return currentWidget();
}

AbstractPlotWidget* AbstractPlotWidgetWrapper::currentWidget() const
{
    // The lock covers reading the pointer, not the later use of the widget. That is enough because
    // using and deleting the widget both happen in the GUI thread, one after the other.
    QReadLocker lock(&m_lock);
    return m_widget;
}

AxisSettings AbstractPlotWidgetWrapper::axisSettings(int axis)
{
    createDestroy(false);
    // Held by the lambda as well as by this method. If the wait is given up and the call runs
    // late, it writes into memory that still exists and not into a local variable that has gone.
    QSharedPointer<AxisSettings> result = QSharedPointer<AxisSettings>::create();
    const bool answered = callInGuiThread(
        [this, axis, result] {
            if (AbstractPlotWidget* widget = currentWidget())
                *result = widget->axisSettings(axis);
        },
        "axisSettings");
    // A call given up may still write its result later; it is not read then.
    return answered ? *result : AxisSettings();
}

DataSettings AbstractPlotWidgetWrapper::dataSettings()
{
    createDestroy(false);
    QSharedPointer<DataSettings> result = QSharedPointer<DataSettings>::create();
    const bool answered = callInGuiThread(
        [this, result] {
            if (AbstractPlotWidget* widget = currentWidget())
                *result = widget->dataSettings();
        },
        "dataSettings");
    // A call given up may still write its result later; it is not read then.
    return answered ? *result : DataSettings();
}

LegendSettings AbstractPlotWidgetWrapper::legendSettings()
{
    createDestroy(false);
    QSharedPointer<LegendSettings> result = QSharedPointer<LegendSettings>::create();
    const bool answered = callInGuiThread(
        [this, result] {
            if (AbstractPlotWidget* widget = currentWidget())
                *result = widget->legendSettings();
        },
        "legendSettings");
    // A call given up may still write its result later; it is not read then.
    return answered ? *result : LegendSettings();
}

GridSettings AbstractPlotWidgetWrapper::gridSettings()
{
    createDestroy(false);
    QSharedPointer<GridSettings> result = QSharedPointer<GridSettings>::create();
    const bool answered = callInGuiThread(
        [this, result] {
            if (AbstractPlotWidget* widget = currentWidget())
                *result = widget->gridSettings();
        },
        "gridSettings");
    // With no widget the lambda writes nothing, so an answered call can also return
    // default-constructed settings. Callers cannot tell that case from a widget that really has
    // the defaults.
    return answered ? *result : GridSettings();
}

void AbstractPlotWidgetWrapper::setGridSettings(const GridSettings& settings)
{
    createDestroy(false);
    // The settings are captured by value, as in the other setters: a call given up can outlive the
    // object the caller passed by reference.
    callInGuiThread([this, settings] { setGridSettingsSlot(settings); }, "setGridSettings");
}

void AbstractPlotWidgetWrapper::setCursorLabelVisible(int cursorId, bool visible)
{
    createDestroy(false);
    callInGuiThread([this, cursorId, visible] { setCursorLabelVisibleSlot(cursorId, visible); },
                    "setCursorLabelVisible");
}

void AbstractPlotWidgetWrapper::setCursorStyle(int cursorId, Qt::PenStyle style)
{
    createDestroy(false);
    callInGuiThread([this, cursorId, style] { setCursorStyleSlot(cursorId, style); },
                    "setCursorStyle");
}

// Takes one of two ways to the file: a single GUI-thread call that draws and writes, or a stepwise
// drawing whose image is then saved off that thread. Only the second fills picture.
bool AbstractPlotWidgetWrapper::renderDocument(const QString& fileName, const QSizeF& sizeMm,
                                               int resolution, QImage* picture)
{
    if (fileName.isEmpty()) {
        qWarning() << "[AbstractPlotWidgetWrapper]:"
                   << "renderDocument"
                   << "Filename is empty!";
        return false;
    }
    createDestroy(false);
    // The format comes from the suffix as it stands, as the plot library takes it.
    const QByteArray format = QFileInfo(fileName).suffix().toLatin1();
    // A suffix that QImageWriter does not list, such as pdf, is left to the widget's own
    // renderDocument. The comparison is case-sensitive and Qt lists lower-case names, so
    // "plot.png" can be drawn in steps while "plot.PNG" takes the single call.
    if (ReportPicture::writtenInGuiThread() ||
        !QImageWriter::supportedImageFormats().contains(format)) {
        if (!callInGuiThread([this, fileName, sizeMm,
                              resolution] { renderDocumentSlot(fileName, sizeMm, resolution); },
                             "renderDocument"))
            return false;
        // The render has finished (or failed) when the call returns: no waiting for the file.
        return QFileInfo(fileName).isFile();
    }
    // Only the drawing holds the GUI thread; the picture is encoded and written off it.
    const QImage image = drawDocument(fileName, sizeMm, resolution);
    // A null image means that a step was given up or there was nothing to draw, so no file job is
    // created.
    if (image.isNull())
        return false;
    // Handed over before writing starts, so the caller has the picture even when saving it fails.
    // QImage shares its pixels, so this copies no image data.
    if (picture)
        *picture = image;
    // The job holds its own image, name and format because it may run after this method has
    // returned. The file is checked after saving, so success means that it is really there.
    return ReportPicture::write(fileName, [image, fileName, format] {
        return image.save(fileName, format.constData()) && QFileInfo(fileName).isFile();
    });
}

// The empty name reaches only the renderDocumentDone signal; no file is written on this way.
QImage AbstractPlotWidgetWrapper::renderDocumentImage(const QSizeF& sizeMm, int resolution)
{
    return drawDocument(QString(), sizeMm, resolution);
}

// The loop at the end runs on the calling thread and sends the step lambda to the GUI thread once
// per stage: 0 updates the scales, 1 computes the layout, 2 draws parts and is repeated until all
// are drawn.
QImage AbstractPlotWidgetWrapper::drawDocument(const QString& fileName, const QSizeF& sizeMm,
                                               int resolution)
{
    createDestroy(false);
    // Drawn in steps of a few milliseconds, so the GUI thread answers between them: the scales,
    // the layout, then the parts a few at a time; made and converted off the GUI thread.
    const QSharedPointer<PlotDocumentDrawing> drawing =
        QSharedPointer<PlotDocumentDrawing>::create(sizeMm, resolution);
    // done ends the loop, while drawn says whether the picture may be used. They differ when the
    // widget or its plot is missing: done is set, drawn stays false and the result is a null
    // image. Both are shared pointers because a step given up may still set them later.
    const QSharedPointer<bool> done = QSharedPointer<bool>::create(false);
    const QSharedPointer<bool> drawn = QSharedPointer<bool>::create(false);
    const auto step = [this, drawing, done, drawn, fileName, sizeMm, resolution](int stage) {
        // Fetched again in each step, since the steps are separate GUI-thread calls and the widget
        // may have gone between two of them.
        AbstractPlotWidget* widget = currentWidget();
        if (!widget || !widget->plot()) {
            *done = true;
            return;
        }
        QwtPlotEx* plot = widget->plot();
        if (stage == 0 && !drawing->isNull()) {
            // A widget kept for rendering never replots; its scales are brought up to date.
            plot->updateAxes();
            plot->updatePrefixes();
            return;
        }
        // Follows stage 0, so that the layout is computed from a plot whose scales are current.
        if (stage == 1) {
            drawing->layOut(plot);
            return;
        }
        // drawSome returns true once nothing is left to draw; until then the loop calls this stage
        // again. A null drawing is done at once with drawn left false, and the signal is emitted
        // for it too.
        if (drawing->isNull() || drawing->drawSome(plot, DrawingStepMs)) {
            *done = true;
            *drawn = !drawing->isNull();
            emit renderDocumentDone(fileName, sizeMm, resolution);
        }
    };
    // The stages run 0, 1, 2, 2 and so on, as the minimum holds the counter at 2. With parts that
    // take 7 ms in all and steps of 2 ms, stage 2 runs about four times. A null drawing starts at
    // 2 and ends after that one step.
    for (int stage = drawing->isNull() ? 2 : 0; !*done; stage = std::min(stage + 1, 2)) {
        // When a step is given up, the method leaves without reading done, drawn or the drawing,
        // as the late step may still be writing them. After an answered call the step has finished
        // and they can be read here.
        if (!callInGuiThread([step, stage] { step(stage); }, "renderDocument"))
            return QImage();
        // On the caller's thread: the GUI thread answers meanwhile.
        if (drawing->hasWorkAside())
            drawing->doWorkAside();
    }
    return *drawn ? drawing->picture() : QImage();
}

bool AbstractPlotWidgetWrapper::renderWidgetDocument(const QString& fileName, const QSizeF& sizeMm,
                                                     int resolution, QImage* picture)
{
    return renderDocument(fileName, sizeMm, resolution, picture);
}

void AbstractPlotWidgetWrapper::setAxisSettings(int axis, const AxisSettings& settings)
{
    createDestroy(false);
    callInGuiThread([this, axis, settings] { setAxisSettingsSlot(axis, settings); },
                    "setAxisSettings");
}

void AbstractPlotWidgetWrapper::setDataSettings(const DataSettings& settings)
{
    createDestroy(false);
    callInGuiThread([this, settings] { setDataSettingsSlot(settings); }, "setDataSettings");
}

void AbstractPlotWidgetWrapper::setLegendSettings(const LegendSettings& settings)
{
    createDestroy(false);
    callInGuiThread([this, settings] { setLegendSettingsSlot(settings); }, "setLegendSettings");
}

void AbstractPlotWidgetWrapper::addCursor(const PlotCursorPairList& cursors, bool isAlignLeftAxis)
{
    createDestroy(false);
    callInGuiThread([this, cursors, isAlignLeftAxis] { addCursorSlot(cursors, isAlignLeftAxis); },
                    "addCursor");
}

void AbstractPlotWidgetWrapper::setCursorColor(int cursorId, const QColor& color)
{
    createDestroy(false);
    callInGuiThread([this, cursorId, color] { setCursorColorSlot(cursorId, color); },
                    "setCursorColor");
}

void AbstractPlotWidgetWrapper::createDestroySlot(bool destroy)
{
    // An explicit destroy deletes the widget even if it came from the shelf; only the destructor
    // gives one back. The flag is cleared with it because it describes the widget just deleted.
    if (destroy) {
        QWriteLocker lock(&m_lock);
        delete m_widget;
        m_widget = nullptr;
        m_unfinished = false;
        return;
    }
    // Without deferred set-up the base's settings are applied while the widget is made, so
    // applyBaseSettings is not needed here.
    makeWidget(false);
    finishWidget();
}

void AbstractPlotWidgetWrapper::makeWidget(bool setUpLater)
{
    QWriteLocker lock(&m_lock);
    // Checked again under the write lock, because createDestroy looked with a read lock that it
    // has since released. An existing widget must not be overwritten.
    if (m_widget)
        return;
    // A program without widgets (a console tool, a test) has nothing to draw with.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning() << "[AbstractPlotWidgetWrapper]:"
                   << "No widget application, no plot widget!";
        return;
    }
    if (m_shelf) {
        // The class name of the actual subclass is the key on the shelf. It is read here and not
        // in the constructor, where metaObject() would still answer for this base class.
        m_kind = metaObject()->className();
        // A widget from the shelf returns with m_unfinished still false, so the later steps pass
        // it by: it was set up for pictures when it was first made.
        m_widget = m_shelf->take(m_kind);
        if (m_widget)
            return;
    }
    if (setUpLater) {
        // Works by its lifetime: it exists until the end of this block, so the deferred set-up
        // applies to this one createWidget call and to no other.
        const AbstractPlotWidget::SetUpLater later;
        m_widget = createWidget();
    } else {
        m_widget = createWidget();
    }
    // Stays false when createWidget returned null, which leaves the later steps nothing to do.
    m_unfinished = m_widget != nullptr;
}

void AbstractPlotWidgetWrapper::applyBaseSettings()
{
    QWriteLocker lock(&m_lock);
    // Leaves m_unfinished set, because finishWidget must still run and is the step that clears it.
    if (m_widget && m_unfinished)
        m_widget->completeBaseSetUp();
}

void AbstractPlotWidgetWrapper::finishWidget()
{
    QWriteLocker lock(&m_lock);
    if (!m_widget || !m_unfinished)
        return;
    // From here on a repeated call returns at the check above, so the set-up runs once per widget.
    m_unfinished = false;
    // Comes before the changes below, so that the settings for pictures are laid over the kind's
    // own set-up and not replaced by it.
    m_widget->completeSetUp();
    // Only drawn into pictures: no cursor dragging, no replots of its own, black texts.
    m_widget->disableCursorEditing();
    m_widget->setOffscreen(true);
    // A type selector in a Qt style sheet also matches subclasses, so the rule reaches whichever
    // kind createWidget returned.
    m_widget->setStyleSheet(QStringLiteral("AbstractPlotWidget { color: #000000; }"));
    // Pictures go onto white pages: no window grey around the plot.
    QList<QWidget*> surfaces = m_widget->findChildren<QWidget*>();
    // findChildren returns descendants at every depth but not the widget itself, so it is added by
    // hand.
    surfaces.prepend(m_widget);
    for (QWidget* surface : surfaces) {
        QPalette palette = surface->palette();
        // Only the Window role changes; the other colours of each surface stay as they were.
        palette.setColor(QPalette::Window, Qt::white);
        surface->setPalette(palette);
    }
    // Taken last, so that the saved state includes the picture settings made above. Without a
    // shelf the widget is never reused and needs no saved state.
    if (m_shelf)
        m_widget->saveFreshState();
}

void AbstractPlotWidgetWrapper::setAxisSettingsSlot(int axisId, const AxisSettings& settings)
{
    if (AbstractPlotWidget* widget = currentWidget())
        widget->setAxisSettings(axisId, settings);
}

void AbstractPlotWidgetWrapper::setDataSettingsSlot(const DataSettings& settings)
{
    if (AbstractPlotWidget* widget = currentWidget())
        widget->setDataSettings(settings);
}

void AbstractPlotWidgetWrapper::setGridSettingsSlot(const GridSettings& settings)
{
    if (AbstractPlotWidget* widget = currentWidget())
        widget->setGridSettings(settings);
}

void AbstractPlotWidgetWrapper::setCursorLabelVisibleSlot(int cursorId, bool visible)
{
    if (AbstractPlotWidget* widget = currentWidget())
        widget->setCursorLabelVisible(cursorId, visible);
}

void AbstractPlotWidgetWrapper::setCursorStyleSlot(int cursorId, Qt::PenStyle style)
{
    if (AbstractPlotWidget* widget = currentWidget())
        widget->setCursorStyle(cursorId, style);
}

void AbstractPlotWidgetWrapper::renderDocumentSlot(const QString& filename, const QSizeF& size,
                                                   int resolution)
{
    AbstractPlotWidget* widget = currentWidget();
    if (!widget)
        return;
    widget->renderDocument(filename, size, resolution);
    // Emitted whenever the widget's call returns, whether or not a file came of it; renderDocument
    // looks for the file itself.
    emit renderDocumentDone(filename, size, resolution);
}

void AbstractPlotWidgetWrapper::setLegendSettingsSlot(const LegendSettings& settings)
{
    if (AbstractPlotWidget* widget = currentWidget())
        widget->setLegendSettings(settings);
}

void AbstractPlotWidgetWrapper::setCursorColorSlot(int cursorId, const QColor& color)
{
    if (AbstractPlotWidget* widget = currentWidget())
        widget->setCursorColor(cursorId, color);
}

void AbstractPlotWidgetWrapper::addCursorSlot(const PlotCursorPairList& cursors,
                                              bool isAlignLeftAxis)
{
    if (AbstractPlotWidget* widget = currentWidget())
        widget->addCursor(cursors, isAlignLeftAxis, QSet<int>());
}
