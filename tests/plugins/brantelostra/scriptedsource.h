#pragma once

// A protocol handler of the Ostra plugin on a scripted source at its link, on a clock the test
// moves: the source's watches, reply records and measured values as the test writes them, and
// the requests the handler wrote.

#include "scriptedlink.h"

#include "protocoldefinitions.h"

#include <QSignalSpy>
#include <QStringList>

namespace OstraScript {

inline QByteArray watchBytes(int major, int minor, int svar = 0x02, int sopt = 0x08, int count = 1)
{
    return QByteArray::fromHex("04") + char(count) + char(sopt) + char(major) + char(minor) +
           char(1) + char(svar) + char(0);
}

inline QByteArray record(int transaction, int xrnum, int event, int state, int kvlim = 35,
                         int etype = 0, int ecode = 0, int evdet = 0, int usmsg = 0)
{
    QByteArray bytes(12, 0);
    bytes[0] = char(transaction);
    bytes[1] = char(xrnum);
    bytes[2] = char(event);
    bytes[3] = char(etype);
    bytes[4] = char(ecode);
    bytes[5] = char(evdet);
    bytes[6] = char(usmsg);
    bytes[7] = char(state);
    bytes[9] = char(kvlim);
    return bytes;
}

inline QByteArray mdata(int hvAct, int cuAct, int hvEnd, int cuEnd, int fflags = 0)
{
    QByteArray bytes(18, 0);
    const int words[] = {0, hvAct, cuAct, hvEnd, cuEnd};
    for (int i = 0; i < 5; ++i) {
        bytes[2 * i] = char(words[i] >> 8);
        bytes[2 * i + 1] = char(words[i] & 0xFF);
    }
    bytes[17] = char(fflags);
    return bytes;
}

// A handler on a scripted link and a clock the test moves.
template <class Handler> class ScriptedSource
{
public:
    ScriptedSource()
    {
        handler.setLinkFactory([this] {
            link = new ScriptedLink;
            links << link;
            return link;
        });
        handler.setClock([this] { return clock; });
    }

    void open(int type = 3)
    {
        handler.open(OstraOpenCmdData(QStringLiteral("10.1.2.3"), type));
        link->connectNow();
    }
    void advance(int ms) { clock = clock.addMSecs(ms); }
    void tick() { handler.onRefreshTimer(); }
    void deliverWatch(const QByteArray& bytes) { link->deliver(0x12, 0x01, bytes, clock); }
    void deliverRecord(const QByteArray& bytes) { link->deliver(0x16, 0x42, bytes, clock); }
    // Answers the request written last with the event, the source in the state.
    void answer(int event = ProtocolDefinitions::xe_requ_ok,
                int state = ProtocolDefinitions::st_setpar, int kvlim = 35)
    {
        const NVD_PDM_TO_VLF last = link->requests().last();
        deliverRecord(record(last.transaction(), last.xrnum(), event, state, kvlim));
    }
    QList<int> sentCodes() const
    {
        QList<int> codes;
        for (const NVD_PDM_TO_VLF& request : link->requests())
            codes << request.xrnum();
        return codes;
    }
    // Open, watch, and poll, clear and init acknowledged: the source is initialised.
    void initialise(int major = 2, int minor = 50, int kvlim = 35, int svar = 0x02)
    {
        open();
        deliverWatch(watchBytes(major, minor, svar));
        tick();
        for (int i = 0; i < 3; ++i) {
            answer(ProtocolDefinitions::xe_requ_ok, ProtocolDefinitions::st_setpar, kvlim);
            tick();
        }
    }
    QStringList traces(const QSignalSpy& spy, int id = InspectEventOstraLonTrace) const
    {
        QStringList texts;
        for (const QList<QVariant>& event : spy)
            if (event.at(0).toInt() == id)
                texts << event.at(1).toHash().value(QStringLiteral("text")).toString();
        return texts;
    }

    QDateTime clock = QDateTime::currentDateTime();
    Handler handler;
    ScriptedLink* link = nullptr;
    QList<ScriptedLink*> links;
};

} // namespace OstraScript
