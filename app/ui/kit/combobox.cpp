#include "ui/kit/combobox.h"

#include "ui/kit/inputmessage.h"

#include "ui/kit/label.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFrame>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QUuid>
#include <QValidator>

#include <utility>

ComboBox::ComboBox(QWidget* parent)
    : QComboBox(parent)
{
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &ComboBox::onValueChanged);
    // The style's arrow stays transparent under the drawn triangle through the application's
    // style sheet (base.qss): a style sheet of its own would give every box a style object of
    // its own, which cost a page of a hundred boxes more than the rest of the boxes.
}

void ComboBox::setValidator(QValidator* validator, int role)
{
    m_validator = validator;
    m_validationRole = role;
    onValueChanged();
}

QString ComboBox::validatedText() const
{
    const QVariant data = currentData(m_validationRole);
    QString text = data.toString();
    bool isInteger = false;
    const qlonglong integer = text.toLongLong(&isInteger);
    if (data.canConvert<QUuid>() && !data.toUuid().isNull())
        text = data.toUuid().toString();
    else if (isInteger)
        text = QString::number(integer);
    return text;
}

bool ComboBox::isValidInput() const
{
    if (!m_validator)
        return true;
    QString text = validatedText();
    int position = 0;
    return m_validator->validate(text, position) == QValidator::Acceptable;
}

bool ComboBox::updateValidInput()
{
    const bool valid = isValidInput();
    setProperty("validInput", valid);
    if (m_validator || !InputMessage::textOf(this).isEmpty())
        InputMessage::of(this)->setText(valid ? QString()
                                              : invalidInputMessage(m_validator, validatedText()));
    return valid;
}

void ComboBox::onValueChanged()
{
    updateValidInput();
    style()->unpolish(this);
    style()->polish(this);
}

void ComboBox::setRecolorIcons(bool recolorIcons)
{
    if (recolorIcons == m_recolorIcons)
        return;
    m_recolorIcons = recolorIcons;
    recolor();
}

void ComboBox::setItemIcon(int index, const QIcon& icon)
{
    setItemData(index, icon, Qt::DecorationRole);
    recolor();
}

void ComboBox::setItemEnabled(int index, bool enabled)
{
    auto* standard = qobject_cast<QStandardItemModel*>(model());
    if (!standard)
        return;
    if (QStandardItem* item = standard->item(index, 0))
        item->setEnabled(enabled);
}

int ComboBox::indexOfValue(double value) const
{
    for (int row = 0; row < count(); ++row) {
        bool ok = false;
        const double data = itemData(row, Qt::UserRole).toDouble(&ok);
        if (ok && qFuzzyCompare(float(data), float(value)))
            return row;
    }
    return -1;
}

QListView* ComboBox::listView()
{
    if (!m_listView) {
        // A plain list view (it keeps the styled delegate, not the combo box's menu one), so
        // the popup is a list of rows on touch screens as everywhere. What QComboBox gave a
        // view of its own before (its column, its root) goes over to this one.
        auto* list = new QListView(this);
        const QModelIndex root = rootModelIndex();
        // The popup's own frame: with a style sheet border on the list, QComboBox leaves the
        // popup without one once the list is inside it (and a popup QComboBox made before,
        // around its own list, has none). Asked while the new list is still the box's child,
        // the style answers with the frame of the style under the sheet, which the popups of
        // the screens have always drawn around the list's border.
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const int popupFrame =
            style()->styleHint(QStyle::SH_ComboBox_PopupFrameStyle, &option, this);
        setView(list);
        if (auto* popup = qobject_cast<QFrame*>(list->window()))
            popup->setFrameStyle(popupFrame);
        list->setModelColumn(modelColumn());
        list->setRootIndex(root);
        m_listView = list;
        if (std::exchange(m_fontUntold, false)) {
            QEvent fontChange(QEvent::FontChange);
            QComboBox::changeEvent(&fontChange);
        }
        // Polished now, after the popup set its list up (without a frame): as a popup made
        // with the box is at the box's first show, the list gets the style sheet's border, and
        // the popup takes its height from the rows and frames of a polished list.
        list->window()->ensurePolished();
        list->style()->unpolish(list);
        list->style()->polish(list);
    }
    return m_listView;
}

void ComboBox::showPopup()
{
    listView();
    QComboBox::showPopup();
}

QSize ComboBox::sizeHint() const
{
    m_sized = true;
    return QComboBox::sizeHint();
}

QSize ComboBox::minimumSizeHint() const
{
    m_sized = true;
    return QComboBox::minimumSizeHint();
}

void ComboBox::recolor()
{
    const QColor normal = palette().color(QPalette::Text);
    const QColor selected = palette().color(QPalette::Button);
    const QColor disabled = palette().color(QPalette::Disabled, QPalette::Text);
    for (int row = 0; row < count(); ++row) {
        const QVariant decoration = itemData(row, Qt::DecorationRole);
        if (!decoration.canConvert<QIcon>())
            continue;
        const QIcon icon = decoration.value<QIcon>();
        const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
        if (icon.isNull() || sizes.isEmpty())
            continue;
        QIcon shown = icon;
        if (m_recolorIcons) {
            const QPixmap pixmap = icon.pixmap(sizes.last(), QIcon::Normal, QIcon::Off);
            shown = QIcon();
            shown.addPixmap(recolorPixmap(pixmap, normal), QIcon::Normal, QIcon::Off);
            shown.addPixmap(recolorPixmap(pixmap, selected), QIcon::Selected, QIcon::Off);
            shown.addPixmap(recolorPixmap(pixmap, disabled), QIcon::Disabled, QIcon::Off);
        }
        setItemData(row, shown, Qt::DecorationRole);
    }
    update();
}

void ComboBox::paintEvent(QPaintEvent* event)
{
    QComboBox::paintEvent(event);
    QColor color = palette().color(QPalette::ButtonText);
    if (!isEnabled())
        color.setAlpha(128);
    QPainter painter(this);
    paintDropDownTriangle(&painter, size(), color, m_listView && m_listView->isVisible());
}

void ComboBox::changeEvent(QEvent* event)
{
    // QComboBox makes its popup to hand it a new font, as the style sheet gives one at the
    // first polish of every box. Before the box was sized or opened nothing depends on the
    // font yet: QComboBox is told when the list view is made.
    if (event->type() == QEvent::FontChange && !m_listView && !m_sized) {
        m_fontUntold = true;
        QWidget::changeEvent(event);
        return;
    }
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        recolor();
}

void paintDropDownTriangle(QPainter* painter, const QSize& size, const QColor& color, bool pointsUp)
{
    const qreal h = size.height();
    const QRectF box(size.width() - 0.75 * h, 0.4 * h, 0.5 * h, 0.3 * h);
    QPainterPath path;
    if (pointsUp) {
        path.moveTo(box.bottomLeft());
        path.lineTo(box.bottomRight());
        path.lineTo(box.center().x(), box.top());
    } else {
        path.moveTo(box.topLeft());
        path.lineTo(box.topRight());
        path.lineTo(box.center().x(), box.bottom());
    }
    path.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->fillPath(path, QBrush(color, Qt::SolidPattern));
    painter->restore();
}
