/*
 * Holds picker settings as a plain copyable value and, in a second class, as a hidden widget whose
 * properties expose the same values. A setter that stores a new value calls the virtual changed
 * with one flag, which the widget class turns into a signal. The widget takes over a complete
 * value through assign, which compares first and emits once with the combined flags.
 */
#pragma once

#include <QColor>
#include <QMetaType>
#include <QWidget>

// The settings of the rectangle picker of the plots that have one.
class PickerSettings
{
public:
    enum Change : int
    {
        NoChange = 0,
        ColorChange = 0x2,
        SizeChange = 0x4,
        StyleChange = 0x8,
        EnabledChange = 0x10,
        // -1 sets every bit, so masking it with a single flag gives that flag back.
        AllChanges = -1
    };
    Q_DECLARE_FLAGS(Changes, Change)

    PickerSettings() = default;
    PickerSettings(const PickerSettings&) = default;
    PickerSettings& operator=(const PickerSettings&) = default;
    virtual ~PickerSettings() = default;

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    Qt::PenStyle style() const { return m_style; }
    void setStyle(Qt::PenStyle style);
    int size() const { return m_size; }
    void setSize(int size);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    Changes differences(const PickerSettings& other) const;

protected:
    virtual void changed(Changes changes);

private:
    QColor m_color = QColor(Qt::blue);
    Qt::PenStyle m_style = Qt::SolidLine;
    int m_size = 2;
    bool m_enabled = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PickerSettings::Changes)
Q_DECLARE_METATYPE(PickerSettings)
Q_DECLARE_METATYPE(PickerSettings::Changes)

class PickerSettingsWrapper : public QWidget, public PickerSettings
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(Qt::PenStyle style READ propStyle WRITE setPropStyle)
    Q_PROPERTY(int size READ propSize WRITE setSize)
    Q_PROPERTY(bool enabled READ propEnabled WRITE setPropEnabled)

public:
    explicit PickerSettingsWrapper(QWidget* parent);

    void assign(const PickerSettings& other);

signals:
    // Signal and override at once: moc generates the body that emits it, so the inherited setters
    // notify without any signal code.
    void changed(PickerSettings::Changes changes) override;

private:
    // QWidget has style(), size() and isEnabled() of its own, so the properties reach the picker's
    // values through these distinct names.
    Qt::PenStyle propStyle() const { return PickerSettings::style(); }
    void setPropStyle(Qt::PenStyle style) { PickerSettings::setStyle(style); }
    int propSize() const { return PickerSettings::size(); }
    bool propEnabled() const { return PickerSettings::isEnabled(); }
    void setPropEnabled(bool enabled) { PickerSettings::setEnabled(enabled); }
};
