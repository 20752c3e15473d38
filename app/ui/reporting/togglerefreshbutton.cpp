/*
 * Builds a push button from child widgets (an indicator, a text label and an optional icon) and
 * makes such buttons exclusive within a group. The checked state lives in the indicator, not in
 * the base button. A press changes the indicator and emits customClicked at once; clicked()
 * follows when the animation ends, and only then does the group uncheck the previous member. In
 * between, two members can be checked together.
 */
#include "ui/reporting/togglerefreshbutton.h"

#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

namespace {
const int PressAnimationMs = 100;
}

ToggleRefreshButton::ToggleRefreshButton(QWidget* parent)
    : PushButton(parent)
{
    m_layout = new QHBoxLayout(this);
    m_indicator = new CheckBox(this);
    m_indicator->setObjectName(QStringLiteral("indicator"));
    // The child widgets let mouse events through, so a press on them lands on the button and runs
    // handlePress().
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicator->setFocusPolicy(Qt::NoFocus);
    m_indicator->setCheckable(false);
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_textLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_layout->addWidget(m_indicator);
    m_layout->addWidget(m_textLabel, 1);
}

bool ToggleRefreshButton::isChecked() const
{
    return m_indicator->isChecked();
}

void ToggleRefreshButton::setCheckable(bool checkable)
{
    m_indicator->setCheckable(checkable);
}

void ToggleRefreshButton::setText(const QString& text)
{
    m_textLabel->setText(text);
}

QString ToggleRefreshButton::text() const
{
    return m_textLabel->text();
}

void ToggleRefreshButton::setIcon(const QIcon& icon)
{
    // A null icon is ignored, so the one set earlier stays.
    if (icon.isNull())
        return;
    m_icon = icon;
    if (!m_iconLabel) {
        m_iconLabel = new QLabel(this);
        m_iconLabel->setObjectName(QStringLiteral("iconLabel"));
        m_iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_layout->addWidget(m_iconLabel);
    }
    // The untinted pixmap is what remains visible when updateIcon() returns early because the icon
    // reports no sizes.
    m_iconLabel->setPixmap(m_icon.pixmap(iconSize(), QIcon::Normal, QIcon::Off));
    updateIcon();
}

// Flips the indicator even for a group member, and unlike handlePress() emits no customClicked.
void ToggleRefreshButton::toggle()
{
    m_indicator->click();
    animateClick(PressAnimationMs);
}

// Emits no clicked(), so a group learns of the change only when its onButtonChecked() next runs.
void ToggleRefreshButton::setChecked(bool checked)
{
    m_indicator->setChecked(checked);
}

void ToggleRefreshButton::click()
{
    handlePress();
}

void ToggleRefreshButton::handlePress()
{
    if (m_indicator->isCheckable()) {
        // Pressing the checked member of a group never unchecks it.
        if (m_group)
            m_indicator->setChecked(true);
        else
            m_indicator->click();
    }
    // The base button's clicked() follows after the press animation; that is what the group
    // acts on.
    animateClick(PressAnimationMs);
    emit customClicked(m_indicator->isCheckable() && m_indicator->isChecked());
}

void ToggleRefreshButton::mousePressEvent(QMouseEvent* event)
{
    if (event->x() < width()) {
        handlePress();
        // The widget behind the button sees the press too.
        event->ignore();
        // The base handler is skipped: clicked() comes from the animation, not from the mouse
        // release.
        return;
    }
    PushButton::mousePressEvent(event);
}

void ToggleRefreshButton::changeEvent(QEvent* event)
{
    // The tint is the palette's ButtonText colour, which can also differ between the enabled and
    // disabled states.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        updateIcon();
    PushButton::changeEvent(event);
}

void ToggleRefreshButton::updateIcon()
{
    if (m_icon.isNull() || m_icon.availableSizes().isEmpty())
        return;
    // Every tint starts from the icon as it was given.
    const QIcon tinted = recolorIcon(m_icon, palette().color(QPalette::ButtonText));
    if (m_iconLabel)
        m_iconLabel->setPixmap(tinted.pixmap(iconSize(), QIcon::Normal, QIcon::Off));
}

ToggleRefreshButtonGroup::ToggleRefreshButtonGroup(QObject* parent)
    : QObject(parent)
{}

ToggleRefreshButtonGroup::~ToggleRefreshButtonGroup()
{
    // Iterates over a copy of the keys, since removeButton() changes the map.
    const QList<int> ids = m_buttons.keys();
    for (int id : ids)
        removeButton(id);
    m_buttons.clear();
    m_connections.clear();
}

int ToggleRefreshButtonGroup::id(ToggleRefreshButton* button) const
{
    // 0 means "not a member"; real ids start at 1.
    return m_buttons.key(button, 0);
}

void ToggleRefreshButtonGroup::addButton(ToggleRefreshButton* button)
{
    if (!button)
        return;
    // A button belongs to one group at a time. Adding it again to the same group gives it a new
    // id: with ids 1 and 2, re-adding the first makes it 3.
    if (ToggleRefreshButtonGroup* previous = button->group())
        previous->removeButton(previous->id(button));
    int id = 1;
    if (!m_buttons.isEmpty()) {
        const QList<int> ids = m_buttons.keys();
        id = *std::max_element(ids.begin(), ids.end()) + 1;
    }
    m_buttons.insert(id, button);
    button->setGroup(this);
    m_connections.insert(id, connect(button, &QAbstractButton::clicked, this,
                                     &ToggleRefreshButtonGroup::onButtonChecked));
    if (button->isChecked())
        onButtonChecked();
}

void ToggleRefreshButtonGroup::removeButton(int id)
{
    // The disconnect fails for an unknown id or a button already destroyed; the entry is then
    // dropped without touching the button pointer.
    const bool disconnected = disconnect(m_connections.take(id));
    if (disconnected && m_buttons.contains(id)) {
        ToggleRefreshButton* button = m_buttons.value(id);
        if (button->isChecked())
            onButtonChecked();
        m_buttons.remove(id);
        button->setGroup(nullptr);
        return;
    }
    m_buttons.remove(id);
}

void ToggleRefreshButtonGroup::onButtonChecked()
{
    // Looks for a checked member other than the recorded one. With 1 recorded and 3 just pressed,
    // both are checked, so 3 becomes the candidate, 1 is unchecked and 3 is recorded. If no other
    // member is checked, nothing changes.
    int candidate = m_checkedId;
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        if (it.value()->isChecked() && it.key() != m_checkedId)
            candidate = it.key();
    }
    if (candidate == m_checkedId)
        return;
    if (ToggleRefreshButton* previous = m_buttons.value(m_checkedId))
        previous->setChecked(false);
    m_checkedId = candidate;
}
