#include "layoutcheck.h"

#include "ui/kit/headerview.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRadioButton>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <qwt_scale_widget.h>
#include <qwt_text_label.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace GuiTest {

namespace {

// Sizes are compared with this slack: layouts round, and a pixel is no cut.
constexpr int Slack = 1;

double relativeLuminance(const QColor& color)
{
    const auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) +
           0.0722 * channel(color.blue());
}

QString shortText(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.simplified();
    if (text.size() > 40)
        text = text.left(37) + QStringLiteral("...");
    return text;
}

QString plainText(const QString& text, Qt::TextFormat format)
{
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        return document.toPlainText();
    }
    return text;
}

// A mnemonic ampersand is not shown; a doubled one shows once.
QString withoutMnemonic(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// The size the font asks for; a font given in pixels is converted as the screen does.
double pointSize(const QFont& font)
{
    return font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
}

bool isShortened(const QString& text)
{
    return text.trimmed().endsWith(QChar(0x2026));
}

QString describe(const QWidget* widget, const QString& text = QString())
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char('#') + widget->objectName();
    // The nearest named ancestor tells where a nameless widget lies.
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
        if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_"))) {
            name += QStringLiteral(" in ") + QString::fromLatin1(up->metaObject()->className()) +
                    QLatin1Char('#') + up->objectName();
            break;
        }
    }
    if (!text.isEmpty())
        name += QStringLiteral(" \"") + shortText(text) + QLatin1Char('"');
    return name;
}

class Checker
{
public:
    Checker(const LayoutCheckOptions& options)
        : m_options(options)
    {
        // The program's font is what the style sheet gives a plain widget.
        QLabel probe;
        probe.ensurePolished();
        m_programPoints = pointSize(probe.font());
    }

    // A window behind a modal dialog is dimmed on purpose: its texts are not judged by their
    // pixels, only by their room and fonts.
    void checkWindow(QWidget* window, bool behindModal)
    {
        m_window = window;
        m_behindModal = behindModal;
        // Layouts and paints already asked for (a live value changed a moment ago, a unit was
        // shown) are done first: the picture and the widgets' own renderings then show the same
        // state, and a fault left by paints the program made still shows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
        m_picture = shownPicture(window);
        m_dpr = m_picture.devicePixelRatio();
        m_coveredByOthers = coveredByOtherWindows(window);
        walk(window);
    }

    QStringList faults() const { return m_faults; }

    // The window as the screen shows it: what its backing store holds after the paints the
    // program made, partial ones included. A fresh rendering of the widget would hide faults
    // that only those paints leave behind.
    static QImage shownPicture(QWidget* window)
    {
        QImage picture;
        if (QScreen* screen = window->screen())
            picture = screen->grabWindow(window->winId()).toImage();
        if (picture.isNull() || picture.size() != window->size() * window->devicePixelRatioF())
            picture = window->grab().toImage();
        return picture.convertToFormat(QImage::Format_ARGB32);
    }

    // Where other windows of the program stand over the window on the screen, in its own
    // coordinates. A window system shows them in the window's picture (a pop-up message below
    // the top bar, a keyboard); they are judged as windows of their own, and the window's
    // texts under them are not judged by their pixels. Offscreen the picture holds the window
    // alone.
    static QRegion coveredByOtherWindows(QWidget* window)
    {
        QRegion covered;
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            return covered;
        const QWindow* own = window->windowHandle();
        const QPoint origin = window->mapToGlobal(QPoint(0, 0));
        for (const QWindow* other : QGuiApplication::topLevelWindows()) {
            if (other == own || !other->isVisible() || other->type() == Qt::Desktop ||
                other->windowState() == Qt::WindowMinimized)
                continue;
            covered += other->frameGeometry().translated(-origin);
        }
        return covered & window->rect();
    }

private:
    void fault(const QWidget* widget, const QString& text, const QString& what)
    {
        const QString line = describe(widget, text) + QStringLiteral(": ") + what;
        if (!m_faults.contains(line))
            m_faults.append(line);
    }

    bool isShown(const QWidget* widget) const
    {
        return widget->isVisible() && !widget->size().isEmpty() && !visibleRect(widget).isEmpty();
    }

    // The part of the widget its ancestors do not clip, in its own coordinates.
    QRect visibleRect(const QWidget* widget) const
    {
        QRect rect = widget->rect();
        QPoint offset;
        for (const QWidget* up = widget; up && up != m_window; up = up->parentWidget()) {
            offset += up->pos();
            const QWidget* parent = up->parentWidget();
            if (!parent)
                break;
            rect &= parent->rect().translated(-offset);
        }
        return rect;
    }

    bool isTooSmall(double points) const
    {
        return points < m_options.minimumFontShare * m_programPoints - 0.01;
    }

    void checkFont(const QWidget* widget, const QFont& font, const QString& text)
    {
        const double points = pointSize(font);
        if (isTooSmall(points))
            fault(widget, text,
                  QStringLiteral("font of %1 pt, below 7/10 of the program's %2 pt")
                      .arg(points, 0, 'f', 1)
                      .arg(m_programPoints, 0, 'f', 1));
    }

    void walk(QWidget* widget)
    {
        if (!isShown(widget))
            return;
        if (auto* label = qobject_cast<QLabel*>(widget))
            checkLabel(label);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            checkButton(button);
        else if (auto* tabs = qobject_cast<QTabBar*>(widget))
            checkTabBar(tabs);
        else if (auto* header = qobject_cast<QHeaderView*>(widget))
            checkHeader(header);
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            checkComboBox(combo);
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            checkLineEdit(edit);
        else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            if (!group->title().isEmpty())
                checkFont(group, group->font(), group->title());
        } else if (auto* scale = qobject_cast<QwtScaleWidget*>(widget)) {
            checkFont(scale, scale->font(), scale->title().text());
        } else if (auto* qwtLabel = qobject_cast<QwtTextLabel*>(widget)) {
            if (!qwtLabel->text().isEmpty())
                checkFont(qwtLabel, qwtLabel->text().usedFont(qwtLabel->font()),
                          qwtLabel->text().text());
        } else if (auto* quick = qobject_cast<QQuickWidget*>(widget)) {
            checkQuick(quick);
        }
        if (auto* view = qobject_cast<QAbstractItemView*>(widget))
            checkItemView(view);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            const QScrollBar* bar = area->horizontalScrollBar();
            if (bar && bar->isVisible() && bar->maximum() > bar->minimum())
                fault(area, QString(),
                      QStringLiteral("scrolls sideways (content %1 px wider than its %2 px)")
                          .arg(bar->maximum() - bar->minimum())
                          .arg(area->viewport()->width()));
        }
        for (QObject* child : widget->children()) {
            if (auto* childWidget = qobject_cast<QWidget*>(child)) {
                if (!childWidget->isWindow())
                    walk(childWidget);
            }
        }
    }

    void checkLabel(QLabel* label)
    {
        // A label that draws another form of its text (broken onto lines, shortened) publishes
        // that form as "shownText".
        const QVariant shown = label->property("shownText");
        const QString text =
            shown.isValid() ? shown.toString() : plainText(label->text(), label->textFormat());
        if (text.trimmed().isEmpty())
            return;
        checkFont(label, label->font(), text);
        if (isShortened(text))
            fault(label, text, QStringLiteral("shows a shortened text"));
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height() + Slack)
                fault(label, text,
                      QStringLiteral("needs %1 px of height, has %2 px")
                          .arg(needed)
                          .arg(label->height()));
            // A word longer than the line does not wrap. Words end where the text layout may
            // break a line (a path breaks after its separators as well as at blanks).
            const QFontMetrics metrics(label->font());
            int longest = 0;
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
            int from = 0;
            while (breaks.toNextBoundary() >= 0) {
                const int to = breaks.position();
                longest = std::max(longest,
                                   metrics.horizontalAdvance(text.mid(from, to - from).trimmed()));
                from = to;
            }
            const int room = label->contentsRect().width() - 2 * label->margin();
            if (longest > room + Slack)
                fault(label, text,
                      QStringLiteral("a word needs %1 px, the label has %2 px")
                          .arg(longest)
                          .arg(room));
        } else if (shown.isValid() || label->textFormat() == Qt::PlainText ||
                   (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()))) {
            // Where the label draws its text: the margins and the indent only place it.
            const QRect area = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                              -label->margin(), -label->margin());
            const QRect drawn = label->style()->itemTextRect(
                label->fontMetrics(), area, int(label->alignment()), label->isEnabled(), text);
            if (!label->rect().adjusted(-Slack, -Slack, Slack, Slack).contains(drawn))
                fault(label, text,
                      QStringLiteral("draws its text at %1,%2 %3 x %4 px, has %5 x %6 px")
                          .arg(drawn.x())
                          .arg(drawn.y())
                          .arg(drawn.width())
                          .arg(drawn.height())
                          .arg(label->width())
                          .arg(label->height()));
        } else {
            const QSize needed = label->sizeHint();
            if (needed.width() > label->width() + Slack ||
                needed.height() > label->height() + Slack)
                fault(label, text,
                      QStringLiteral("needs %1 x %2 px, has %3 x %4 px")
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(label->width())
                          .arg(label->height()));
        }
        checkPixels(label, text);
    }

    void checkButton(QAbstractButton* button)
    {
        const QString text = withoutMnemonic(button->text());
        if (text.trimmed().isEmpty())
            return;
        checkFont(button, button->font(), text);
        if (isShortened(text))
            fault(button, text, QStringLiteral("shows a shortened text"));
        // A button that lays out its own text (on several lines) says itself whether it shows
        // it whole.
        const QVariant whole = button->property("textWhole");
        if (whole.isValid()) {
            if (!whole.toBool())
                fault(button, text, QStringLiteral("does not show its whole text"));
            checkPixels(button, text);
            return;
        }
        const QFontMetrics metrics(button->font());
        const QSize textSize = metrics.size(Qt::TextShowMnemonic, text);
        // Styles draw an icon at the size it has, up to the button's icon size.
        const QSize iconSize =
            button->icon().isNull() ? QSize() : button->icon().actualSize(button->iconSize());
        const auto beside = [&textSize, &iconSize] {
            if (!iconSize.isValid())
                return textSize;
            return QSize(textSize.width() + iconSize.width() + 4,
                         std::max(textSize.height(), iconSize.height()));
        };
        QStyle* style = button->style();
        QSize needed;
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = text;
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            needed = style->sizeFromContents(
                qobject_cast<QCheckBox*>(button) ? QStyle::CT_CheckBox : QStyle::CT_RadioButton,
                &option, beside(), button);
        } else if (auto* tool = qobject_cast<QToolButton*>(button)) {
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly ||
                (tool->toolButtonStyle() == Qt::ToolButtonFollowStyle && iconSize.isValid()))
                return;
            QSize contents = textSize;
            if (iconSize.isValid() && tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
                contents = beside();
            else if (iconSize.isValid() && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
                contents = QSize(std::max(textSize.width(), iconSize.width()),
                                 textSize.height() + iconSize.height() + 4);
            QStyleOptionToolButton option;
            option.initFrom(tool);
            option.toolButtonStyle = Qt::ToolButtonTextOnly;
            needed = style->sizeFromContents(QStyle::CT_ToolButton, &option, contents, tool);
        } else {
            // A push button centres its icon and text; a text that reaches into the padding
            // still shows whole, cut it is only at the border.
            const int border = 2;
            const QSize contents = beside();
            const QRect room = button->rect().adjusted(border, border, -border, -border);
            if (contents.width() > room.width() + Slack ||
                contents.height() > room.height() + Slack)
                fault(button, text,
                      QStringLiteral("needs %1 x %2 px for its text, has %3 x %4 px")
                          .arg(contents.width())
                          .arg(contents.height())
                          .arg(room.width())
                          .arg(room.height()));
            checkPixels(button, text);
            return;
        }
        if (needed.width() > button->width() + Slack || needed.height() > button->height() + Slack)
            fault(button, text,
                  QStringLiteral("needs %1 x %2 px, has %3 x %4 px")
                      .arg(needed.width())
                      .arg(needed.height())
                      .arg(button->width())
                      .arg(button->height()));
        checkPixels(button, text);
    }

    void checkTabBar(QTabBar* tabs)
    {
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->isTabVisible(i))
                texts.append(withoutMnemonic(tabs->tabText(i)));
        }
        const QString joined = texts.join(QStringLiteral(" | "));
        if (joined.isEmpty())
            return;
        checkFont(tabs, tabs->font(), joined);
        const bool horizontal =
            tabs->shape() == QTabBar::RoundedNorth || tabs->shape() == QTabBar::RoundedSouth ||
            tabs->shape() == QTabBar::TriangularNorth || tabs->shape() == QTabBar::TriangularSouth;
        const QSize needed = tabs->sizeHint();
        const int need = horizontal ? needed.width() : needed.height();
        const int have = horizontal ? tabs->width() : tabs->height();
        if (need > have + Slack)
            fault(tabs, joined,
                  QStringLiteral("the tabs need %1 px, have %2 px").arg(need).arg(have));
    }

    void checkHeader(QHeaderView* header)
    {
        QAbstractItemModel* model = header->model();
        if (!model)
            return;
        const Qt::Orientation orientation = header->orientation();
        const int count = orientation == Qt::Horizontal ? model->columnCount(header->rootIndex())
                                                        : model->rowCount(header->rootIndex());
        QStringList named;
        QList<int> unnamed;
        const int extent = orientation == Qt::Horizontal ? header->viewport()->width()
                                                         : header->viewport()->height();
        for (int section = 0; section < count; ++section) {
            if (header->isSectionHidden(section) || header->sectionSize(section) <= 0)
                continue;
            const int start = header->sectionViewportPosition(section);
            if (start >= extent || start + header->sectionSize(section) <= 0)
                continue;
            const QString text =
                model->headerData(section, orientation, Qt::DisplayRole).toString();
            const QVariant decoration = model->headerData(section, orientation, Qt::DecorationRole);
            if (text.trimmed().isEmpty()) {
                // A column of check boxes is named by its boxes.
                const bool checkColumn = orientation == Qt::Horizontal &&
                                         model->rowCount(header->rootIndex()) > 0 &&
                                         model->index(0, section, header->rootIndex())
                                             .data(Qt::CheckStateRole)
                                             .isValid();
                if (!decoration.isValid() && !checkColumn)
                    unnamed.append(section);
                continue;
            }
            named.append(text);
            QFont font = header->font();
            const QVariant fontData = model->headerData(section, orientation, Qt::FontRole);
            if (fontData.canConvert<QFont>())
                font = qvariant_cast<QFont>(fontData);
            checkFont(header, font, text);
            if (isShortened(text))
                fault(header, text, QStringLiteral("shows a shortened text"));
            // The kit's header draws a text on two lines or turned upright; it is judged as
            // drawn.
            const auto* kitHeader = qobject_cast<const HeaderView*>(header);
            const bool upright = kitHeader && kitHeader->isUpright(section);
            QStyleOptionHeader option;
            option.initFrom(header);
            option.orientation = orientation;
            option.section = section;
            option.text = kitHeader && !upright ? kitHeader->shownText(section) : text;
            option.fontMetrics = QFontMetrics(font);
            option.textAlignment = Qt::Alignment(
                model->headerData(section, orientation, Qt::TextAlignmentRole).toInt());
            option.icon = qvariant_cast<QIcon>(decoration);
            if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
                option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder
                                           ? QStyleOptionHeader::SortDown
                                           : QStyleOptionHeader::SortUp;
            QSize needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option,
                                                             QSize(), header);
            if (upright) {
                const QSize textSize = option.fontMetrics.size(0, text);
                needed = QSize(needed.width() - textSize.width() + textSize.height(),
                               needed.height() - textSize.height() + textSize.width());
            }
            const int need = orientation == Qt::Horizontal ? needed.width() : needed.height();
            if (need > header->sectionSize(section) + Slack)
                fault(header, text,
                      QStringLiteral("column header needs %1 px, has %2 px")
                          .arg(need)
                          .arg(header->sectionSize(section)));
            const int across = orientation == Qt::Horizontal ? needed.height() : needed.width();
            const int depth = orientation == Qt::Horizontal ? header->height() : header->width();
            if (across > depth + Slack)
                fault(header, text,
                      QStringLiteral("column header needs %1 px of depth, has %2 px")
                          .arg(across)
                          .arg(depth));
        }
        // A table whose columns carry names names every column a user can see.
        if (orientation == Qt::Horizontal && !named.isEmpty()) {
            for (int section : qAsConst(unnamed))
                fault(header, QString(),
                      QStringLiteral("column %1 has no name (the others: %2)")
                          .arg(section)
                          .arg(named.join(QStringLiteral(", "))));
        }
    }

    void checkItemView(QAbstractItemView* view)
    {
        QAbstractItemModel* model = view->model();
        if (!model || !view->itemDelegate())
            return;
        if (auto* list = qobject_cast<QListView*>(view)) {
            if (list->viewMode() != QListView::ListMode)
                return;
        }
        checkFont(view, view->font(), QString());
        const QRect viewport = view->viewport()->rect();
        const auto* tree = qobject_cast<QTreeView*>(view);
        const auto* list = qobject_cast<QListView*>(view);
        const bool wraps =
            (tree && tree->wordWrap()) || (list && list->wordWrap()) ||
            (qobject_cast<QTableView*>(view) && static_cast<QTableView*>(view)->wordWrap());
        std::function<void(const QModelIndex&, int)> visit = [&](const QModelIndex& parent,
                                                                 int depth) {
            const int rows = model->rowCount(parent);
            const int columns = model->columnCount(parent);
            for (int row = 0; row < rows && row < 500; ++row) {
                for (int column = 0; column < columns; ++column) {
                    const QModelIndex index = model->index(row, column, parent);
                    const QRect cell = view->visualRect(index);
                    if (!cell.isValid() || !viewport.intersects(cell))
                        continue;
                    checkCell(view, index, cell, wraps);
                }
                const QModelIndex first = model->index(row, 0, parent);
                if (tree && depth < 4 && tree->isExpanded(first))
                    visit(first, depth + 1);
            }
        };
        visit(view->rootIndex(), 0);
    }

    void checkCell(QAbstractItemView* view, const QModelIndex& index, const QRect& cell, bool wraps)
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.trimmed().isEmpty())
            return;
        QFont font = view->font();
        const QVariant fontData = index.data(Qt::FontRole);
        if (fontData.canConvert<QFont>())
            font = qvariant_cast<QFont>(fontData).resolve(view->font());
        checkFont(view, font, text);
        if (view->indexWidget(index))
            return;
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.font = font;
        option.fontMetrics = QFontMetrics(font);
        option.rect = cell;
        option.decorationSize = view->iconSize().isValid()
                                    ? view->iconSize()
                                    : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize),
                                            view->style()->pixelMetric(QStyle::PM_SmallIconSize));
        option.textElideMode = view->textElideMode();
        if (wraps)
            option.features |= QStyleOptionViewItem::WrapText;
        const QSize needed = view->itemDelegate(index)->sizeHint(option, index);
        if (needed.width() <= cell.width() + Slack)
            return;
        if (wraps && text.contains(QLatin1Char(' '))) {
            // A wrapping cell may take the text onto more lines if the row is high enough.
            const QFontMetrics metrics(font);
            const int margin = needed.width() - metrics.horizontalAdvance(text);
            const QRect wrapped = metrics.boundingRect(
                QRect(0, 0, std::max(1, cell.width() - margin), 100000), Qt::TextWordWrap, text);
            if (wrapped.height() <= cell.height() && wrapped.width() <= cell.width() - margin)
                return;
        }
        fault(view, text,
              QStringLiteral("cell (%1, %2) needs %3 px, has %4 px")
                  .arg(index.row())
                  .arg(index.column())
                  .arg(needed.width())
                  .arg(cell.width()));
    }

    void checkComboBox(QComboBox* combo)
    {
        const QString text = combo->currentText();
        if (text.isEmpty())
            return;
        checkFont(combo, combo->font(), text);
        if (combo->isEditable())
            return; // its line edit is checked on its own
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        option.frame = combo->hasFrame();
        option.currentText = text;
        option.currentIcon = combo->itemIcon(combo->currentIndex());
        option.iconSize = combo->iconSize();
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        int needed = QFontMetrics(combo->font()).horizontalAdvance(text);
        if (!option.currentIcon.isNull())
            needed += option.iconSize.width() + 4;
        if (needed > field.width() + Slack)
            fault(combo, text,
                  QStringLiteral("shows a text of %1 px in %2 px").arg(needed).arg(field.width()));
    }

    void checkLineEdit(QLineEdit* edit)
    {
        const QString text = edit->displayText();
        if (text.isEmpty())
            return;
        checkFont(edit, edit->font(), text);
        // Text scrolled inside an input while it is being typed is no fault; a whole value
        // that does not fit is.
        const QMargins margins = edit->textMargins();
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth =
            edit->hasFrame()
                ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                : 0;
        const QRect contents =
            edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        // The line edit keeps 2 px on either side of its text.
        const int room = contents.width() - margins.left() - margins.right() - 4;
        const int needed = QFontMetrics(edit->font()).horizontalAdvance(text);
        if (needed > room + Slack)
            fault(edit, text,
                  QStringLiteral("shows a text of %1 px in %2 px").arg(needed).arg(room));
    }

    void checkQuick(QQuickWidget* widget)
    {
        QQuickItem* root = widget->rootObject();
        if (!root)
            return;
        const QRectF shown(QPointF(0, 0), QSizeF(widget->size()));
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (!item->isVisible() || item->opacity() <= 0.0)
                return;
            if (item->inherits("QQuickText")) {
                const QString text = item->property("text").toString();
                const QRectF bounds = item->mapRectToScene(
                    QRectF(0, 0, std::max(1.0, item->width()), std::max(1.0, item->height())));
                if (!text.trimmed().isEmpty() && bounds.intersects(shown)) {
                    const QString plain = plainText(text, Qt::AutoText);
                    // The size the user sees: the font scaled as the item is.
                    const double scale =
                        item->mapRectToScene(QRectF(0, 0, 0, 100)).height() / 100.0;
                    const QFont font = item->property("font").value<QFont>();
                    const double points = pointSize(font) * scale;
                    if (isTooSmall(points))
                        fault(widget, plain,
                              QStringLiteral("Qt Quick text of %1 pt, below 7/10 of the "
                                             "program's %2 pt")
                                  .arg(points, 0, 'f', 1)
                                  .arg(m_programPoints, 0, 'f', 1));
                    if (item->property("truncated").toBool())
                        fault(widget, plain, QStringLiteral("Qt Quick text is cut off"));
                }
            }
            for (QQuickItem* child : item->childItems())
                visit(child);
        };
        visit(root);
    }

    // An animation of the widget or of one of its ancestors is running.
    static bool isFading(const QWidget* widget)
    {
        for (const QWidget* up = widget; up; up = up->parentWidget()) {
            const auto animations =
                up->findChildren<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly);
            for (const QAbstractAnimation* animation : animations) {
                if (animation->state() == QAbstractAnimation::Running)
                    return true;
            }
        }
        return false;
    }

    // A widget whose look animates (a tile that fades after every new value) shows a passing
    // colour in any one picture; its contrast is not judged from it.
    static bool isAnimated(const QWidget* widget)
    {
        for (const QWidget* up = widget; up; up = up->parentWidget()) {
            if (up->findChild<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly))
                return true;
        }
        return false;
    }

    // What the picture of the window shows where the widget draws its text: painted over by
    // something else, or too faint against its background.
    void checkPixels(QWidget* widget, const QString& text)
    {
        if (m_behindModal)
            return;
        const QRect visible = visibleRect(widget);
        if (visible.isEmpty())
            return;
        // Only what the widget paints itself: grabbed as a window, it would lie on its palette's
        // window colour, which under a parent's own style sheet can be opaque while the
        // widget's rule keeps its background transparent on the screen.
        const qreal ownDpr = widget->devicePixelRatioF();
        QImage rendered(widget->size() * ownDpr, QImage::Format_ARGB32_Premultiplied);
        rendered.setDevicePixelRatio(ownDpr);
        rendered.fill(Qt::transparent);
        widget->render(&rendered, QPoint(), QRegion(), QWidget::DrawChildren);
        const QImage own = rendered.convertToFormat(QImage::Format_ARGB32);
        const QPoint origin = widget->mapTo(m_window, QPoint(0, 0));
        const auto windowPixel = [&](int x, int y) {
            const QPoint at = QPoint(x, y) + origin;
            return QColor::fromRgba(m_picture.pixel(int(at.x() * m_dpr), int(at.y() * m_dpr)));
        };
        const auto ownPixel = [&](int x, int y) {
            return QColor::fromRgba(own.pixel(int(x * m_dpr), int(y * m_dpr)));
        };
        const QRect pictureRect(QPoint(0, 0), m_picture.size() / m_dpr);
        const QRect area = visible & pictureRect.translated(-origin) & own.rect();
        // Under another window the text cannot be seen, nor judged from the rest of it.
        if (area.isEmpty() || m_coveredByOthers.translated(-origin).intersects(area))
            return;
        // What lies behind the text: the most frequent colour of the window there.
        QHash<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                ++counts[windowPixel(x, y).rgb()];
        }
        QRgb background = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        }
        const QColor back = QColor::fromRgb(background);
        // The widget's own solid pixels that stand out from that background are its text (and
        // its icons and frame).
        int solid = 0;
        int paintedOver = 0;
        double best = 1.0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor mine = ownPixel(x, y);
                if (mine.alpha() < 255 || contrastRatio(mine, back) < 1.5)
                    continue;
                ++solid;
                const QColor shown = windowPixel(x, y);
                if (std::abs(shown.red() - mine.red()) + std::abs(shown.green() - mine.green()) +
                        std::abs(shown.blue() - mine.blue()) >
                    60) {
                    ++paintedOver;
                    continue;
                }
                best = std::max(best, contrastRatio(shown, back));
            }
        }
        if (solid == 0)
            return;
        // A few pixels differ where a style blends a frame's rounded corners into what lies
        // behind; a line across a text or a widget over it differs in many more.
        // While a fade runs, the picture holds a passing background that the widget's own
        // rendering does not; what lies over its text is judged in a still picture only.
        if (paintedOver > std::max(4, solid / 100) && !isFading(widget)) {
            fault(widget, text,
                  QStringLiteral("%1 of its %2 text pixels are painted over")
                      .arg(paintedOver)
                      .arg(solid));
            return;
        }
        if (widget->isEnabled() && !isAnimated(widget) && best < m_options.minimumContrast)
            fault(widget, text,
                  QStringLiteral("text contrast %1:1 against %2, below %3:1")
                      .arg(best, 0, 'f', 1)
                      .arg(back.name())
                      .arg(m_options.minimumContrast, 0, 'f', 1));
    }

    LayoutCheckOptions m_options;
    double m_programPoints = 0.0;
    QWidget* m_window = nullptr;
    bool m_behindModal = false;
    QImage m_picture;
    qreal m_dpr = 1.0;
    QRegion m_coveredByOthers;
    QStringList m_faults;
};

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList layoutFaults(const QList<QWidget*>& windows, const LayoutCheckOptions& options)
{
    // Layouts and repaints already asked for are part of what the screen shows: each may post
    // the next (a layout moves a widget, the move asks for a repaint).
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents();
    // A live screen keeps receiving values: the last of those passes may have delivered one
    // whose layout and repaint are still queued, and the picture of the window would then show
    // the last value where the widgets (grabbed one by one below) draw the new one. Only the
    // layouts and repaints asked for are carried out now, no new value, so the two agree.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QList<QWidget*> all;
    for (QWidget* window : windows) {
        if (window && !all.contains(window->window()))
            all.append(window->window());
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !all.contains(window) && !window->inherits("QDesktopWidget") &&
            window->windowType() != Qt::ToolTip)
            all.append(window);
    }
    Checker checker(options);
    const QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* window : qAsConst(all)) {
        if (!window->isVisible())
            continue;
        bool behindModal = modal != nullptr;
        for (const QWidget* up = window; up && behindModal; up = up->parentWidget())
            behindModal = up != modal;
        checker.checkWindow(window, behindModal);
    }
    return checker.faults();
}

} // namespace GuiTest
