#pragma once

#include <QString>
#include <QUuid>

// Link from a numbered input of the device whose settings hold the route to a numbered input of
// another device. The numbers 1000 and -1 mean "not set".
class PhaseRoute
{
public:
    PhaseRoute(int sourceIndex, const QUuid& targetDeviceUuid, int targetIndex);
    // Reads the form written by toString(); an unusable text gives an invalid route.
    explicit PhaseRoute(const QString& text);

    int sourceIndex() const { return m_sourceIndex; }
    QUuid targetDeviceUuid() const { return m_targetDeviceUuid; }
    int targetIndex() const { return m_targetIndex; }

    bool isValid() const;
    // "source:UUID:target" with the uuid in upper case without braces.
    QString toString() const;

    bool operator==(const PhaseRoute& other) const
    {
        return m_sourceIndex == other.m_sourceIndex &&
               m_targetDeviceUuid == other.m_targetDeviceUuid &&
               m_targetIndex == other.m_targetIndex;
    }
    bool operator!=(const PhaseRoute& other) const { return !(*this == other); }

private:
    qint32 m_sourceIndex = -1;
    QUuid m_targetDeviceUuid;
    qint32 m_targetIndex = -1;
};
