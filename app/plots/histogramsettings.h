#pragma once

#include <QMetaType>
#include <QWidget>

// The look of a histogram plot: stacked channels, outline width, filled or outlined bars and the
// direction the bars grow in.
class HistogramSettings
{
public:
    enum Change : int
    {
        NoChange = 0,
        StackedChange = 0x1,
        LineWidthChange = 0x2,
        SolidChange = 0x4,
        HorizontalChange = 0x8,
        AllChanges = -1
    };
    Q_DECLARE_FLAGS(Changes, Change)

    HistogramSettings() = default;
    HistogramSettings(const HistogramSettings&) = default;
    HistogramSettings& operator=(const HistogramSettings&) = default;
    virtual ~HistogramSettings() = default;

    bool isStacked() const { return m_stacked; }
    void setStacked(bool stacked);
    int lineWidth() const { return m_lineWidth; }
    // Stored as given: a width below 1 draws no outline.
    void setLineWidth(int width);
    bool isSolid() const { return m_solid; }
    void setSolid(bool solid);
    bool isHorizontal() const { return m_horizontal; }
    void setHorizontal(bool horizontal);

    Changes differences(const HistogramSettings& other) const;

protected:
    virtual void changed(Changes changes);

private:
    bool m_stacked = false;
    int m_lineWidth = 0;
    bool m_solid = true;
    bool m_horizontal = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(HistogramSettings::Changes)
Q_DECLARE_METATYPE(HistogramSettings)
Q_DECLARE_METATYPE(HistogramSettings::Changes)

class HistogramSettingsWrapper : public QWidget, public HistogramSettings
{
    Q_OBJECT
    Q_PROPERTY(bool horizontal READ isHorizontal WRITE setHorizontal)
    Q_PROPERTY(int lineWidth READ lineWidth WRITE setLineWidth)
    Q_PROPERTY(bool stacked READ isStacked WRITE setStacked)
    Q_PROPERTY(bool solid READ isSolid WRITE setSolid)

public:
    explicit HistogramSettingsWrapper(QWidget* parent = nullptr);

    // Takes every member of the other value and reports the union of the differences, once.
    void assign(const HistogramSettings& other);

signals:
    void changed(HistogramSettings::Changes changes) override;
};
