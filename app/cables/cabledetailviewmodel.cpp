/*
 * Follows one cable through a child view model that holds it, and merges the station signals of
 * both ends into one.
 */
#include "cables/cabledetailviewmodel.h"

#include "cables/cable.h"
#include "cables/cableviewmodel.h"

CableDetailViewModel::CableDetailViewModel(QObject* parent)
    : QObject(parent)
    , m_cableViewModel(new CableViewModel(this))
{}

CableDetailViewModel::~CableDetailViewModel() = default;

Cable* CableDetailViewModel::cable() const
{
    return m_cableViewModel->cable();
}

void CableDetailViewModel::setCable(Cable* cable, bool temporary)
{
    Cable* tracked = this->cable();
    if (cable == tracked)
        return;
    // Otherwise station changes of the cable left behind would still be reported.
    if (tracked)
        tracked->disconnect(this);
    if (cable) {
        connect(cable, &Cable::stationAChanged, this, &CableDetailViewModel::stationsChanged);
        connect(cable, &Cable::stationBChanged, this, &CableDetailViewModel::stationsChanged);
    }
    m_cableViewModel->setCable(cable, temporary);
    // Sent after the child has switched, so receivers asking cable() get the new one.
    emit stationsChanged();
    emit dataSourceChanged();
}
