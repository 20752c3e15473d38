/*
 * Handles the NV traffic of the host node during normal operation and reports it to a receiver
 * object as Qt events. sendNv and pollNv look up the partner in the host's nominal tables, place
 * an order with CNm and note its handle in m_sends or m_polls. The loop in run makes a pass after
 * each signal of CNm's event, posting received values and the results of decided orders. m_mutex
 * guards the two lists, which the callers and the loop share.
 */
#include "common/lon/cnormal.h"

#include "common/lon/cnm.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

NvReceivedEvent::NvReceivedEvent(quint8 highSel, quint8 lowSel, quint8 hostIdx, quint8 cnt,
                                 const quint8* data, quint32 handle, bool error)
    : QEvent(eventID())
    , m_highSel(highSel)
    , m_lowSel(lowSel)
    , m_hostIdx(hostIdx)
    , m_cnt(cnt)
    , m_handle(handle)
    , m_error(error)
{
    // A count larger than the buffer is cut here, but m_cnt keeps the given value, which is why
    // dataStr limits its loop as well.
    if (data)
        std::memcpy(m_data, data, qMin<size_t>(cnt, sizeof m_data));
}

// The bytes 0A and FF become "0x0A.FF"; an event without data gives an empty string.
QString NvReceivedEvent::dataStr() const
{
    if (m_cnt == 0)
        return QString();
    QString text = QString::asprintf("0x%02X", m_data[0]);
    for (int i = 1; i < qMin<int>(m_cnt, int(sizeof m_data)); ++i)
        text += QString::asprintf(".%02X", m_data[i]);
    return text;
}

QString NvReceivedEvent::selStr() const
{
    QString text = QString::asprintf("0x%04X", m_highSel * 256 + m_lowSel);
    // High byte 0x12 and low byte 0x34 give "0x1234", and the dot behind the fourth character
    // makes it "0x12.34".
    text.insert(4, QLatin1Char('.'));
    return text;
}

CNormal::CNormal(QObject* receiver, CNm* nm, Node host, QMap<quint8, quint8> nodes)
    : m_receiver(receiver)
    , m_nm(nm)
    , m_host(std::move(host))
    , m_nodes(std::move(nodes))
{}

CNormal::~CNormal()
{
    // Stopping here, not in the base destructor, matters because the overrides of this class, such
    // as wakeForStop, no longer apply there.
    stop();
}

// If several host NVs carry the selector, the lowest index wins; -1 means that none does.
qint32 CNormal::getHostIdx(quint8 highSel, quint8 lowSel) const
{
    for (int i = 0; i < m_host.nvCount; ++i) {
        const Nv nv = m_host.nvs.value(quint8(i));
        if (nv.selectorHi == highSel && nv.selectorLo == lowSel)
            return i;
    }
    return -1;
}

int CNormal::pendingSends() const
{
    QMutexLocker lock(&m_mutex);
    return m_sends.size();
}

// LonResultOk means only that the order was placed. Its outcome is found later by pass, which
// posts NvSendReadyEvent if notify was set.
LonResult CNormal::sendNv(quint32& handle, quint8 highSel, quint8 lowSel, const quint8* value,
                          bool notify)
{
    const qint32 index = getHostIdx(highSel, lowSel);
    if (index < 0)
        return InvalidNvSelectorError;
    const Nv nv = m_host.nvs.value(quint8(index));
    if (!nv.isOutput())
        return WriteToInputNvError;
    const NM_query_nv_cnfg_response entry = m_host.nomNvCnfg.value(index);
    const quint8 addressIndex = entry.addressIndex();
    // Both the noAddress mark and an index beyond the address table mean that no binding gave this
    // output a destination.
    if (addressIndex == NM_query_nv_cnfg_response::noAddress ||
        addressIndex >= m_host.nomAddrCnfg.size())
        return WriteToUnboundNvError;
    const NM_query_addr_response address = m_host.nomAddrCnfg.at(addressIndex);
    const qint32 sent =
        address.isGroup()
            ? m_nm->snd_nv_update_gp(address.type() & 0x0F, address.groupOrSubnet(),
                                     address.memberOrNode(), nv, value)
            : m_nm->snd_nv_update_sn(address.groupOrSubnet(), address.memberOrNode(), nv, value);
    handle = quint32(sent);
    QMutexLocker lock(&m_mutex);
    // The host index is kept with the handle so that pass can name the NV without searching for
    // its selector again.
    m_sends.append({handle, highSel, lowSel, quint8(index), quint8(notify)});
    return LonResultOk;
}

// Only an input bound through a subnet/node entry can be polled, since the request goes to one
// node; a group entry is refused.
LonResult CNormal::pollNv(quint32& handle, quint8 highSel, quint8 lowSel, bool notify)
{
    std::printf("\n CNormal, poll nv  %x, %x", highSel, lowSel);
    const qint32 index = getHostIdx(highSel, lowSel);
    if (index < 0)
        return InvalidNvSelectorError;
    const NM_query_nv_cnfg_response entry = m_host.nomNvCnfg.value(index);
    if (entry.isOutput())
        return PollOutputNvError;
    const quint8 addressIndex = entry.addressIndex();
    if (addressIndex == NM_query_nv_cnfg_response::noAddress ||
        addressIndex >= m_host.nomAddrCnfg.size())
        return PollUnboundNvError;
    const NM_query_addr_response address = m_host.nomAddrCnfg.at(addressIndex);
    std::printf("\n nv_addr_index %i, a.type %x", addressIndex, address.type());
    if (address.isGroup())
        return PollGroupNvError;
    const qint32 sent = m_nm->snd_nv_poll_sn(address.groupOrSubnet(), address.memberOrNode(),
                                             m_host.nvs.value(quint8(index)));
    handle = quint32(sent);
    std::printf("\nnm->snd_nv_poll_sn, handle %x", handle);
    std::fflush(stdout);
    QMutexLocker lock(&m_mutex);
    m_polls.append({handle, highSel, lowSel, quint8(index), quint8(notify)});
    return LonResultOk;
}

void CNormal::wakeForStop()
{
    // The loop may be blocked in wait, so the event is signalled to let it test the stop request.
    m_nm->event().signal();
}

void CNormal::post(QEvent* event)
{
    // postEvent takes ownership of the event, so it must be created with new. It only queues the
    // event, so the receiver's handler does not run inside pass while the mutex is held.
    QCoreApplication::postEvent(m_receiver, event);
}

void CNormal::run()
{
    while (!isStopRequested()) {
        // The ticket is taken before the pass so that a signal arriving during the pass still
        // counts for wait; taken afterwards, that signal would be missed.
        const quint64 ticket = m_nm->event().ticket();
        pass();
        m_nm->event().wait(ticket);
    }
}

void CNormal::pass()
{
    QMutexLocker lock(&m_mutex);

    UnprocessedNV received;
    while (m_nm->GetNextReceivedNv(received)) {
        // A LON selector has 14 bits, six of them in the high byte, so 0x92 becomes 0x12 before
        // the comparison.
        const quint8 high = received.selectorHi & 0x3F;
        for (int i = 0; i < m_host.nomNvCnfg.size(); ++i) {
            const NM_query_nv_cnfg_response& entry = m_host.nomNvCnfg.at(i);
            if (entry.selectorHi() != high || entry.selectorLo() != received.selectorLo)
                continue;
            // The length comes from the host's NV definition, capped at 31 bytes. Handle 0 in the
            // event tells an unrequested update from a poll answer, which carries its order's
            // handle.
            const quint8 cnt = quint8(qMin<int>(m_host.nvs.value(quint8(i)).length, 31));
            post(new NvReceivedEvent(high, received.selectorLo, quint8(i), cnt, received.value,
                                     0, false));
            break;
        }
    }

    // The index advances only past pending orders, because removeAt moves the next entry into the
    // current place.
    for (int i = 0; i < m_sends.size();) {
        const NvOrderEntry entry = m_sends.at(i);
        const Result result = m_nm->getOrderResult(qint32(entry.handle));
        if (result == ResultPending) {
            ++i;
            continue;
        }
        if (result == ResultOk && entry.notify)
            post(new NvSendReadyEvent(entry.highSel, entry.lowSel, entry.hostIdx, entry.handle,
                                      false));
        // A failed send posts NvCriticalEvent even when the caller asked for no notice.
        if (result == ResultFailed) {
            if (entry.notify)
                post(new NvSendReadyEvent(entry.highSel, entry.lowSel, entry.hostIdx,
                                          entry.handle, true));
            post(new NvCriticalEvent);
        }
        m_nm->freeOrderNiCOMM(qint32(entry.handle));
        m_sends.removeAt(i);
    }

    for (int i = 0; i < m_polls.size();) {
        const NvOrderEntry entry = m_polls.at(i);
        const Result result = m_nm->getOrderResult(qint32(entry.handle));
        if (result == ResultPending) {
            ++i;
            continue;
        }
        // A polled value is delivered whether or not notify was set; the flag matters only on
        // failure.
        if (result == ResultOk) {
            const ExplicitMsg response = m_nm->getOrderData(qint32(entry.handle));
            // One byte less than for a received update, because the value starts at data + 1; a
            // length of 2 takes data[1] and data[2].
            const quint8 cnt =
                quint8(qMin<int>(m_host.nvs.value(entry.hostIdx).length, 31 - 1));
            // The response code byte carries the selector high byte; behind the selector low
            // byte come the value bytes.
            post(new NvReceivedEvent(entry.highSel, entry.lowSel, entry.hostIdx, cnt,
                                     response.data + 1, entry.handle, false));
        } else if (result == ResultFailed && entry.notify) {
            post(new NvReceivedEvent(entry.highSel, entry.lowSel, entry.hostIdx, 0, nullptr,
                                     entry.handle, false));
            post(new NvCriticalEvent);
        }
        // The order is freed only after its response was fetched, and the event has copied the
        // bytes by then.
        m_nm->freeOrderNiCOMM(qint32(entry.handle));
        m_polls.removeAt(i);
    }
}
