#pragma once

#include "plots/mappingevent.h"
#include "plots/mappingsettings.h"
#include "reports/abstractplotwidgetwrapper.h"

#include <QVector>

#include <vector>

class MappingPlotWidget;

// Draws mapping events through a mapping plot widget in the GUI thread for callers on other
// threads. The events are copied: the widget side never points into the caller's objects.
class MappingPlotWidgetWrapper : public AbstractPlotWidgetWrapper
{
    Q_OBJECT
public:
    using MappingEventVector = QVector<MappingEvent*>;

    explicit MappingPlotWidgetWrapper(QObject* parent = nullptr);
    ~MappingPlotWidgetWrapper() override;

    void addChannel(int id, const QString& label, const QColor& color, int symbol);
    void addEvent(int channelId, const MappingEventVector& events);
    void setVisibleEventClasses(bool systemHighUserValid, bool systemMediumUserUnknown,
                                bool systemLowUserRejected, bool systemDefault, bool sensitivity);
    // Hands the settings to the widget; a copy of the widget's settings in return.
    void setMappingSettings(const MappingSettings& settings);
    MappingSettings mappingSettings();

public slots:
    // Changes only the fields that differ, with one change notification; none when all agree.
    void setMappingSettingsSlot(const MappingSettings& settings);
    void addChannelSlot(int id, const QString& label, const QColor& color, int symbol);
    void addEventSlot(int channelId, const std::vector<MappingEvent>& events);
    void setVisibleEventClassesSlot(bool systemHighUserValid, bool systemMediumUserUnknown,
                                    bool systemLowUserRejected, bool systemDefault,
                                    bool sensitivity);

protected:
    AbstractPlotWidget* createWidget() override;

private:
    MappingPlotWidget* mappingWidget() const;
};
