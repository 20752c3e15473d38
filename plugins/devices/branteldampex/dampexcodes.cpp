/*
 * Turns raw network bytes into packet structs, and event packets back into bytes, and adds lookups
 * for event codes and operation modes. Parsing checks the exact length before it copies, so a
 * failed parse leaves the caller's struct as it was.
 */
#include "dampexcodes.h"

#include "common/lon/lonsocket.h"
#include "core/statustype.h"

#include <cstring>

namespace Dampex {

PcEventInfo pcEventInfo(uchar code)
{
    // The position is the event code: EVPC_CONNECT (12) gives class 2, flags 17.
    static const PcEventInfo table[PcEventCount] = {
        {0, 0}, {6, 1}, {5, 17}, {6, 17}, {5, 17}, {6, 17}, {1, 0},  {1, 0}, {1, 0},
        {1, 0}, {1, 0}, {1, 0},  {2, 17}, {2, 17}, {3, 1},  {2, 17}, {3, 1}, {3, 0},
        {3, 0}, {2, 1}, {3, 1},  {3, 17}, {2, 1},  {1, 0},  {2, 17}, {2, 1},
    };
    return code < PcEventCount ? table[code] : PcEventInfo{0, 0};
}

} // namespace Dampex

bool NVD_MSG::fromBytes(const QByteArray& bytes, NVD_MSG* message)
{
    if (bytes.size() != Dampex::EventPacketSize)
        return false;
    // The members are all uchar, so no padding or byte order comes into the copy.
    std::memcpy(message, bytes.constData(), sizeof(NVD_MSG));
    return true;
}

QByteArray NVD_MSG::toBytes() const
{
    return QByteArray(reinterpret_cast<const char*>(this), sizeof(NVD_MSG));
}

bool NVD_CTRL_TO_PC_ASYNCDATA::fromBytes(const QByteArray& bytes, NVD_CTRL_TO_PC_ASYNCDATA* message)
{
    if (bytes.size() != Dampex::AsyncDataSize)
        return false;
    std::memcpy(message, bytes.constData(), sizeof(NVD_CTRL_TO_PC_ASYNCDATA));
    return true;
}

void registerDampexMetaTypes()
{
    qRegisterMetaType<InfoProcessFlow>("InfoProcessFlow");
    qRegisterMetaType<OpModeList>("OpModeList");
    qRegisterMetaType<LonSocketData>("LonSocketData");
    qRegisterMetaType<StatusType>("StatusType");
}

#include "dampexparameters.h"

#include <QVariant>

int toOperationMode(const QVariant& value, bool* ok)
{
    if (value.userType() == qMetaTypeId<OperationMode>()) {
        *ok = true;
        return int(value.value<OperationMode>());
    }
    // An unset value must not pass for mode 0, so it is reported through ok.
    if (!value.isValid()) {
        *ok = false;
        return 0;
    }
    return value.toInt(ok);
}
