#pragma once

#include "cables/viewmodels/abstractlistviewmodel.h"

// The cable designs for a choice box, optionally headed by the "Unknown" placeholder, which
// cannot be chosen.
class CableTypeViewModel : public AbstractListViewModel
{
    Q_OBJECT
public:
    explicit CableTypeViewModel(bool withUnknown, QObject* parent = nullptr);

    void setTypeEnabled(int design, bool enabled);
    void setUnknownShown(bool shown);

private:
    // The first row holding the design code; -1 when none does.
    int rowOfDesign(int design) const;
};
