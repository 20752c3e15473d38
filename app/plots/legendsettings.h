/*
 * Keeps a legend's look as a copyable value and offers the same values as Qt properties of a
 * widget. The value class reports a change through a virtual hook with a set of flags; the wrapper
 * derives from it and from QWidget and overrides the hook with a signal, so a setter of the value
 * class called on a wrapper emits.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QWidget>

// The settings of a plot's legend item inside the canvas.
class LegendSettings
{
public:
    // One bit for each property, so that several changes travel in one value: FontChange |
    // PositionChange is 0x60. AllChanges is -1, which has every bit set, so a test for any single
    // flag succeeds.
    enum Change : int
    {
        NoChange = 0,
        AntialiasedChange = 0x1,
        BackgroundColorChange = 0x2,
        BorderColorChange = 0x4,
        BorderRadiusChange = 0x8,
        BorderSizeChange = 0x10,
        FontChange = 0x20,
        PositionChange = 0x40,
        VisibleChange = 0x80,
        TextColorChange = 0x100,
        AllChanges = -1
    };
    Q_DECLARE_FLAGS(Changes, Change)

    LegendSettings() = default;
    LegendSettings(const LegendSettings&) = default;
    LegendSettings& operator=(const LegendSettings&) = default;
    virtual ~LegendSettings() = default;

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    Qt::Alignment position() const { return m_position; }
    void setPosition(Qt::Alignment position);
    int borderSize() const { return m_borderSize; }
    void setBorderSize(int size);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    bool isAntialiased() const { return m_antialiased; }
    void setAntialiased(bool on);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    double borderRadius() const { return m_borderRadius; }
    // Negative radii become 0; a radius equal within the double's precision changes nothing.
    void setBorderRadius(double radius);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);

    // The flags of the properties that differ; an empty result means that the two are equal.
    Changes differences(const LegendSettings& other) const;

protected:
    // Called by the setters after the new value is stored, so an override reads the new state
    // through the getters.
    virtual void changed(Changes changes);

private:
    bool m_visible = false;
    Qt::Alignment m_position = Qt::AlignRight | Qt::AlignTop;
    int m_borderSize = 0;
    QFont m_font;
    bool m_antialiased = true;
    QColor m_backgroundColor = QColor(Qt::transparent);
    double m_borderRadius = 4.0;
    QColor m_borderColor = QColor(Qt::transparent);
    QColor m_textColor = QColor(Qt::black);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(LegendSettings::Changes)
Q_DECLARE_METATYPE(LegendSettings)
Q_DECLARE_METATYPE(LegendSettings::Changes)

class LegendSettingsWrapper : public QWidget, public LegendSettings
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ propVisible WRITE setPropVisible)
    Q_PROPERTY(Qt::Alignment position READ position WRITE setPosition)
    Q_PROPERTY(int borderSize READ borderSize WRITE setBorderSize)
    Q_PROPERTY(QFont font READ propFont WRITE setPropFont)
    Q_PROPERTY(bool antialiased READ isAntialiased WRITE setAntialiased)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)
    Q_PROPERTY(double borderRadius READ borderRadius WRITE setBorderRadius)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor textColor READ textColor WRITE setTextColor)

public:
    explicit LegendSettingsWrapper(QWidget* parent);

    void assign(const LegendSettings& other);

signals:
    // A signal that overrides the hook: moc writes its body, and the base setters emit it through
    // the virtual call.
    void changed(LegendSettings::Changes changes) override;

private:
    // QWidget has members of the same names for visibility and font. These forwarders pick the
    // legend's, so that writing a property neither shows the widget nor changes its font.
    bool propVisible() const { return LegendSettings::isVisible(); }
    void setPropVisible(bool visible) { LegendSettings::setVisible(visible); }
    QFont propFont() const { return LegendSettings::font(); }
    void setPropFont(const QFont& font) { LegendSettings::setFont(font); }
};
