/*
 * Forwards datasets and image requests to a scope plot widget in the GUI thread. addDataset hands
 * its arguments to callInGuiThread, which runs addDatasetSlot, and that passes them to the widget.
 * renderImage takes the same route but needs an answer, which it returns as a picture.
 */
#include "reports/scopeplotwidgetwrapper.h"

#include "plots/scopeplotwidget.h"

ScopePlotWidgetWrapper::ScopePlotWidgetWrapper(QObject* parent)
    : AbstractPlotWidgetWrapper(parent)
{
    // Queued calls can carry these argument types only once they are registered under these names.
    qRegisterMetaType<ValueVector>("ValueVector");
    qRegisterMetaType<CurveStyle>("CurveStyle");
}

ScopePlotWidgetWrapper::~ScopePlotWidgetWrapper() = default;

AbstractPlotWidget* ScopePlotWidgetWrapper::createWidget()
{
    return new ScopePlotWidget();
}

ScopePlotWidget* ScopePlotWidgetWrapper::scopeWidget() const
{
    return qobject_cast<ScopePlotWidget*>(currentWidget());
}

void ScopePlotWidgetWrapper::addDataset(const ValueVector& values, int id, const QColor& lineColor,
                                        const QString& name, bool isAlignLeftAxis,
                                        CurveStyle curveStyle, const QColor& fillColor)
{
    createDestroy(false);
    // The lambda copies the arguments, so it does not depend on the caller's references.
    callInGuiThread(
        [=] {
            addDatasetSlot(values, id, lineColor, name, isAlignLeftAxis, curveStyle, fillColor);
        },
        "addDataset");
}

void ScopePlotWidgetWrapper::addDatasetSlot(const ValueVector& values, int id,
                                            const QColor& lineColor, const QString& name,
                                            bool isAlignLeftAxis, CurveStyle curveStyle,
                                            const QColor& fillColor)
{
    if (ScopePlotWidget* widget = scopeWidget())
        widget->addDataset(values, id, lineColor, name, isAlignLeftAxis, curveStyle, fillColor);
}

QImage ScopePlotWidgetWrapper::renderImage(const QSize& size)
{
    if (size.isEmpty() || !currentWidget())
        return QImage();
    // The image is shared with the lambda, since a call that runs after the wait has ended must
    // still have a valid target. An unanswered call gives a null image.
    const QSharedPointer<QImage> image = QSharedPointer<QImage>::create();
    const bool answered = callInGuiThread(
        [this, size, image] {
            if (AbstractPlotWidget* widget = currentWidget())
                *image = widget->renderImage(size);
        },
        "renderImage");
    return answered ? *image : QImage();
}
