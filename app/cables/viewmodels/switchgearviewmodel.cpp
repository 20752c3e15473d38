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
    setSortRole(AbstractListViewModel::SortRole);
    sort(0, Qt::AscendingOrder);
}

void SwitchGearViewModel::addSwitchGear(const SwitchGear* switchGear)
{
    if (!switchGear)
        return;
    const QUuid id = switchGear->id();
    if (rowCount() > 0 && !match(index(0, 0), AbstractListViewModel::RowIdRole,
                                 QVariant::fromValue(id), 1, Qt::MatchExactly)
                               .isEmpty()) {
        qWarning() << Tag << "Switchgear" << id << "already added!";
        return;
    }
    const QString name = switchGear->name();
    const QList<QStandardItem*> sameName = findItems(name, Qt::MatchExactly, 0);
    if (!sameName.isEmpty()) {
        for (QStandardItem* item : sameName) {
            QVariantList ids = item->data(IdListRole).toList();
            if (!ids.contains(QVariant::fromValue(id))) {
                ids.append(QVariant::fromValue(id));
                item->setData(ids, IdListRole);
            }
        }
        qDebug() << Tag << "Switchgear" << name << "already added";
        return;
    }
    auto* item = new QStandardItem(name);
    item->setData(QVariant::fromValue(id), AbstractListViewModel::RowIdRole);
    const QString key =
        (id == Db::SwitchGearEntity::UnknownId ? QStringLiteral("A") : QStringLiteral("B")) + name;
    item->setData(key, AbstractListViewModel::SortRole);
    item->setData(QVariantList{QVariant::fromValue(id)}, IdListRole);
    appendRow(item);
}
