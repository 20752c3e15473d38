#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QPixmap>
#include <QString>

#include <array>

// The label of every screen: it follows the palette with tinted pixmaps, can act as a clickable
// or checkable button, builds its own style sheet from per-label colours and box sizes, marks
// headings for the application style sheet and recolours the links of its rich text.
class Label : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)

public:
    explicit Label(QWidget* parent = nullptr, Qt::WindowFlags f = {});
    explicit Label(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags f = {});
    explicit Label(const QPixmap& pixmap, QWidget* parent = nullptr, Qt::WindowFlags f = {});
    Label(const QImage& normal, const QImage& checked, QWidget* parent = nullptr,
          Qt::WindowFlags f = {});

    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor& color);

    bool isCheckable() const { return m_checkable; }
    void setCheckable(bool checkable);
    bool isChecked() const { return m_checked; }

    // 0 to 2 mark the label as a heading of level 1 to 3; any other value clears the mark.
    void setHeadingLevel(int level);

    void setPixmap(const QPixmap& pixmap);
    bool isPixmapTinted() const { return m_pixmapTinted; }
    void setPixmapTinted(bool tinted);

    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& background);
    void setBorderColors(const QColor& top, const QColor& right, const QColor& bottom,
                         const QColor& left);
    void setBorderColor(const QColor& color);
    void setRightBorderColor(const QColor& color);
    void setBorder(const QColor& color, int width, int radius);
    void setLeftBorderWidth(int width);
    void clearBorder();
    void setMargins(int top, int right, int bottom, int left);
    void setMargins(int vertical, int horizontal);
    void setMargins(int all);
    void setTopMargin(int margin);
    void setRightMargin(int margin);
    void setLeftMargin(int margin);
    void setPadding(int top, int right, int bottom, int left);
    void setPadding(int vertical, int horizontal);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // A wrapping label is at least as wide as its longest word, which no line break can split.
    QSize minimumSizeHint() const override;

signals:
    void dblClicked();
    void clicked();
    void toggled(bool isChecked);
    void linkColorChanged();

public slots:
    void setChecked(bool isChecked);
    void setChecked();
    void setUnchecked();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Top, right, bottom, left; radii top-left, bottom-left, bottom-right, top-right.
    using Box = std::array<int, 4>;
    using Colors = std::array<QColor, 4>;

    void init();
    void refresh();
    void rebuildStyleSheet();
    void applyMargins(const Box& margins);

    QColor m_background = Qt::transparent;
    Colors m_borderColors{QColor(Qt::transparent), QColor(Qt::transparent), QColor(Qt::transparent),
                          QColor(Qt::transparent)};
    Box m_borderWidths{};
    Box m_radii{};
    Box m_margins{};
    Box m_paddings{};
    bool m_checkable = false;
    bool m_checked = false;
    bool m_pixmapTinted = true;
    QPixmap m_normalPixmap;
    QPixmap m_checkedPixmap;
    QColor m_linkColor = Qt::transparent;
};

// Rich-text tool tip of a button: its title, its shortcut and a longer description.
QString toolTipText(const QKeySequence& shortcut, const QString& title, const QString& description);

// Single-colour recolouring: every pixel keeps its alpha and takes the colour.
QIcon recolorIcon(const QIcon& icon, const QColor& color);
QImage recolorImage(const QImage& image, const QColor& color);
QPixmap recolorPixmap(const QPixmap& pixmap, const QColor& color);
QPixmap recolorPixmap(const QString& path, const QColor& color);

// A resource picture as an icon, read (and for a colour, recoloured) once and kept until the
// application object goes: screens made again and again, and views of thousands of entries,
// show the same few pictures. GUI thread only.
QIcon resourceIcon(const QString& path);
QIcon resourceIcon(const QString& path, const QColor& color);

QImage transparentImage(const QSize& size);
QPixmap transparentPixmap(const QSize& size);

// The style sheets' small font ("smallfont") for the widget and every widget in it: a dense
// table or form that must show whole texts in little width.
void setSmallFont(QWidget* widget);

// Look-ups in a value-to-text table whose texts read "number unit" (the sensitivity levels);
// keys are matched exactly.
QString levelUnitText(const QMap<double, QString>& levels, double value,
                      const QString& defaultUnit);
double levelScaleFactor(const QMap<double, QString>& levels, double value, double defaultFactor);
