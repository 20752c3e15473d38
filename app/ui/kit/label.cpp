/*
 * Holds a label that can be clicked, checked and styled from code, and the helpers that recolour
 * pictures for the kit. The box setters store their values and, if something changed, write one
 * style sheet from all of them. refresh() puts the link colour and the picture for the current
 * state into QLabel; it runs at construction, on a new picture, on checking and when the palette
 * or the enabled state changes. The recolouring helpers build on one function that paints over a
 * pixmap, with caches in front of it because palette changes ask for the same pictures again and
 * again.
 */
#include "ui/kit/label.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>

namespace {
// Alpha comes first, as Qt style sheets read eight digits: half transparent red is "#80ff0000".
QString argbName(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

// Fully transparent black stands for "no colour given": the links then follow the palette and the
// sheet leaves the background out.
bool isUnset(const QColor& color)
{
    return color == QColor(Qt::transparent);
}

// Style sheet rules that select by a property are matched when a widget is polished, so a changed
// property shows only after this.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Stores the value and tells whether it was new, so that setters called again with the same values
// cost no style sheet pass.
template <typename T> bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

Label::Label(QWidget* parent, Qt::WindowFlags f)
    : QLabel(parent, f)
{
    init();
}

Label::Label(const QString& text, QWidget* parent, Qt::WindowFlags f)
    : QLabel(text, parent, f)
{
    init();
}

Label::Label(const QPixmap& pixmap, QWidget* parent, Qt::WindowFlags f)
    : QLabel(parent, f)
    , m_normalPixmap(pixmap)
{
    init();
}

Label::Label(const QImage& normal, const QImage& checked, QWidget* parent, Qt::WindowFlags f)
    : QLabel(parent, f)
    , m_normalPixmap(QPixmap::fromImage(normal))
    , m_checkedPixmap(QPixmap::fromImage(checked))
{
    init();
}

void Label::init()
{
    // The label filters its own events, so it sees a press before QLabel's handlers do.
    installEventFilter(this);
    // The constructors only store their pictures; this first refresh hands one to QLabel.
    refresh();
}

void Label::setLinkColor(const QColor& color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    emit linkColorChanged();
}

void Label::setCheckable(bool checkable)
{
    m_checkable = checkable;
}

// Levels count from 0: level 1 sets the property "h2". All three are removed first, so two
// headings cannot apply together, and a level outside 0 to 2 leaves a plain label.
void Label::setHeadingLevel(int level)
{
    static const char* const names[] = {"h1", "h2", "h3"};
    for (const char* name : names)
        setProperty(name, QVariant());
    if (level >= 0 && level < 3)
        setProperty(names[level], true);
    repolish(this);
}

void Label::setPixmap(const QPixmap& pixmap)
{
    m_normalPixmap = pixmap;
    // The checked state gets the same picture, so one given earlier for it does not come back on
    // checking.
    m_checkedPixmap = pixmap;
    refresh();
}

void Label::setPixmapTinted(bool tinted)
{
    if (tinted == m_pixmapTinted)
        return;
    m_pixmapTinted = tinted;
    refresh();
}

void Label::setBackgroundColor(const QColor& background)
{
    if (assign(m_background, background))
        rebuildStyleSheet();
}

void Label::setBorderColors(const QColor& top, const QColor& right, const QColor& bottom,
                            const QColor& left)
{
    // The order is top, right, bottom, left, as in style sheets; the widths, margins and paddings
    // use the same indices.
    if (assign(m_borderColors, Colors{top, right, bottom, left}))
        rebuildStyleSheet();
}

void Label::setBorderColor(const QColor& color)
{
    setBorderColors(color, color, color, color);
}

void Label::setRightBorderColor(const QColor& color)
{
    Colors colors = m_borderColors;
    colors[1] = color;
    if (assign(m_borderColors, colors))
        rebuildStyleSheet();
}

void Label::setBorder(const QColor& color, int width, int radius)
{
    bool changed = assign(m_borderColors, Colors{color, color, color, color});
    // assign() stands before the "or" on purpose: the other way round, a changed colour would skip
    // it and the new radius would be lost.
    changed = assign(m_radii, Box{radius, radius, radius, radius}) || changed;
    changed = assign(m_borderWidths, Box{width, width, width, width}) || changed;
    if (changed)
        rebuildStyleSheet();
}

void Label::setLeftBorderWidth(int width)
{
    Box widths = m_borderWidths;
    widths[3] = width;
    if (assign(m_borderWidths, widths))
        rebuildStyleSheet();
}

void Label::clearBorder()
{
    const QColor none(Qt::transparent);
    bool changed = assign(m_borderColors, Colors{none, none, none, none});
    changed = assign(m_radii, Box{}) || changed;
    changed = assign(m_borderWidths, Box{}) || changed;
    if (changed)
        rebuildStyleSheet();
}

void Label::applyMargins(const Box& margins)
{
    // The sheet's margin replaces the label's own, which would otherwise add to it.
    QLabel::setMargin(0);
    if (assign(m_margins, margins))
        rebuildStyleSheet();
}

void Label::setMargins(int top, int right, int bottom, int left)
{
    applyMargins(Box{top, right, bottom, left});
}

void Label::setMargins(int vertical, int horizontal)
{
    // Vertical 4 and horizontal 8 become 4, 8, 4, 8.
    applyMargins(Box{vertical, horizontal, vertical, horizontal});
}

void Label::setMargins(int all)
{
    applyMargins(Box{all, all, all, all});
}

void Label::setTopMargin(int margin)
{
    Box margins = m_margins;
    margins[0] = margin;
    applyMargins(margins);
}

void Label::setRightMargin(int margin)
{
    Box margins = m_margins;
    margins[1] = margin;
    applyMargins(margins);
}

void Label::setLeftMargin(int margin)
{
    Box margins = m_margins;
    margins[3] = margin;
    applyMargins(margins);
}

void Label::setPadding(int top, int right, int bottom, int left)
{
    if (assign(m_paddings, Box{top, right, bottom, left}))
        rebuildStyleSheet();
}

void Label::setPadding(int vertical, int horizontal)
{
    setPadding(vertical, horizontal, vertical, horizontal);
}

// Writes the whole sheet from the stored fields each time. It replaces the label's previous sheet,
// so rules set on the label by other means do not survive the next change of its box.
void Label::rebuildStyleSheet()
{
    const QString indent = QStringLiteral("     ");
    const QString box = QStringLiteral("%1px %2px %3px %4px");
    QStringList lines;
    lines << QStringLiteral("QLabel {");
    lines << indent + QStringLiteral("margin: ") +
                 box.arg(m_margins[0]).arg(m_margins[1]).arg(m_margins[2]).arg(m_margins[3]) +
                 QStringLiteral(";");
    lines << indent + QStringLiteral("padding: ") +
                 box.arg(m_paddings[0]).arg(m_paddings[1]).arg(m_paddings[2]).arg(m_paddings[3]) +
                 QStringLiteral(";");
    // This is the order of m_radii: it runs from the top left down and around, unlike the corner
    // order of the style sheet shorthand.
    static const char* const corners[] = {"top-left", "bottom-left", "bottom-right", "top-right"};
    for (int i = 0; i < 4; ++i) {
        lines << indent + QStringLiteral("border-%1-radius: %2px;")
                              .arg(QLatin1String(corners[i]))
                              .arg(m_radii[size_t(i)]);
    }
    lines << indent + QStringLiteral("border-color: %1 %2 %3 %4;")
                          .arg(argbName(m_borderColors[0]), argbName(m_borderColors[1]),
                               argbName(m_borderColors[2]), argbName(m_borderColors[3]));
    lines << indent + QStringLiteral("border-width: ") +
                 box.arg(m_borderWidths[0])
                     .arg(m_borderWidths[1])
                     .arg(m_borderWidths[2])
                     .arg(m_borderWidths[3]) +
                 QStringLiteral(";");
    // Stays in the sheet without a border too: a width of 0 draws nothing.
    lines << indent + QStringLiteral("border-style: solid;");
    if (!isUnset(m_background)) {
        lines << indent + QStringLiteral("background-color: %1;").arg(argbName(m_background));
        // Text stays readable on the label's own background, whatever the theme says.
        const bool dark = m_background.toHsv().value() < 127;
        // The HSV value is the largest of red, green and blue. A grey of 64 gets white text; from
        // 127 upwards the text is black.
        lines << indent + QStringLiteral("color: %1;")
                              .arg(dark ? QStringLiteral("#ffffff") : QStringLiteral("#000000"));
    }
    lines << QStringLiteral("}");
    setStyleSheet(lines.join(QLatin1Char('\n')));
}

void Label::refresh()
{
    const QColor link = isUnset(m_linkColor) ? palette().color(QPalette::Text) : m_linkColor;
    // Six digits without alpha, because the pattern below finds only six digits again on the next
    // refresh.
    const QString colorName = link.name(QColor::HexRgb);

    static const QRegularExpression styled(
        QStringLiteral("(<a[^>]*style=\"color: )(#[0-9A-F]{6,6});"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(QStringLiteral("(<a[^>]*)(href=\")"),
                                          QRegularExpression::CaseInsensitiveOption);
    // A plain-text label shows its text as it is; there are no links to colour.
    const QString current = textFormat() == Qt::PlainText ? QString() : text();
    // Coloured links are looked for first. A link that got its style from an earlier refresh still
    // matches the plain pattern and would collect one more style attribute each time; here only
    // its colour is exchanged.
    if (current.contains(styled)) {
        QString changed = current;
        changed.replace(styled, QStringLiteral("\\1%1;").arg(colorName));
        QLabel::setText(changed);
    } else if (current.contains(plain)) {
        QString changed = current;
        // The style goes in front of the href, which is where the first pattern expects to find it
        // later.
        changed.replace(plain, QStringLiteral("\\1style=\"color: %1;\" \\2").arg(colorName));
        QLabel::setText(changed);
    }

    const QPixmap& shown = (m_checkable && m_checked) ? m_checkedPixmap : m_normalPixmap;
    // A text label ends here, since giving QLabel a pixmap would clear its text.
    if (shown.isNull())
        return;
    // Tinting starts from the stored picture and not from the one on display, so the original
    // survives any number of palette changes.
    if (m_pixmapTinted)
        QLabel::setPixmap(recolorPixmap(shown, palette().color(QPalette::WindowText)));
    else
        QLabel::setPixmap(shown);
}

bool Label::eventFilter(QObject* watched, QEvent* event)
{
    // A disabled label reports no clicks and does not toggle, but its events still reach QLabel
    // below.
    if (watched == this && isEnabled()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            // Sent on the press, not the release, and before the toggle: a slot that asks for the
            // checked state here still sees the old one.
            emit clicked();
            if (m_checkable)
                setChecked(!m_checked);
            break;
        case QEvent::MouseButtonDblClick:
            emit dblClicked();
            break;
        default:
            break;
        }
    }
    return QLabel::eventFilter(watched, event);
}

void Label::setChecked(bool isChecked)
{
    if (!m_checkable || isChecked == m_checked)
        return;
    m_checked = isChecked;
    // Unchecking removes the property instead of setting it to false, so a style rule that asks
    // only whether it is there works too.
    setProperty("checked", isChecked ? QVariant(true) : QVariant());
    repolish(this);
    emit toggled(m_checked);
    refresh();
}

void Label::setChecked()
{
    setChecked(true);
}

void Label::setUnchecked()
{
    setChecked(false);
}

void Label::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The colours come from the palette's current group, which changes with the enabled state, so
    // both events need a refresh.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        refresh();
}

// ---------------------------------------------------------------------------------------------
// Free helpers

QString toolTipText(const QKeySequence& shortcut, const QString& title, const QString& description)
{
    // Holds the title, then the shortcut, leaving out what is empty. With one entry, that entry
    // becomes the heading, be it title or shortcut; with two, the shortcut goes to the right in
    // brackets.
    QStringList entries;
    if (!title.isEmpty())
        entries << title;
    if (!shortcut.toString(QKeySequence::PortableText).isEmpty())
        entries << shortcut.toString(QKeySequence::NativeText);

    if (description.isEmpty()) {
        if (entries.isEmpty())
            return QString();
        return QStringLiteral("<table><tr><td>") +
               entries.join(QStringLiteral("&nbsp;&nbsp;</td><td>")) +
               QStringLiteral("</td></tr></table>");
    }
    switch (entries.size()) {
    case 0:
        return QStringLiteral("<b align=\"justify\">") + description + QStringLiteral("</b>");
    case 1:
        return QStringLiteral("<big><b>") + entries.first() +
               QStringLiteral("</b></big><br><p align=\"justify\">") + description +
               QStringLiteral("</p>");
    default:
        return QStringLiteral("<table><tr><td><big><b>") + entries.at(0) +
               QStringLiteral("&nbsp;&nbsp;&nbsp;<br></b></big></td><td align=\"right\">(<big>") +
               entries.at(1) +
               QStringLiteral("</big>)</td></tr><tr><td colspan=\"2\" align=\"justify\">") +
               description + QStringLiteral("</td></tr></table>");
    }
}

QPixmap recolorPixmap(const QPixmap& pixmap, const QColor& color)
{
    if (pixmap.isNull())
        return QPixmap();
    QPixmap result = pixmap;
    QPainter painter(&result);
    // SourceIn keeps the picture's alpha and replaces its colour: a pixel of alpha 128 filled with
    // opaque red becomes red of alpha 128, and an empty one stays empty. A picture without
    // transparency turns into a plain rectangle. The caller's pixmap is untouched, because
    // painting detaches the copy.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

QPixmap recolorPixmap(const QString& path, const QColor& color)
{
    // Kit widgets recolour their resource icons on every palette change, each time decoding
    // the same picture: the result is kept for the next one that asks with the same colour.
    const QString key = QStringLiteral("corvane-recolor:%1:%2").arg(path).arg(color.rgba(), 8, 16);
    QPixmap result;
    if (QPixmapCache::find(key, &result))
        return result;
    result = recolorPixmap(QPixmap(path), color);
    // A picture that could not be loaded is not kept, so the next call tries the path again.
    if (!result.isNull())
        QPixmapCache::insert(key, result);
    return result;
}

QImage recolorImage(const QImage& image, const QColor& color)
{
    return recolorPixmap(QPixmap::fromImage(image), color).toImage();
}

namespace {
// An icon's modes and states mostly hand out one and the same picture, and kit widgets recolour
// their icons when they are made and again on every palette change: each picture is recoloured
// once per colour. A pixmap's cache key names its pixels (a change of them gives a new key).
QPixmap recolorOnce(const QPixmap& pixmap, const QColor& color)
{
    if (pixmap.isNull())
        return QPixmap();
    // The colour goes in with 16 bits a channel, so colours that differ by less than an 8-bit step
    // get their own entries.
    const QString key = QStringLiteral("corvane-recolor-pixmap:%1:%2")
                            .arg(pixmap.cacheKey())
                            .arg(quint64(color.rgba64()), 16, 16);
    QPixmap result;
    if (QPixmapCache::find(key, &result))
        return result;
    result = recolorPixmap(pixmap, color);
    QPixmapCache::insert(key, result);
    return result;
}
} // namespace

QIcon recolorIcon(const QIcon& icon, const QColor& color)
{
    QIcon result;
    static const QIcon::Mode modes[] = {QIcon::Active, QIcon::Disabled, QIcon::Normal,
                                        QIcon::Selected};
    static const QIcon::State states[] = {QIcon::Off, QIcon::On};
    // The sizes come from the normal, off picture alone, and an icon that reports none gives an
    // empty icon.
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    for (const QSize& size : sizes) {
        // Each mode and state is filled in, so Qt does not derive a greyed picture from the
        // recoloured one. That makes 8 pixmaps a size, or 24 for three sizes, which is why
        // recolorOnce() keeps its results.
        for (QIcon::Mode mode : modes) {
            for (QIcon::State state : states)
                result.addPixmap(recolorOnce(icon.pixmap(size, mode, state), color), mode, state);
        }
    }
    return result;
}

namespace {
// Pixmaps must not outlive the application object, so the icons go with it.
struct ResourceIcons
{
    QHash<QString, QIcon> plain;
    // Keyed by path and colour, as one resource is shown in several colours.
    QHash<QPair<QString, QRgb>, QIcon> recolored;
};

ResourceIcons& resourceIcons()
{
    static ResourceIcons icons;
    // Registers the clean-up once, on the first call. The routine runs while the application
    // object is being destroyed and empties the hashes; the hashes themselves go later with the
    // other statics and hold no pixmaps by then.
    static const bool cleared = [] {
        qAddPostRoutine([] {
            resourceIcons().plain.clear();
            resourceIcons().recolored.clear();
        });
        return true;
    }();
    Q_UNUSED(cleared)
    return icons;
}
} // namespace

// Makes the icon on the first request and keeps it until the application ends. For the GUI thread
// only, like the pixmaps inside; the hash has no lock.
QIcon resourceIcon(const QString& path)
{
    QHash<QString, QIcon>& icons = resourceIcons().plain;
    auto it = icons.constFind(path);
    if (it == icons.constEnd())
        it = icons.insert(path, QIcon(path));
    return it.value();
}

QIcon resourceIcon(const QString& path, const QColor& color)
{
    QHash<QPair<QString, QRgb>, QIcon>& icons = resourceIcons().recolored;
    // The colour is part of the key, so after a palette change the new colour gets a new entry and
    // the old one is ready if the palette changes back.
    const QPair<QString, QRgb> key(path, color.rgba());
    auto it = icons.constFind(key);
    if (it == icons.constEnd())
        it = icons.insert(key, QIcon(recolorPixmap(path, color)));
    return it.value();
}

QPixmap transparentPixmap(const QSize& size)
{
    QPixmap pixmap(size);
    // A new pixmap's contents are undefined until it is filled.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QImage transparentImage(const QSize& size)
{
    return transparentPixmap(size).toImage();
}

// Takes the last word of the level's text as the unit: for 0.5 listed as "500 mA" the result is "
// mA". The leading blank lets the caller append it to a number, and no unit gives no blank. The
// lookup is exact, so the value must be a key of the map and not a rounded relative of one.
QString levelUnitText(const QMap<double, QString>& levels, double value, const QString& defaultUnit)
{
    QString unit = defaultUnit;
    const auto found = levels.constFind(value);
    if (found != levels.constEnd() && !found.value().isEmpty())
        unit = found.value().split(QLatin1Char(' ')).last();
    return unit.isEmpty() ? QString() : QStringLiteral(" ") + unit;
}

double levelScaleFactor(const QMap<double, QString>& levels, double value, double defaultFactor)
{
    const auto found = levels.constFind(value);
    if (found == levels.constEnd() || found.value().isEmpty())
        return defaultFactor;
    bool ok = false;
    // Read with a decimal point whatever the locale, so "1,5" fails and gives the default. For 0.5
    // listed as "500 mA" the factor is 0.5 / 500 = 0.001: the shown number times the factor is the
    // value.
    const double number = found.value().split(QLatin1Char(' ')).first().toDouble(&ok);
    return ok ? value / number : defaultFactor;
}

void setSmallFont(QWidget* widget)
{
    if (!widget)
        return;
    // Reaches children at every depth, but only those that exist now; widgets added later need
    // their own call.
    QList<QWidget*> widgets = widget->findChildren<QWidget*>();
    widgets.prepend(widget);
    for (QWidget* each : qAsConst(widgets)) {
        each->setProperty("smallfont", true);
        // A widget not polished yet takes the property with its first polish; polishing it now
        // as well costs a style sheet pass per widget, which long lists of entries feel.
        if (!each->testAttribute(Qt::WA_WState_Polished))
            continue;
        each->style()->unpolish(each);
        each->style()->polish(each);
    }
}

// Keeps a wrapping label from being squeezed narrower than its longest word, which cannot be
// broken and would be cut. Rich text keeps QLabel's hint, because its words here would include the
// tags.
QSize Label::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    if (!wordWrap() || text().isEmpty() || textFormat() == Qt::RichText ||
        (textFormat() == Qt::AutoText && Qt::mightBeRichText(text())))
        return hint;
    int longest = 0;
    const QFontMetrics metrics = fontMetrics();
    for (const QString& word :
         text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        longest = std::max(longest, metrics.horizontalAdvance(word));
    // What the label needs around the text, whatever its present width: 120 wide with a contents
    // width of 108, margin 0 and indent -1 gives 12, so a longest word of 70 asks for at least 82.
    // A negative indent means that QLabel chooses one itself and counts as 0 here.
    const int frame = width() - contentsRect().width() + 2 * margin() + std::max(0, indent());
    hint.setWidth(std::max(hint.width(), longest + frame));
    return hint;
}
