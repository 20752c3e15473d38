#pragma once

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPair>
#include <QReadWriteLock>
#include <QSet>
#include <QString>

// Maps each device parameter of a PD device to the command that sets it, the command that reads
// it, the block index inside the command and the value's position in the block. A device's
// translator fills the entries in its constructor and then builds the reverse index; the index
// is rebuilt when the device reports its protocol version, possibly in another thread, so every
// lookup takes the read lock.
class ZepCommandTranslatorBase : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 NoCommand = 0xFFFF;

    explicit ZepCommandTranslatorBase(QObject* parent = nullptr);

    // The set (or get) command of a known id, which may be NoCommand for a read-only id; for an
    // unknown id ok becomes false and the result is NoCommand.
    quint16 command(int parameterId, bool set, bool* ok = nullptr) const;
    // The block index, the same for both directions; 0 and ok false for an unknown id.
    quint8 commandIndex(int parameterId, bool set = false, bool* ok = nullptr) const;
    int subIndex(int parameterId) const;
    // Every id stored under the command and index, in no particular order.
    QList<int> parameters(quint16 command, quint8 index) const;
    bool isSetCommand(quint16 command) const;
    QSet<quint16> knownCommands() const;
    QList<int> parameterIds() const;

    // The device's name of the id for log lines; keeps no state.
    virtual QString parameterName(int parameterId) const = 0;

public slots:
    void applyProtocolVersionSpecifics(quint32 protocolVersion);
    void rebuildCommandIndex();

protected:
    // Stores or replaces the id's entry; the reverse index follows on the next rebuild.
    void addEntry(int parameterId, quint16 setCommand, quint16 getCommand, quint8 index,
                  int subIndex);

private:
    struct Entry
    {
        quint16 setCommand;
        quint16 getCommand;
        quint8 index;
    };
    using CommandKey = QPair<quint16, quint8>;

    // Copies the id's entry; an unknown id is logged and gives false.
    bool findEntry(int parameterId, bool set, bool* ok, Entry* entry) const;

    mutable QReadWriteLock m_lock;
    QHash<int, Entry> m_entries;
    QHash<int, int> m_subIndexes;
    QSet<quint16> m_setCommands;
    QMultiHash<CommandKey, int> m_commandIndex;
    QSet<quint16> m_allCommands;
};
