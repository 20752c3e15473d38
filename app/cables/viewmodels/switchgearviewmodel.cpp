/*
 * Fills a one-column choice list from the cable manager's switchgears and sorts it once. Each
 * accepted row carries a hidden sort key beside its visible name. Without a cable manager the list
 * stays empty.
 */
#include "cables/viewmodels/switchgearviewmodel.h"

#include "cables/cablemanager.h"
#include "cables/switchgear.h"
#include "cables/viewmodels/abstractlistviewmodel.h"
#include "core/corecontext.h"
#include "db/switchgearentity.h"

#include <QDebug>
#include <QStandardItem>

namespace {

const char* const Tag = "[SwitchGearViewModel]:";

} // namespace

SwitchGearViewModel::SwitchGearViewModel(QObject* parent)
    : QStandardItemModel(parent)
{
    setColumnCount(1);
    if (CableManager* cables = CoreContext::instance()->cableManager()) {
        for (const SwitchGear* switchGear : cables->switchGears())
            addSwitchGear(switchGear);
    }
    // The sort covers the rows present now; a row that addSwitchGear adds later is not sorted in
    // by itself.
    setSortRole(AbstractListViewModel::SortRole);
    sort(0, Qt::AscendingOrder);
}

void SwitchGearViewModel::addSwitchGear(const SwitchGear* switchGear)
{
    if (!switchGear)
        return;
    const QUuid id = switchGear->id();
    const QString name = switchGear->name();
    QStandardItem* item =
        AbstractListViewModel::appendNamedChoice(*this, id, name, IdListRole, Tag, "Switchgear");
    if (!item)
        return;
    // The fallback switchgear sorts before every named one.
    const QString key =
        (id == Db::SwitchGearEntity::UnknownId ? QStringLiteral("A") : QStringLiteral("B")) + name;
    // A switchgear named Alpha gets the key BAlpha, so the prefix decides before the names do.
    item->setData(key, AbstractListViewModel::SortRole);
}
