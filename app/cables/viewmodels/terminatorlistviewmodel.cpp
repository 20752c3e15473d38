#include "cables/viewmodels/terminatorlistviewmodel.h"

#include "cables/cablemanager.h"
#include "cables/terminator.h"
#include "core/corecontext.h"

#include <QDebug>
#include <QStandardItem>

namespace {

const char* const Tag = "[TerminatorListViewModel]:";

} // namespace

TerminatorListViewModel::TerminatorListViewModel(QObject* parent)
    : AbstractListViewModel(parent)
{
    setColumnCount(1);
    if (CableManager* cables = CoreContext::instance()->cableManager()) {
        for (const Terminator* terminator : cables->terminators())
            addTerminator(terminator);
    }
}

void TerminatorListViewModel::addTerminator(const Terminator* terminator)
{
    if (!terminator)
        return;
    const QUuid id = terminator->id();
    if (rowCount() > 0 &&
        !match(index(0, 0), RowIdRole, QVariant::fromValue(id), 1, Qt::MatchExactly).isEmpty()) {
        qWarning() << Tag << "Termination" << id << "already added!";
        return;
    }
    const QString name = terminator->name();
    const QList<QStandardItem*> sameName = findItems(name, Qt::MatchExactly, 0);
    if (!sameName.isEmpty()) {
        for (QStandardItem* item : sameName) {
            QVariantList ids = item->data(IdListRole).toList();
            if (!ids.contains(QVariant::fromValue(id))) {
                ids.append(QVariant::fromValue(id));
                item->setData(ids, IdListRole);
            }
        }
        qDebug() << Tag << "Termination" << name << "already added";
        return;
    }
    auto* item = new QStandardItem(name);
    item->setData(QVariant::fromValue(id), RowIdRole);
    item->setData(QVariantList{QVariant::fromValue(id)}, IdListRole);
    appendRow(item);
}
