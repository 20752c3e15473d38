#pragma once

#include "cables/viewmodels/abstractlistviewmodel.h"

class Terminator;

// The termination choices of a station form: one row per display name, in the order of the
// cable data source. Filled once.
class TerminatorListViewModel : public AbstractListViewModel
{
    Q_OBJECT
public:
    static constexpr int IdListRole = Qt::UserRole + 7;

    explicit TerminatorListViewModel(QObject* parent = nullptr);

    void addTerminator(const Terminator* terminator);
};
