/*
 * Keeps the look of a plot's data items as a copyable value that announces its own changes. The
 * setters call a virtual hook, which does nothing in the plain value and is a Qt signal in the
 * wrapper, so copies stay silent while the wrapper informs its listeners. The wrapper also exposes
 * the values as Qt properties.
 */
#pragma once

#include <QColor>
#include <QMetaType>
#include <QSize>
#include <QWidget>

// The settings of a plot's data items: pen widths of ordinary and foreground curves, symbol size.
class DataSettings
{
public:
    // Each aspect has its own bit, so flags can be joined; AllChanges is -1, which sets every bit.
    enum Change : int
    {
        NoChange = 0,
        AntialiasedChange = 0x1,
        DefaultColorChange = 0x2,
        ForegroundSizeChange = 0x4,
        SizeChange = 0x8,
        SymbolSizeChange = 0x10,
        AllChanges = -1
    };
    Q_DECLARE_FLAGS(Changes, Change)

    DataSettings() = default;
    DataSettings(const DataSettings&) = default;
    DataSettings& operator=(const DataSettings&) = default;
    virtual ~DataSettings() = default;

    bool isAntialiased() const { return m_antialiased; }
    void setAntialiased(bool on);
    int size() const { return m_size; }
    void setSize(int size);
    int foregroundSize() const { return m_foregroundSize; }
    void setForegroundSize(int size);
    QColor defaultColor() const { return m_defaultColor; }
    void setDefaultColor(const QColor& color);
    QSize symbolSize() const { return m_symbolSize; }
    void setSymbolSize(const QSize& size);

    // The aspects in which the other value differs (symbol size not compared).
    Changes differences(const DataSettings& other) const;

protected:
    // The setters call this after storing, so an override already reads the new value.
    virtual void changed(Changes changes);

private:
    bool m_antialiased = false;
    int m_size = 1;
    int m_foregroundSize = 2;
    QColor m_defaultColor = QColor(Qt::black);
    QSize m_symbolSize = QSize(10, 10);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DataSettings::Changes)
Q_DECLARE_METATYPE(DataSettings)
Q_DECLARE_METATYPE(DataSettings::Changes)

class DataSettingsWrapper : public QWidget, public DataSettings
{
    Q_OBJECT
    Q_PROPERTY(bool antialiased READ isAntialiased WRITE setAntialiased)
    Q_PROPERTY(int size READ propSize WRITE setSize)
    Q_PROPERTY(int foregroundSize READ foregroundSize WRITE setForegroundSize)
    Q_PROPERTY(QColor defaultColor READ defaultColor WRITE setDefaultColor)

public:
    explicit DataSettingsWrapper(QWidget* parent);

    void assign(const DataSettings& other);

signals:
    // Being both signal and override, it is emitted by the inherited setters through virtual
    // dispatch.
    void changed(DataSettings::Changes changes) override;

private:
    // QWidget has a size() as well, so the property needs this unambiguous getter.
    int propSize() const { return DataSettings::size(); }
};
