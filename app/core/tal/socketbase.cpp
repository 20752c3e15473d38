/*
 * Supplies the fixed English texts for the protocol's error codes. The texts are not translated,
 * and a value outside the enumeration still yields a readable result instead of an empty string.
 */
#include "core/tal/socketbase.h"

// Defined here rather than in the header, which gives the class's virtual table a single home.
SocketBase::~SocketBase() = default;

QString SocketBase::errorCodeToString(NetError error)
{
    // There is no default label, so a compiler with switch warnings enabled can point out a newly
    // added code that has no text.
    switch (error) {
    case Invalid:
        return QStringLiteral("Invalid");
    case Unspecified:
        return QStringLiteral("Unspecified");
    case InvalidFrameFormat:
        return QStringLiteral("Invalid Frame Format");
    case InvalidStartupSequence:
        return QStringLiteral("Invalid Startup Sequence");
    case OtherFullClientActive:
        return QStringLiteral("Other Full Client Active");
    case ProtocolViolation:
        return QStringLiteral("Protocol Violation");
    case ApplicationError:
        return QStringLiteral("Application Error");
    case ConnectionRefused:
        return QStringLiteral("Connection Refused");
    case HostNotFound:
        return QStringLiteral("Host Not Found");
    case SocketRead:
        return QStringLiteral("Socket Read");
    case SocketOperationTimeout:
        return QStringLiteral("Socket operation timeout");
    case UnexpectedClose:
        return QStringLiteral("Unexpected Close");
    case ConnectionTimeout:
        return QStringLiteral("Connection Timeout");
    case HostNotReachable:
        return QStringLiteral("Host not reachable");
    case InvalidHandle:
        return QStringLiteral("Invalid Handle");
    case DatagramTooLarge:
        return QStringLiteral("Datagram was larger than the operating system's limit");
    case NetworkError:
        return QStringLiteral("Error occured with the network");
    case OperationError:
        return QStringLiteral(
            "Operation was attempted while the socket was in a state that did not permit it");
    case TemporaryError:
        return QStringLiteral("Temporary error occurred");
    }
    // Reached only by values without a case, such as a number cast to NetError. The code is
    // printed in hexadecimal without padding: 255 gives "Unknown error 0xff", and the unsigned
    // cast turns -1 into 0xffffffff.
    return QStringLiteral("Unknown error 0x%1").arg(static_cast<quint32>(error), 0, 16);
}
