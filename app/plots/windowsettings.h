#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QWidget>

// Geometry and look of the shaded window of the overview strip: where it starts, how wide it is
// in axis units, its smallest drawn width in pixels and its steps for keys and buttons.
class WindowSettings
{
public:
    enum Change : int
    {
        NoChange = 0,
        ColorChange = 0x1,
        MajorTickChange = 0x2,
        MinimumWidthChange = 0x4,
        MinorTickChange = 0x8,
        GeometryChange = 0x10,
        StyleChange = 0x20,
        AllChanges = -1
    };
    Q_DECLARE_FLAGS(Changes, Change)

    WindowSettings() = default;
    WindowSettings(const WindowSettings&) = default;
    WindowSettings& operator=(const WindowSettings&) = default;
    virtual ~WindowSettings() = default;

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    int minimumWidth() const { return m_minimumWidth; }
    void setMinimumWidth(int width);
    Qt::BrushStyle style() const { return m_style; }
    void setStyle(Qt::BrushStyle style);
    double start() const { return m_start; }
    void setStart(double start, bool notify = true);
    double width() const { return m_width; }
    // Also sets the steps: the width as the large one, a tenth of it as the small one.
    void setWidth(double width);
    double majorTick() const { return m_majorTick; }
    void setMajorTick(double tick);
    double minorTick() const { return m_minorTick; }
    void setMinorTick(double tick);

    Changes differences(const WindowSettings& other) const;

protected:
    virtual void changed(Changes changes);

private:
    QColor m_color = QColor(0, 200, 0, 84);
    int m_minimumWidth = 2;
    Qt::BrushStyle m_style = Qt::SolidPattern;
    double m_start = 0.0;
    double m_width = 500.0;
    double m_majorTick = 0.0;
    double m_minorTick = 0.0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WindowSettings::Changes)
Q_DECLARE_METATYPE(WindowSettings)
Q_DECLARE_METATYPE(WindowSettings::Changes)

// The hidden child through which style sheets reach the window settings; the numbers are text in
// the user's locale.
class WindowSettingsWrapper : public QWidget, public WindowSettings
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(int minimumWidth READ propMinimumWidth WRITE setPropMinimumWidth)
    Q_PROPERTY(Qt::BrushStyle style READ propStyle WRITE setPropStyle)
    Q_PROPERTY(QString start READ propStart WRITE setPropStart)
    Q_PROPERTY(QString width READ propWidth WRITE setPropWidth)
    Q_PROPERTY(QString majorTick READ propMajorTick WRITE setPropMajorTick)
    Q_PROPERTY(QString minorTick READ propMinorTick WRITE setPropMinorTick)

public:
    explicit WindowSettingsWrapper(QWidget* parent);

    // Takes the other value and reports the union of the differing aspects once.
    void assign(const WindowSettings& other);

signals:
    void changed(WindowSettings::Changes changes) override;

private:
    int propMinimumWidth() const { return WindowSettings::minimumWidth(); }
    void setPropMinimumWidth(int width) { WindowSettings::setMinimumWidth(width); }
    Qt::BrushStyle propStyle() const { return WindowSettings::style(); }
    void setPropStyle(Qt::BrushStyle style) { WindowSettings::setStyle(style); }
    QString propStart() const;
    void setPropStart(const QString& text);
    QString propWidth() const;
    void setPropWidth(const QString& text);
    QString propMajorTick() const;
    void setPropMajorTick(const QString& text);
    QString propMinorTick() const;
    void setPropMinorTick(const QString& text);
};
