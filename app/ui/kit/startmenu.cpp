/*
 * Builds a centred row of icon buttons from one table of titles and passes their signals on with
 * the index of the button that sent them. The table and the map of items share that index, which
 * also orders the row and names each icon. Enabled states go straight to the items, except between
 * disableMenu and enableMenu, when they wait in the saved map. Titles are looked up in the current
 * language when states are set or the language changes.
 */
#include "ui/kit/startmenu.h"

#include "core/globalconfiguration.h"

#include <qxtlogger.h>

#include <QCoreApplication>
#include <QHBoxLayout>

#include <algorithm>

const QHash<StartMenuItem::Index, QString>& StartMenu::itemTexts()
{
    // Built once and kept in the source language; QT_TRANSLATE_NOOP only marks the strings for
    // extraction, so a language change needs no new table.
    static const QHash<StartMenuItem::Index, QString> texts{
        {StartMenuItem::IndexMeasurementTask,
         QStringLiteral(QT_TRANSLATE_NOOP("StartMenu", "New Measurement Task"))},
        {StartMenuItem::IndexCalibration,
         QStringLiteral(QT_TRANSLATE_NOOP("StartMenu", "Calibration"))},
        {StartMenuItem::IndexSensitivityCheck,
         QStringLiteral(QT_TRANSLATE_NOOP("StartMenu", "Sensitivity Check"))},
        {StartMenuItem::IndexMeasuremnet,
         QStringLiteral(QT_TRANSLATE_NOOP("StartMenu", "Measurement"))},
        {StartMenuItem::IndexReport, QStringLiteral(QT_TRANSLATE_NOOP("StartMenu", "Report"))},
        {StartMenuItem::IndexPinPointing,
         QStringLiteral(QT_TRANSLATE_NOOP("StartMenu", "Pinpointing"))},
        {StartMenuItem::IndexCableDb,
         QStringLiteral(QT_TRANSLATE_NOOP("StartMenu", "Cable Manager"))},
        {StartMenuItem::IndexSettings, QStringLiteral(QT_TRANSLATE_NOOP("StartMenu", "Settings"))},
    };
    return texts;
}

StartMenu::StartMenu(const QSize& itemSize, const QSize& iconSize, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
    , m_itemSize(itemSize)
    , m_iconSize(iconSize)
{
    // The signals also travel through queued connections.
    qRegisterMetaType<StartMenuItem::Index>("StartMenuItem::Index");
    qRegisterMetaType<StartMenuItem*>("StartMenuItem*");

    connect(GlobalConfiguration::instance(), &GlobalConfiguration::languageChanged, this,
            &StartMenu::retranslateUi);

    QList<StartMenuItem::Index> indices = itemTexts().keys();
    // The items take the focus, not the menu.
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(itemSize.height());
    // Leaves room for two more items than the row holds: eight items of 150 pixels ask for 10 *
    // 150 = 1500.
    setMinimumWidth(itemSize.width() * (indices.size() + 2));
    // Hash keys come in no fixed order; sorting by enum value settles the order in the row.
    std::sort(indices.begin(), indices.end());

    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addStretch();
    for (StartMenuItem::Index index : qAsConst(indices)) {
        auto* item = new StartMenuItem(index, QStringLiteral(":/startmenu/%1.png").arg(int(index)),
                                       iconSize);
        item->setMinimumSize(itemSize);
        connect(item, &StartMenuItem::selected, this, &StartMenu::onItemSelected);
        connect(item, &StartMenuItem::deselected, this, &StartMenu::onItemDeselected);
        connect(item, &QAbstractButton::pressed, this, &StartMenu::onItemPressed);
        // The layout sits on the menu, so adding the item makes the menu its parent and owner.
        m_layout->addWidget(item);
        m_items.insert(index, item);
    }
    // The row of items stays centred.
    m_layout->addStretch();
}

void StartMenu::setItemStates(const QMap<StartMenuItem::Index, bool>& states)
{
    const QList<StartMenuItem::Index> indices = itemTexts().keys();
    for (StartMenuItem::Index index : indices) {
        if (StartMenuItem* item = m_items.value(index))
            item->setVisible(states.contains(index));
    }
    // Saved states double as the mark that the menu is disabled, since enableMenu clears them.
    if (!m_savedStates.isEmpty()) {
        // Disabled as a whole: enableMenu applies them.
        m_savedStates = states;
    } else {
        for (auto it = states.constBegin(); it != states.constEnd(); ++it) {
            if (StartMenuItem* item = m_items.value(it.key()))
                item->setEnabled(it.value());
        }
    }
    retranslateUi();
}

QList<QPoint> StartMenu::itemPositions() const
{
    QList<QPoint> positions;
    for (StartMenuItem* item : m_items) {
        // Unlike isVisible, isHidden does not depend on the menu itself being on screen. The map
        // is walked in index order here and in itemSizes, so the two lists match entry by entry.
        if (!item->isHidden())
            positions.append(item->pos());
    }
    return positions;
}

QList<QSize> StartMenu::itemSizes() const
{
    QList<QSize> sizes;
    for (StartMenuItem* item : m_items) {
        if (!item->isHidden())
            sizes.append(item->size());
    }
    return sizes;
}

// Hides QWidget::setFocus: the focus goes back to the item pressed last, and nowhere before the
// first press.
void StartMenu::setFocus()
{
    if (m_pressedItem)
        m_pressedItem->setFocus(Qt::OtherFocusReason);
}

void StartMenu::retranslateUi()
{
    const QHash<StartMenuItem::Index, QString>& texts = itemTexts();
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        StartMenuItem* item = m_items.value(it.key());
        if (!item)
            continue;
        const QString title =
            QCoreApplication::translate("StartMenu", it.value().toUtf8().constData());
        // An empty translation leaves the earlier title in place.
        if (!title.isEmpty())
            item->setTitle(title);
    }
}

void StartMenu::disableMenu()
{
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it) {
        // The state has to be read before the item is disabled.
        m_savedStates.insert(it.key(), it.value()->isEnabled());
        it.value()->disable();
    }
}

void StartMenu::enableMenu()
{
    // Items saved as disabled are passed over: from {0: true, 2: false} only item 0 is enabled.
    for (auto it = m_savedStates.constBegin(); it != m_savedStates.constEnd(); ++it) {
        StartMenuItem* item = m_items.value(it.key());
        if (item && it.value())
            item->enable();
    }
    m_savedStates.clear();
}

void StartMenu::onItemSelected()
{
    // sender() is null outside a signal delivery, so a direct call of this slot emits nothing.
    auto* item = qobject_cast<StartMenuItem*>(sender());
    if (item && item->index() != StartMenuItem::IndexInvalid)
        emit itemSelected(item->index(), item);
}

void StartMenu::onItemDeselected()
{
    auto* item = qobject_cast<StartMenuItem*>(sender());
    if (item && item->index() != StartMenuItem::IndexInvalid)
        emit itemDeselected(item->index(), item);
}

void StartMenu::onItemPressed()
{
    auto* item = qobject_cast<StartMenuItem*>(sender());
    if (!item)
        return;
    // Stored before the signal goes out, so that a receiver calling setFocus already reaches this
    // item.
    m_pressedItem = item;
    if (item->index() != StartMenuItem::IndexInvalid)
        emit itemPressed(item->index(), item);
    else
        qxtLog->warning("[StartMenu]", "The Index of the selected StartMenuItem is invalid!");
}
