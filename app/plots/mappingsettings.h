/*
 * Carries the event look in two forms: a copyable value that can be compared, and a hidden widget
 * whose Qt properties run through the same setters. Both share the virtual changed(), empty in the
 * value class and a signal in the widget, so a property write that alters a value reaches
 * connected slots. assign() replaces all values in one go and uses differences() to decide whether
 * to signal and with which flags.
 */
#pragma once

#include "plots/mappingeventclass.h"

#include <QColor>
#include <QMetaType>
#include <QWidget>

// The look of the mapping plot's events: symbol and outline sizes and colours of unselected and
// selected events, the colours of rejected and unknown events, and the view mask of classes.
class MappingSettings
{
public:
    // One bit per setting, so several changes fit in one value: event size and view mask together
    // are 0x1 | 0x80 = 0x81.
    enum Change : int
    {
        NoChange = 0,
        EventSizeChange = 0x1,
        RejectedColorChange = 0x2,
        UnknownBrightnessChange = 0x4,
        EventBorderColorChange = 0x8,
        EventBorderSizeChange = 0x10,
        EventBorderColorSelectedChange = 0x20,
        EventBorderSizeSelectedChange = 0x40,
        ViewMaskChange = 0x80,
        // -1 has all bits set, so a test for any single flag succeeds.
        AllChanges = -1
    };
    Q_DECLARE_FLAGS(Changes, Change)

    MappingSettings() = default;
    MappingSettings(const MappingSettings&) = default;
    MappingSettings& operator=(const MappingSettings&) = default;
    virtual ~MappingSettings() = default;

    int eventSize() const { return m_eventSize; }
    void setEventSize(int size);
    QColor rejectedColor() const { return m_rejectedColor; }
    void setRejectedColor(const QColor& color);
    int unknownBrightness() const { return m_unknownBrightness; }
    void setUnknownBrightness(int brightness);
    QColor eventBorderColor() const { return m_eventBorderColor; }
    void setEventBorderColor(const QColor& color);
    int eventBorderSize() const { return m_eventBorderSize; }
    void setEventBorderSize(int size);
    QColor eventBorderColorSelected() const { return m_eventBorderColorSelected; }
    void setEventBorderColorSelected(const QColor& color);
    int eventBorderSizeSelected() const { return m_eventBorderSizeSelected; }
    void setEventBorderSizeSelected(int size);
    MappingEventClass::Flag viewMask() const { return m_viewMask; }
    void setViewMask(MappingEventClass::Flag mask);

    // Gives the flags of the settings whose values differ, or none when both objects are equal;
    // neither object is altered.
    Changes differences(const MappingSettings& other) const;

protected:
    // The setters pass a single flag here. Being virtual, it lets them notify without knowing of
    // QObject.
    virtual void changed(Changes changes);

private:
    int m_eventSize = 9;
    QColor m_rejectedColor = QColor(127, 127, 127, 255);
    int m_unknownBrightness = 175;
    QColor m_eventBorderColor = QColor(Qt::black);
    int m_eventBorderSize = 1;
    QColor m_eventBorderColorSelected = QColor(Qt::black);
    int m_eventBorderSizeSelected = 2;
    MappingEventClass::Flag m_viewMask = MappingEventClass::Flag(MappingEventClass::AllClassesMask);
};

// Lets two Change values be joined with | into a Changes instead of a plain int.
Q_DECLARE_OPERATORS_FOR_FLAGS(MappingSettings::Changes)
Q_DECLARE_METATYPE(MappingSettings)
Q_DECLARE_METATYPE(MappingSettings::Changes)

// The hidden child through which style sheets reach the mapping settings.
class MappingSettingsWrapper : public QWidget, public MappingSettings
{
    Q_OBJECT
    Q_PROPERTY(int eventSize READ eventSize WRITE setEventSize)
    Q_PROPERTY(QColor rejectedColor READ rejectedColor WRITE setRejectedColor)
    Q_PROPERTY(int unknownBrightness READ unknownBrightness WRITE setUnknownBrightness)
    Q_PROPERTY(QColor eventBorderColor READ eventBorderColor WRITE setEventBorderColor)
    Q_PROPERTY(int eventBorderSize READ eventBorderSize WRITE setEventBorderSize)
    Q_PROPERTY(QColor eventBorderColorSelected READ eventBorderColorSelected WRITE
                   setEventBorderColorSelected)
    Q_PROPERTY(
        int eventBorderSizeSelected READ eventBorderSizeSelected WRITE setEventBorderSizeSelected)
    Q_PROPERTY(MappingEventClass::Flag viewMask READ viewMask WRITE setViewMask)

public:
    explicit MappingSettingsWrapper(QWidget* parent);

    // Emits nothing when the values are equal already; otherwise one signal carries all
    // differences, where separate setter calls would send one each.
    void assign(const MappingSettings& other);

signals:
    // Overrides the virtual of the value class, so a setter called through a MappingSettings
    // reference emits this signal too.
    void changed(MappingSettings::Changes changes) override;
};
