/*
 * Builds a one-column list from the design codes the cable manager reports and stores each code in
 * RowIdRole. Lookups go by that code, so they depend neither on the translated text nor on the row
 * number, which shifts by one when the placeholder for code 0 comes or goes. Without a manager the
 * list holds at most that placeholder.
 */
#include "cables/viewmodels/cabletypeviewmodel.h"

#include "cables/cablemanager.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "core/corecontext.h"

#include <QStandardItem>

CableTypeViewModel::CableTypeViewModel(bool withUnknown, QObject* parent)
    : AbstractListViewModel(parent)
{
    setColumnCount(1);
    if (CableManager* cables = CoreContext::instance()->cableManager()) {
        for (int design : cables->cableTypes()) {
            auto* item = new QStandardItem(cableDesignText(design));
            item->setData(design, RowIdRole);
            appendRow(item);
        }
    }
    setUnknownShown(withUnknown);
}

int CableTypeViewModel::rowOfDesign(int design) const
{
    for (int row = 0; row < rowCount(); ++row) {
        const QStandardItem* cell = item(row, 0);
        if (cell && cell->data(RowIdRole).toInt() == design)
            return row;
    }
    return -1;
}

void CableTypeViewModel::setTypeEnabled(int design, bool enabled)
{
    const int row = rowOfDesign(design);
    if (row < 0)
        return;
    QStandardItem* cell = item(row, 0);
    Qt::ItemFlags flags = cell->flags();
    flags.setFlag(Qt::ItemIsSelectable, enabled);
    flags.setFlag(Qt::ItemIsEnabled, enabled);
    cell->setFlags(flags);
}

void CableTypeViewModel::setUnknownShown(bool shown)
{
    // Looking for code 0 first means that a repeated call with the same value changes nothing.
    const bool present = rowOfDesign(0) >= 0;
    if (shown && !present) {
        auto* item = new QStandardItem(cableDesignText(0));
        item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        item->setData(0, RowIdRole);
        insertRow(0, item);
    } else if (!shown && present) {
        removeRow(0);
    }
}
