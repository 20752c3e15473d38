#pragma once

#include "common/zep/zepcommandtranslatorbase.h"
#include "protocol/zeppdcommand.h"

// The command table of the second-generation PD device over the shared table mechanics.
class ZepCommandTranslator_v2 : public ZepCommandTranslatorBase
{
    Q_OBJECT
public:
    explicit ZepCommandTranslator_v2(QObject* parent = nullptr);

    QString parameterName(int parameterId) const override;

private:
    using ZepCommandTranslatorBase::addEntry;
    void addEntry(int parameterId, ZepPdCommand set, ZepPdCommand get, quint8 index, int subIndex);
    void addReadOnlyEntry(int parameterId, ZepPdCommand get, quint8 index, int subIndex);
};
