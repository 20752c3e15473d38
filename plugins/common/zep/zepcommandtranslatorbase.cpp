#include "common/zep/zepcommandtranslatorbase.h"

#include <qxtlogger.h>

ZepCommandTranslatorBase::ZepCommandTranslatorBase(QObject* parent)
    : QObject(parent)
{}

void ZepCommandTranslatorBase::addEntry(int parameterId, quint16 setCommand, quint16 getCommand,
                                        quint8 index, int subIndex)
{
    QWriteLocker locker(&m_lock);
    m_entries.insert(parameterId, Entry{setCommand, getCommand, index});
    m_subIndexes.insert(parameterId, subIndex);
    if (setCommand != NoCommand)
        m_setCommands.insert(setCommand);
}

bool ZepCommandTranslatorBase::findEntry(int parameterId, bool set, bool* ok, Entry* entry) const
{
    bool found = false;
    {
        QReadLocker locker(&m_lock);
        const auto it = m_entries.constFind(parameterId);
        found = it != m_entries.constEnd();
        if (found)
            *entry = it.value();
    }
    if (ok)
        *ok = found;
    if (!found)
        qxtLog->debug("[KEL.CT]", "no command for parameter", parameterName(parameterId),
                      "setCommand", set);
    return found;
}

quint16 ZepCommandTranslatorBase::command(int parameterId, bool set, bool* ok) const
{
    Entry entry{};
    if (!findEntry(parameterId, set, ok, &entry))
        return NoCommand;
    return set ? entry.setCommand : entry.getCommand;
}

quint8 ZepCommandTranslatorBase::commandIndex(int parameterId, bool set, bool* ok) const
{
    Entry entry{};
    if (!findEntry(parameterId, set, ok, &entry))
        return 0;
    return entry.index;
}

int ZepCommandTranslatorBase::subIndex(int parameterId) const
{
    QReadLocker locker(&m_lock);
    return m_subIndexes.value(parameterId, 0);
}

QList<int> ZepCommandTranslatorBase::parameters(quint16 command, quint8 index) const
{
    QReadLocker locker(&m_lock);
    return m_commandIndex.values(CommandKey(command, index));
}

bool ZepCommandTranslatorBase::isSetCommand(quint16 command) const
{
    QReadLocker locker(&m_lock);
    return m_setCommands.contains(command);
}

QSet<quint16> ZepCommandTranslatorBase::knownCommands() const
{
    QReadLocker locker(&m_lock);
    return m_allCommands;
}

QList<int> ZepCommandTranslatorBase::parameterIds() const
{
    QReadLocker locker(&m_lock);
    return m_entries.keys();
}

void ZepCommandTranslatorBase::applyProtocolVersionSpecifics(quint32 protocolVersion)
{
    if (protocolVersion < 2) {
        qxtLog->debug("[KEL]", "invalid protocol version", protocolVersion,
                      QString::fromLatin1(metaObject()->className()) +
                          QStringLiteral("::applyProtocolVersionSpecifics"));
    }
    // No entry depends on the version yet; the index is rebuilt so a version-specific table can
    // take over here.
    rebuildCommandIndex();
}

void ZepCommandTranslatorBase::rebuildCommandIndex()
{
    QWriteLocker locker(&m_lock);
    m_commandIndex.clear();
    m_allCommands.clear();
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        for (quint16 command : {it->setCommand, it->getCommand}) {
            if (command == NoCommand)
                continue;
            m_commandIndex.insert(CommandKey(command, it->index), it.key());
            m_allCommands.insert(command);
        }
    }
}
