/*
 * Holds the connection state of one socket and defines the error codes its users report. It is a
 * plain class without QObject, so a socket class can inherit it beside a Qt socket type.
 */
#pragma once

#include <QMetaType>
#include <QString>

// Connection state and error codes shared by every socket of the framed protocol.
class SocketBase
{
public:
    enum ConnectionState : qint32
    {
        StateNotConnected = 0,
        StateAwaitingStartup = 1,
        StateStartupDone = 2
    };

    enum NetError : qint32
    {
        Invalid = 0,
        Unspecified = 1,
        InvalidFrameFormat = 2,
        InvalidStartupSequence = 3,
        OtherFullClientActive = 4,
        ProtocolViolation = 5,
        ApplicationError = 6,
        ConnectionRefused = 7,
        HostNotFound = 8,
        SocketRead = 9,
        SocketOperationTimeout = 10,
        UnexpectedClose = 11,
        ConnectionTimeout = 12,
        HostNotReachable = 13,
        InvalidHandle = 14,
        DatagramTooLarge = 15,
        NetworkError = 16,
        OperationError = 17,
        TemporaryError = 18
    };

    // A full client sends startup command 1, any other type is a monitoring client (command 2).
    enum ClientType : qint32
    {
        FullClient = 0,
        MonitoringClient = 1
    };

    // Declaring the copy constructor suppresses the implicit default constructor, so it has to be
    // requested explicitly.
    SocketBase() = default;
    SocketBase(const SocketBase&) = default;
    SocketBase& operator=(const SocketBase&) = default;
    virtual ~SocketBase();

    ConnectionState getConnectionState() const { return m_connectionState; }
    // Stores the state without checking the transition; keeping the order is up to the caller.
    void setConnectionState(ConnectionState state) { m_connectionState = state; }

    static QString errorCodeToString(NetError error);

private:
    ConnectionState m_connectionState = StateNotConnected;
};

// Lets a QVariant hold the code, as signal spies and queued connections need.
Q_DECLARE_METATYPE(SocketBase::NetError)
