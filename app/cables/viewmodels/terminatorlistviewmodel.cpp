/*
 * Fills a one-column choice list from the cable manager's terminators and leaves them in the order
 * they arrive, with no sort key or sorting step. Null terminators are skipped, and without a cable
 * manager the list stays empty.
 */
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
    appendNamedChoice(*this, terminator->id(), terminator->name(), IdListRole, Tag, "Termination");
}
