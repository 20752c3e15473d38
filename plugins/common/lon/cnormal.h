#pragma once

// The NV traffic of the host node once the network is configured: NV updates and polls sent for
// other threads, and, in its own thread, what the link receives and how sent NVs ended turned
// into events posted to a receiver.

#include "common/lon/cprocess.h"
#include "common/lon/lonnode.h"

#include <QEvent>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

class CNm;

class NvReceivedEvent : public QEvent
{
public:
    static QEvent::Type eventID() { return QEvent::Type(0xEC10); }

    NvReceivedEvent(quint8 highSel, quint8 lowSel, quint8 hostIdx, quint8 cnt, const quint8* data,
                    quint32 handle, bool error);

    quint8 highSel() const { return m_highSel; }
    quint8 lowSel() const { return m_lowSel; }
    quint8 hostIdx() const { return m_hostIdx; }
    quint8 cnt() const { return m_cnt; }
    const quint8* data() const { return m_data; }
    quint32 handle() const { return m_handle; }
    bool error() const { return m_error; }
    // The value as "0x01.02.0A"; empty without value bytes.
    QString dataStr() const;
    // The selector as "0x12.34".
    QString selStr() const;

private:
    quint8 m_highSel;
    quint8 m_lowSel;
    quint8 m_hostIdx;
    quint8 m_cnt;
    quint8 m_data[31] = {};
    quint32 m_handle;
    bool m_error;
};

class NvCriticalEvent : public QEvent
{
public:
    static QEvent::Type eventID() { return QEvent::Type(0xEC11); }
    NvCriticalEvent()
        : QEvent(eventID())
    {}
};

class NvSendReadyEvent : public QEvent
{
public:
    static QEvent::Type eventID() { return QEvent::Type(0xEC12); }

    NvSendReadyEvent(quint8 highSel, quint8 lowSel, quint8 hostIdx, quint32 handle, bool error)
        : QEvent(eventID())
        , m_highSel(highSel)
        , m_lowSel(lowSel)
        , m_hostIdx(hostIdx)
        , m_handle(handle)
        , m_error(error)
    {}

    quint8 highSel() const { return m_highSel; }
    quint8 lowSel() const { return m_lowSel; }
    quint8 hostIdx() const { return m_hostIdx; }
    quint32 handle() const { return m_handle; }
    bool error() const { return m_error; }

private:
    quint8 m_highSel;
    quint8 m_lowSel;
    quint8 m_hostIdx;
    quint32 m_handle;
    bool m_error;
};

struct NvOrderEntry
{
    quint32 handle = 0;
    quint8 highSel = 0;
    quint8 lowSel = 0;
    quint8 hostIdx = 0;
    quint8 notify = 0;
};

class CNormal : public CProcess
{
    Q_OBJECT

public:
    CNormal(QObject* receiver, CNm* nm, Node host, QMap<quint8, quint8> nodes);
    ~CNormal() override;

    LonResult sendNv(quint32& handle, quint8 highSel, quint8 lowSel, const quint8* value,
                     bool notify);
    LonResult pollNv(quint32& handle, quint8 highSel, quint8 lowSel, bool notify);
    qint32 getHostIdx(quint8 highSel, quint8 lowSel) const;
    // Sent NV updates whose outcome has not been handled yet.
    int pendingSends() const;

private:
    void run() override;
    void wakeForStop() override;
    void pass();
    void post(QEvent* event);

    QObject* m_receiver;
    CNm* m_nm;
    const Node m_host;
    const QMap<quint8, quint8> m_nodes;
    mutable QMutex m_mutex;
    QList<NvOrderEntry> m_sends;
    QList<NvOrderEntry> m_polls;
};
