/*
 * Declares a copyable set of cursor settings and a widget that offers the same values as Qt
 * properties. Every setter reports through the virtual changed(), which the wrapper overrides with
 * a signal, so the shared setters notify listeners without knowing about them. Plain copies carry
 * values between the two, and assign() brings them into the wrapper.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QMetaType>
#include <QWidget>

// The settings of a plot's cursors: pen widths of unselected, selected and partner cursors, the
// label font and the pick distance of the cursor editor.
class CursorSettings
{
public:
    // Each change has a bit of its own, so several can be combined in one Changes value.
    enum Change : int
    {
        NoChange = 0,
        LabelFontChange = 0x4,
        PrimarySelectedSizeChange = 0x8,
        SecondarySelectedSizeChange = 0x20,
        SelectionToleranceChange = 0x80,
        SizeChange = 0x100,
        StyleChange = 0x200,
        EnabledChange = 0x400,
        ColorChange = 0x800,
        // -1 has all bits set, so a test for any single change succeeds.
        AllChanges = -1
    };
    Q_DECLARE_FLAGS(Changes, Change)

    CursorSettings() = default;
    CursorSettings(const CursorSettings&) = default;
    // Copies the values without calling changed(); assign() in the wrapper adds the signal.
    CursorSettings& operator=(const CursorSettings&) = default;
    virtual ~CursorSettings() = default;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    QFont labelFont() const { return m_labelFont; }
    void setLabelFont(const QFont& font);
    int size() const { return m_size; }
    void setSize(int size);
    int primarySelectedSize() const { return m_primarySelectedSize; }
    void setPrimarySelectedSize(int size);
    int secondarySelectedSize() const { return m_secondarySelectedSize; }
    void setSecondarySelectedSize(int size);
    Qt::PenStyle style() const { return m_style; }
    void setStyle(Qt::PenStyle style);
    int selectionTolerance() const { return m_selectionTolerance; }
    void setSelectionTolerance(int pixels);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    Changes differences(const CursorSettings& other) const;

protected:
    // Called after the new value is stored, so an override reads the new state.
    virtual void changed(Changes changes);

private:
    bool m_enabled = true;
    QFont m_labelFont;
    int m_size = 1;
    int m_primarySelectedSize = 2;
    int m_secondarySelectedSize = 2;
    Qt::PenStyle m_style = Qt::SolidLine;
    int m_selectionTolerance = 7;
    // Starts as an invalid QColor, meaning no color has been set.
    QColor m_color;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CursorSettings::Changes)
Q_DECLARE_METATYPE(CursorSettings)
Q_DECLARE_METATYPE(CursorSettings::Changes)

class CursorSettingsWrapper : public QWidget, public CursorSettings
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ propEnabled WRITE setPropEnabled)
    Q_PROPERTY(QFont labelFont READ labelFont WRITE setLabelFont)
    Q_PROPERTY(int size READ propSize WRITE setSize)
    Q_PROPERTY(int primarySelectedSize READ primarySelectedSize WRITE setPrimarySelectedSize)
    Q_PROPERTY(int secondarySelectedSize READ secondarySelectedSize WRITE setSecondarySelectedSize)
    Q_PROPERTY(Qt::PenStyle style READ propStyle WRITE setPropStyle)
    Q_PROPERTY(int selectionTolerance READ selectionTolerance WRITE setSelectionTolerance)
    Q_PROPERTY(QColor color READ color WRITE setColor)

public:
    explicit CursorSettingsWrapper(QWidget* parent);

    void assign(const CursorSettings& other);

signals:
    // The signal is itself the override: its generated body emits, so a setter called through a
    // CursorSettings reference reaches the connected slots too.
    void changed(CursorSettings::Changes changes) override;

private:
    // QWidget has isEnabled(), setEnabled(), size() and style() too, so the bare names are
    // ambiguous in this class. These functions name the base for the properties; code holding a
    // wrapper must do the same or go through a CursorSettings reference.
    bool propEnabled() const { return CursorSettings::isEnabled(); }
    void setPropEnabled(bool enabled) { CursorSettings::setEnabled(enabled); }
    int propSize() const { return CursorSettings::size(); }
    Qt::PenStyle propStyle() const { return CursorSettings::style(); }
    void setPropStyle(Qt::PenStyle style) { CursorSettings::setStyle(style); }
};
