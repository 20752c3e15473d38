/*
 * Keeps a form bound to one cable and merges several of the cable's signals into one change
 * signal. A registered cable is resolved from its id at each access, a temporary one through a
 * guarded pointer.
 */
#include "cables/cableviewmodel.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"

CableViewModel::CableViewModel(QObject* parent)
    : QObject(parent)
{}

Cable* CableViewModel::cable() const
{
    if (m_cableId.isNull())
        return nullptr;
    if (m_temporary)
        return m_temporaryCable.data();
    CableManager* cables = CoreContext::instance()->cableManager();
    return cables ? cables->cable(m_cableId) : nullptr;
}

void CableViewModel::setCable(Cable* cable, bool temporary)
{
    Cable* tracked = this->cable();
    // Compares with what resolves now, so setting null while no cable resolves emits nothing.
    if (cable == tracked)
        return;
    // Also drops the lambda on destroyed, because it was connected with this object as context.
    if (tracked)
        tracked->disconnect(this);
    m_cableId = cable ? cable->id() : QUuid();
    m_temporary = temporary;
    m_temporaryCable = temporary ? cable : nullptr;
    if (cable) {
        connect(cable, &Cable::changed, this, &CableViewModel::cableChanged);
        connect(cable, &Cable::lengthChanged, this, &CableViewModel::cableChanged);
        connect(cable, &Cable::velocityChanged, this, &CableViewModel::cableChanged);
        connect(cable, &Cable::cableTypeChanged, this, &CableViewModel::cableChanged);
        connect(cable, &QObject::destroyed, this, [this] {
            // Cleared before the signals, so that slots calling cable() already get null.
            m_cableId = QUuid();
            m_temporaryCable = nullptr;
            emit cableChanged();
            emit cableIdChanged(QUuid());
        });
    }
    emit cableChanged();
    emit cableIdChanged(m_cableId);
}
