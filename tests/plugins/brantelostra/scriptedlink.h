#pragma once

// A scripted source at the protocol handler's link: what the handler writes is recorded, what
// the test delivers is read by the handler as packets of the source, and connecting, closing
// and the link's end happen when the test says.

#include "ostralonlink.h"
#include "ostranv.h"

#include <QDateTime>
#include <QList>

class ScriptedLink : public OstraLonLink
{
    Q_OBJECT

public:
    using OstraLonLink::OstraLonLink;

    // Whether a close is followed by the link's end (false: the link never reports it).
    bool reportsClose = true;

    void open(const QString& host, const LonSocketConfig& config) override;
    void close() override;
    bool write(const LonSocketData& packet) override;
    QList<LonSocketData> readPackets() override;

    void connectNow();
    void dropNow();
    // A packet of the source, stamped now (or at the given time), and readyRead.
    void deliver(quint8 selectorHi, quint8 selectorLo, const QByteArray& data,
                 const QDateTime& stamp = QDateTime());
    void deliverWatch(const QByteArray& data) { deliver(0x12, 0x01, data); }
    void deliverReply(const QByteArray& data) { deliver(0x16, 0x42, data); }
    void deliverMeasured(const QByteArray& data) { deliver(0x16, 0x44, data); }

    // The requests written, oldest first.
    QList<NVD_PDM_TO_VLF> requests() const;
    QList<LonSocketData> written;
    QString host;
    LonSocketConfig config;
    int opens = 0;
    int closes = 0;

private:
    QList<LonSocketData> m_incoming;
};
