// Started by tst_logging for what cannot run inside the test process.
//   helper_logging fatal <folder>   sets up file logging in folder, logs one entry, then qFatal
#include "core/logsetup.h"

#include <QCoreApplication>

#include <qxtlogger.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("fatal")) {
        LogSetup::setupFileLogging(args.at(2), {QStringLiteral("qrc:/Qml/Phase.qml")}, false,
                                   QxtLogger::AllLevels);
        qxtLog->info("[Helper]:", "before the end");
        qFatal("the end \xc3\xbc");
    }
    std::fprintf(stderr, "usage: helper_logging fatal <folder>\n");
    return 2;
}
