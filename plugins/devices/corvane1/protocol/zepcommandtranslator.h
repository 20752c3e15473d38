#pragma once

#include "common/zep/zepcommandtranslatorbase.h"

// The command table of the first-generation PD device: every device-side parameter with its set
// and get command, block index and position in the block, over the shared table mechanics.
class ZepCommandTranslator : public ZepCommandTranslatorBase
{
    Q_OBJECT
public:
    explicit ZepCommandTranslator(QObject* parent = nullptr);

    QString parameterName(int parameterId) const override;

private:
    void addBlock(quint16 setCommand, quint16 getCommand, quint8 index,
                  std::initializer_list<int> parameterIds);
};
