#pragma once

#include <QString>

namespace RecordStore::Interfaces {

// What the record store needs to know to reach one database.
class IConfig
{
public:
    virtual ~IConfig() = default;

    virtual QString ConnectionName() const = 0;
    virtual QString DatabaseName() const = 0;
    // 0 none, 1 SQLite 2, 2 SQLite 3, 3 PostgreSQL.
    virtual int Type() const = 0;
    virtual QString HostName() const = 0;
    virtual QString UserName() const = 0;
    virtual QString Password() const = 0;
    virtual quint32 Port() const = 0;
    virtual bool IsValid() const = 0;
    virtual int LoadingStrategy() const = 0;
};

} // namespace RecordStore::Interfaces
