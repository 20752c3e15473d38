/*
 * Funnels the four mode setters through change(), so that modesChanged is sent just for real
 * changes.
 */
#include "core/programmodes.h"

template class Singleton<ProgramModes>;

void ProgramModes::setExpertMode(bool enabled)
{
    change(m_expertMode, enabled);
}

void ProgramModes::setServiceMode(bool enabled)
{
    change(m_serviceMode, enabled);
}

void ProgramModes::setProductionMode(bool enabled)
{
    change(m_productionMode, enabled);
}

void ProgramModes::setDevelopMode(bool enabled)
{
    change(m_developMode, enabled);
}

void ProgramModes::change(bool& flag, bool enabled)
{
    if (flag == enabled)
        return;
    // The flag is stored before the signal, because receivers read the new value back through the
    // getters.
    flag = enabled;
    emit modesChanged();
}
