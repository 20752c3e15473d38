/*
 * Forwards histogram calls to a plot widget in the GUI thread. Each public setter calls
 * createDestroy(false) and then hands a lambda to callInGuiThread(), which leads to the matching
 * slot; the slot looks the widget up again and does nothing when there is none.
 * histogramSettings() takes the same route but brings a value back.
 */
#include "reports/histogramplotwidgetwrapper.h"

#include "plots/histogramplotwidget.h"

HistogramPlotWidgetWrapper::HistogramPlotWidgetWrapper(QObject* parent)
    : AbstractPlotWidgetWrapper(parent)
{
    // Registered by name so that queued signal and slot connections can carry the type.
    qRegisterMetaType<HistogramSettings>("HistogramSettings");
}

HistogramPlotWidgetWrapper::~HistogramPlotWidgetWrapper() = default;

AbstractPlotWidget* HistogramPlotWidgetWrapper::createWidget()
{
    return new HistogramPlotWidget();
}

HistogramPlotWidget* HistogramPlotWidgetWrapper::histogramWidget() const
{
    return qobject_cast<HistogramPlotWidget*>(currentWidget());
}

void HistogramPlotWidgetWrapper::addChannel(int channelId, const QString& title,
                                            const QColor& color)
{
    createDestroy(false);
    // Captures by value, so the lambda owns its copies of the title and the colour.
    callInGuiThread([=] { addChannelSlot(channelId, title, color); }, "addChannel");
}

void HistogramPlotWidgetWrapper::setChannelData(int channelId, const QVector<QPointF>& values)
{
    createDestroy(false);
    callInGuiThread([=] { addValuesSlot(channelId, values); }, "setChannelData");
}

void HistogramPlotWidgetWrapper::setHistogramSettings(const HistogramSettings& settings)
{
    createDestroy(false);
    callInGuiThread([this, settings] { setHistogramSettingsSlot(settings); },
                    "setHistogramSettings");
}

HistogramSettings HistogramPlotWidgetWrapper::histogramSettings()
{
    createDestroy(false);
    // Shared with the lambda, so the target stays valid even if the lambda runs after this method
    // has returned. Without an answer the caller gets default settings and the shared object is
    // not read.
    QSharedPointer<HistogramSettings> result = QSharedPointer<HistogramSettings>::create();
    const bool answered = callInGuiThread(
        [this, result] {
            if (HistogramPlotWidget* widget = histogramWidget())
                *result = widget->histogramSettings();
        },
        "histogramSettings");
    return answered ? *result : HistogramSettings();
}

void HistogramPlotWidgetWrapper::setHistogramSettingsSlot(const HistogramSettings& settings)
{
    if (HistogramPlotWidget* widget = histogramWidget())
        widget->setHistogramSettings(settings);
}

void HistogramPlotWidgetWrapper::addChannelSlot(int channelId, const QString& title,
                                                const QColor& color)
{
    if (HistogramPlotWidget* widget = histogramWidget())
        widget->addChannel(channelId, title, color);
}

void HistogramPlotWidgetWrapper::addValuesSlot(int channelId, const QVector<QPointF>& values)
{
    if (HistogramPlotWidget* widget = histogramWidget())
        widget->setValues(channelId, values);
}
