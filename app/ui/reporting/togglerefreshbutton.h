#pragma once

#include "ui/kit/pushbutton.h"

#include <QHash>
#include <QIcon>
#include <QMetaObject>
#include <QObject>

class CheckBox;
class QHBoxLayout;
class QLabel;
class ToggleRefreshButtonGroup;

// A push button that carries its own check indicator, a text and an optional icon at its right
// end. A press toggles the indicator, or sets it inside a group, and reports the new state
// through customClicked(); the icon follows the palette's button-text colour.
class ToggleRefreshButton : public PushButton
{
    Q_OBJECT
public:
    explicit ToggleRefreshButton(QWidget* parent = nullptr);

    bool isChecked() const;
    void setCheckable(bool checkable);
    void setText(const QString& text);
    QString text() const;
    // A null icon is ignored.
    void setIcon(const QIcon& icon);

    ToggleRefreshButtonGroup* group() const { return m_group; }
    // Only the group sets itself.
    void setGroup(ToggleRefreshButtonGroup* group) { m_group = group; }

    CheckBox* indicator() const { return m_indicator; }
    QLabel* iconLabel() const { return m_iconLabel; }

signals:
    void customClicked(bool isChecked = false);

public slots:
    // Toggles the indicator and shows a short press; reports nothing through customClicked().
    void toggle();
    void setChecked(bool checked);
    void click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void handlePress();
    void updateIcon();

    QHBoxLayout* m_layout = nullptr;
    CheckBox* m_indicator = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
    QIcon m_icon;
    ToggleRefreshButtonGroup* m_group = nullptr;
};

// Makes toggle refresh buttons mutually exclusive; it does not own them.
class ToggleRefreshButtonGroup : public QObject
{
    Q_OBJECT
public:
    explicit ToggleRefreshButtonGroup(QObject* parent = nullptr);
    ~ToggleRefreshButtonGroup() override;

    // A button of another group (or of this one) leaves it first and gets a new id here.
    void addButton(ToggleRefreshButton* button);
    void removeButton(int id);

    int checkedId() const { return m_checkedId; }
    bool isExclusive() const { return m_exclusive; }
    ToggleRefreshButton* button(int id) const { return m_buttons.value(id); }
    int id(ToggleRefreshButton* button) const;
    QList<ToggleRefreshButton*> buttons() const { return m_buttons.values(); }

public slots:
    void onButtonChecked();

private:
    QHash<int, ToggleRefreshButton*> m_buttons;
    QHash<int, QMetaObject::Connection> m_connections;
    bool m_exclusive = true;
    int m_checkedId = -1;
};
