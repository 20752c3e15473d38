#pragma once

#include "core/tal/socket.h"
#include "core/tal/talmessage.h"

#include <memory>

// Reads frames of the framed protocol from the byte stream and sends requests and responses.
class TalSocket : public Socket
{
    Q_OBJECT

public:
    // The longest frame and two characters more.
    static constexpr int BufferSize = TalMessage::MaxFrameLength + 2;
    // How long a read waits for the rest of a partial frame.
    static constexpr int PartialFrameWaitMs = 200;

    explicit TalSocket(QObject* parent = nullptr);
    ~TalSocket() override;

    void sendRequest(uchar cmd, uint messageId, const TalMessage& data, int timeout);
    void sendRequest(uchar cmd, uint messageId, int timeout);
    void sendResponse(TalMessage::FrameType type, TalMessage* request, bool withData);

    static SocketBase::NetError mapFailedResponseToNetError(TalMessage::FrameType type);

signals:
    void requestArrived(TalSocket* pTalSocket, TalMessage* pMsg);
    void responseArrived(TalSocket* pTalSocket, TalMessage* pMsg);

public slots:
    void dataRead() override;

protected:
    virtual void handleRequest(TalMessage* pMsg);
    virtual void handleResponse(TalMessage* pMsg);
    void customEvent(QEvent* event) override;

private:
    void writeFrame(const TalMessage& message);
    void dispatchFrame(const TalMessage& message);

    std::unique_ptr<char[]> m_buffer;
    int m_count = 0;
};
