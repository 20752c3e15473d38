#pragma once

#include <QDebug>

#include <memory>

namespace Db::RecordAccess {

// The wrappers' getters and setters all follow one rule: on a wrapper without a record they log
// the class's null warning and give a fixed value or change nothing.
inline void warnNull(const char* tag)
{
    qWarning() << tag << "Entity is Null!";
}

template <class T, class R, class F>
R read(const std::shared_ptr<T>& record, const char* tag, R fallback, F&& getter)
{
    if (!record) {
        warnNull(tag);
        return fallback;
    }
    return getter(*record);
}

template <class T, class F>
void write(const std::shared_ptr<T>& record, const char* tag, F&& setter)
{
    if (!record) {
        warnNull(tag);
        return;
    }
    setter(*record);
}

} // namespace Db::RecordAccess
