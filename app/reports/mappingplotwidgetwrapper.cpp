/*
 * Lets code outside the GUI thread drive a mapping plot widget by turning each request into a call
 * run through callInGuiThread. The public methods first call createDestroy(false), then pass a
 * lambda holding its own copies of the arguments. The lambda reaches the widget through
 * mappingWidget(), mostly by way of a matching Slot method, and does nothing if there is no such
 * widget. Only reading the settings brings a result back.
 */
#include "reports/mappingplotwidgetwrapper.h"

#include "plots/mappingplotwidget.h"

MappingPlotWidgetWrapper::MappingPlotWidgetWrapper(QObject* parent)
    : AbstractPlotWidgetWrapper(parent)
{
    // Registration under this name lets Qt carry MappingSettings by value through queued signal
    // and slot connections.
    qRegisterMetaType<MappingSettings>("MappingSettings");
}

MappingPlotWidgetWrapper::~MappingPlotWidgetWrapper() = default;

AbstractPlotWidget* MappingPlotWidgetWrapper::createWidget()
{
    // Created without a parent, so its deletion is up to the code that receives it.
    return new MappingPlotWidget();
}

MappingPlotWidget* MappingPlotWidgetWrapper::mappingWidget() const
{
    // The cast yields null both when there is no current widget and when it is of another type, so
    // callers must test the result.
    return qobject_cast<MappingPlotWidget*>(currentWidget());
}

void MappingPlotWidgetWrapper::addChannel(int id, const QString& label, const QColor& color,
                                          int symbol)
{
    createDestroy(false);
    // The capture copies label and color although they arrive as references, but this stays a
    // plain pointer: the wrapper must outlive a call still pending.
    callInGuiThread([=] { addChannelSlot(id, label, color, symbol); }, "addChannel");
}

void MappingPlotWidgetWrapper::addEvent(int channelId, const MappingEventVector& events)
{
    // Copies: a call given up may still run after the caller's events are gone.
    std::vector<MappingEvent> copies;
    copies.reserve(events.size());
    // Null entries are dropped and the order is kept: three pointers with a null in the middle
    // give two copies.
    for (const MappingEvent* event : events) {
        if (event)
            copies.push_back(*event);
    }
    createDestroy(false);
    callInGuiThread([this, channelId, copies] { addEventSlot(channelId, copies); }, "addEvent");
}

void MappingPlotWidgetWrapper::setVisibleEventClasses(bool systemHighUserValid,
                                                      bool systemMediumUserUnknown,
                                                      bool systemLowUserRejected,
                                                      bool systemDefault, bool sensitivity)
{
    createDestroy(false);
    callInGuiThread(
        [=] {
            // Five adjacent flags of the same type: the compiler can't notice a swap, so keep
            // their order identical in all three calls.
            setVisibleEventClassesSlot(systemHighUserValid, systemMediumUserUnknown,
                                       systemLowUserRejected, systemDefault, sensitivity);
        },
        "setVisibleEventClasses");
}

void MappingPlotWidgetWrapper::setMappingSettings(const MappingSettings& settings)
{
    createDestroy(false);
    callInGuiThread([this, settings] { setMappingSettingsSlot(settings); }, "setMappingSettings");
}

MappingSettings MappingPlotWidgetWrapper::mappingSettings()
{
    createDestroy(false);
    // Shared with the lambda, so one that runs after the wait was given up still writes into
    // living memory, not a dead stack frame.
    QSharedPointer<MappingSettings> result = QSharedPointer<MappingSettings>::create();
    const bool answered = callInGuiThread(
        [this, result] {
            if (MappingPlotWidget* widget = mappingWidget())
                *result = widget->mappingSettings();
        },
        "mappingSettings");
    // Without an answer *result isn't read, since the lambda could be writing it at that moment;
    // the caller gets default settings, as it also does when no widget exists.
    return answered ? *result : MappingSettings();
}

void MappingPlotWidgetWrapper::setMappingSettingsSlot(const MappingSettings& settings)
{
    MappingPlotWidget* widget = mappingWidget();
    if (!widget)
        return;
    // The widget's settings object announces only the fields that differ, and nothing when
    // none does.
    widget->setMappingSettings(settings);
}

void MappingPlotWidgetWrapper::addChannelSlot(int id, const QString& label, const QColor& color,
                                              int symbol)
{
    if (MappingPlotWidget* widget = mappingWidget())
        widget->addChannel(id, label, color, symbol);
}

void MappingPlotWidgetWrapper::addEventSlot(int channelId, const std::vector<MappingEvent>& events)
{
    MappingPlotWidget* widget = mappingWidget();
    if (!widget)
        return;
    QVector<MappingEvent*> pointers;
    pointers.reserve(int(events.size()));
    // The widget takes pointers to non-const events, hence a second, modifiable copy. It must be
    // complete before addresses are taken, as growing it would invalidate them, and they hold only
    // until this method returns.
    std::vector<MappingEvent> local = events;
    for (MappingEvent& event : local)
        pointers.append(&event);
    widget->addEvent(channelId, pointers);
}

void MappingPlotWidgetWrapper::setVisibleEventClassesSlot(bool systemHighUserValid,
                                                          bool systemMediumUserUnknown,
                                                          bool systemLowUserRejected,
                                                          bool systemDefault, bool sensitivity)
{
    if (MappingPlotWidget* widget = mappingWidget())
        widget->setVisibleEventClasses(systemHighUserValid, systemMediumUserUnknown,
                                       systemLowUserRejected, systemDefault, sensitivity);
}
