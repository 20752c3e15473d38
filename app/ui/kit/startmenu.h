#pragma once

#include "ui/kit/startmenuitem.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QSize>
#include <QWidget>

class QHBoxLayout;

// The row of workflow entries on the start screen. It remembers the items' enabled states
// while the whole menu is disabled (during the tutorial) and relays the items' hover, focus
// and press as signals carrying the entry's index.
class StartMenu : public QWidget
{
    Q_OBJECT
public:
    StartMenu(const QSize& itemSize, const QSize& iconSize, QWidget* parent = nullptr);

    // The untranslated titles; their entries are the items the menu makes.
    static const QHash<StartMenuItem::Index, QString>& itemTexts();

    // Shows the entries named in the map and hides the others; the values enable or disable
    // them, or are kept for enableMenu while the menu is disabled as a whole.
    void setItemStates(const QMap<StartMenuItem::Index, bool>& states);

    QList<QPoint> itemPositions() const;
    QList<QSize> itemSizes() const;

    StartMenuItem* item(StartMenuItem::Index index) const { return m_items.value(index); }
    QMap<StartMenuItem::Index, bool> savedStates() const { return m_savedStates; }

signals:
    void itemSelected(StartMenuItem::Index index, StartMenuItem* item);
    void itemDeselected(StartMenuItem::Index index, StartMenuItem* item);
    void itemPressed(StartMenuItem::Index index, StartMenuItem* item);

public slots:
    void setFocus();
    void retranslateUi();
    void disableMenu();
    void enableMenu();
    void onItemSelected();
    void onItemDeselected();
    void onItemPressed();

private:
    QHBoxLayout* m_layout = nullptr;
    QMap<StartMenuItem::Index, StartMenuItem*> m_items;
    QMap<StartMenuItem::Index, bool> m_savedStates;
    StartMenuItem* m_pressedItem = nullptr;
    QSize m_itemSize;
    QSize m_iconSize;
};
