/*
 * Keeps the look of a plot's major and minor grid lines and the axes they follow as a copyable
 * value. Its setters report through a virtual hook that is empty in the value itself and a signal
 * in the wrapper. The wrapper is also a QWidget, so several grid names clash with widget names,
 * and its properties go through private accessors that pick the grid's side.
 */
#pragma once

#include <QColor>
#include <QMetaType>
#include <QWidget>

// The settings of a plot's grid. An invalid minor colour makes the minor lines take the major one.
class GridSettings
{
public:
    // One bit per aspect lets a single report name several; AllChanges is -1 and so contains every
    // flag.
    enum Change : int
    {
        NoChange = 0,
        AxesChange = 0x1,
        ColorChange = 0x2,
        MinorColorChange = 0x4,
        MinorSizeChange = 0x8,
        MinorStyleChange = 0x10,
        MinorVisibleChange = 0x20,
        SizeChange = 0x40,
        StyleChange = 0x80,
        VisibleChange = 0x100,
        AllChanges = -1
    };
    Q_DECLARE_FLAGS(Changes, Change)

    GridSettings() = default;
    GridSettings(const GridSettings&) = default;
    GridSettings& operator=(const GridSettings&) = default;
    virtual ~GridSettings() = default;

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    Qt::PenStyle style() const { return m_style; }
    void setStyle(Qt::PenStyle style);
    int size() const { return m_size; }
    void setSize(int size);
    bool isMinorVisible() const { return m_minorVisible; }
    void setMinorVisible(bool visible);
    Qt::PenStyle minorStyle() const { return m_minorStyle; }
    void setMinorStyle(Qt::PenStyle style);
    int minorSize() const { return m_minorSize; }
    void setMinorSize(int size);
    int xAxis() const { return m_xAxis; }
    int yAxis() const { return m_yAxis; }
    QPair<int, int> axes() const { return qMakePair(m_xAxis, m_yAxis); }
    void setAxes(int xAxis, int yAxis);
    QColor minorColor() const { return m_minorColor; }
    void setMinorColor(const QColor& color);

    Changes differences(const GridSettings& other) const;

protected:
    // Runs after the member is stored, so an override sees the new state through the getters.
    virtual void changed(Changes changes);

private:
    // The grid starts hidden although its minor lines are on by default; the two flags are stored
    // independently.
    bool m_visible = false;
    QColor m_color = QColor(0xbb, 0xbb, 0xbb);
    Qt::PenStyle m_style = Qt::SolidLine;
    int m_size = 1;
    bool m_minorVisible = true;
    Qt::PenStyle m_minorStyle = Qt::DashLine;
    int m_minorSize = 1;
    int m_xAxis = 2;
    int m_yAxis = 0;
    // Left default constructed, thus invalid, so the minor lines follow the major colour until one
    // is set.
    QColor m_minorColor;
};

// With these operators, joining two Change values gives Changes instead of a plain int.
Q_DECLARE_OPERATORS_FOR_FLAGS(GridSettings::Changes)
Q_DECLARE_METATYPE(GridSettings)
Q_DECLARE_METATYPE(GridSettings::Changes)

class GridSettingsWrapper : public QWidget, public GridSettings
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ propVisible WRITE setPropVisible)
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(Qt::PenStyle style READ propStyle WRITE setPropStyle)
    Q_PROPERTY(int size READ propSize WRITE setSize)
    Q_PROPERTY(bool minorVisible READ isMinorVisible WRITE setMinorVisible)
    Q_PROPERTY(Qt::PenStyle minorStyle READ minorStyle WRITE setMinorStyle)
    Q_PROPERTY(int minorSize READ minorSize WRITE setMinorSize)
    Q_PROPERTY(int xAxis READ xAxis WRITE setPropXAxis)
    Q_PROPERTY(int yAxis READ yAxis WRITE setPropYAxis)
    Q_PROPERTY(QColor minorColor READ minorColor WRITE setMinorColor)

public:
    explicit GridSettingsWrapper(QWidget* parent);

    // Compares before copying, so an equal value causes no signal.
    void assign(const GridSettings& other);

signals:
    // The inherited setters reach this signal by virtual dispatch, so a property write notifies
    // listeners without further code.
    void changed(GridSettings::Changes changes) override;

private:
    // QWidget has its own isVisible, setVisible, size and style; the qualified calls reach the
    // grid's values and leave the hidden widget's state alone.
    bool propVisible() const { return GridSettings::isVisible(); }
    void setPropVisible(bool visible) { GridSettings::setVisible(visible); }
    int propSize() const { return GridSettings::size(); }
    Qt::PenStyle propStyle() const { return GridSettings::style(); }
    void setPropStyle(Qt::PenStyle style) { GridSettings::setStyle(style); }
    // setAxes takes a pair, so each single axis property passes the other axis on unchanged.
    void setPropXAxis(int axis) { setAxes(axis, yAxis()); }
    void setPropYAxis(int axis) { setAxes(xAxis(), axis); }
};
