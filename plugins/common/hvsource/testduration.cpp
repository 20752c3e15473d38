/*
 * Builds a test length from either a time or a shot count, each constructor setting just its own
 * type bit, and prints the parts whose bits are set.
 */
#include "common/hvsource/testduration.h"

#include <QDebug>
#include <QStringList>

// The time bit is set even for a null time, so isValid() is then still true.
TestDuration::TestDuration(const QTime& time)
    : m_type(TestDurationTime)
    , m_time(time)
{}

TestDuration::TestDuration(int shotCount)
    : m_type(TestDurationShotCount)
    , m_shotCount(shotCount)
{}

QDebug operator<<(QDebug debug, const TestDuration& duration)
{
    QStringList parts;
    if (duration.type().testFlag(TestDuration::TestDurationShotCount))
        parts << QStringLiteral("shotcount = %1").arg(duration.shotCount());
    if (duration.type().testFlag(TestDuration::TestDurationTime))
        parts << QStringLiteral("time = %1")
                     .arg(duration.time().toString(QStringLiteral("hh:mm:ss")));
    const QString text = QStringLiteral("TestDuration [%1]").arg(parts.join(QStringLiteral(", ")));
    // nospace() alters the caller's stream, so its setting is saved here and put back after the
    // text.
    const bool spacing = debug.autoInsertSpaces();
    debug.nospace() << text.toUtf8().constData();
    debug.setAutoInsertSpaces(spacing);
    return debug.maybeSpace();
}
