#pragma once

#include <QString>

// Network addresses of the VLF source as delivered. A source of the first model family answers
// at the factory address, one of the second at the other; the plugin uses the factory address
// whenever no address is configured.
namespace WavoraAddress {

inline QString factoryAddress()
{
    return QStringLiteral("192.168.77.28");
}

inline QString secondFamilyAddress()
{
    return QStringLiteral("192.168.77.45");
}

constexpr quint16 defaultPort = 52922;

} // namespace WavoraAddress
