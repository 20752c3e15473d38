#include "buildinfo.h"
#include "core/application.h"
#include "core/crashhandler.h"
#include "core/globalconfiguration.h"

#include <QCoreApplication>
#include <QFile>
#include <QObjectList>

#include <cstring>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
bool asksForHelpOrVersion(int argc, char* argv[])
{
    static const char* const options[] = {"-h", "--help", "-?", "-v", "--version"};
    for (int i = 1; i < argc; ++i) {
        for (const char* option : options) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}
} // namespace

int main(int argc, char* argv[])
{
#ifdef __GLIBC__
    // A thread's own heap grows by a change of its pages' protection, each one waiting for every
    // page fault of the process; the threads that read the database at start grow theirs by a
    // few MB at a time instead of by the 128 KB steps of the default. Pages only count once used.
    mallopt(M_TOP_PAD, 8 * 1024 * 1024);
#endif
    // Without TZ the C library looks at the zone file again for every local-time conversion, and
    // loading the database converts every stored time. Named once, the zone is read once; a zone
    // changed while the program runs is then seen at the next start.
    if (qEnvironmentVariableIsEmpty("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    // The compiled-in resource bundles register themselves when corvanecore is loaded.
    qRegisterMetaType<QObjectList>("QObjectList");
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--virtualkeyboard") == 0) {
            qputenv("QT_IM_MODULE", QByteArrayLiteral("qtvirtualkeyboard"));
            break;
        }
    }

    // Set before the configuration exists, so that its fallback folder is the same on every start.
    QCoreApplication::setOrganizationName(QStringLiteral(CORVANE_ORGANIZATION));
    QCoreApplication::setOrganizationDomain(QStringLiteral(CORVANE_ORGANIZATION_DOMAIN));
    QCoreApplication::setApplicationName(QStringLiteral(CORVANE_APP_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_APP_VERSION));

    // Help and version are printed by the configuration; they need no display, and command-line
    // users expect the program to stop there.
    if (asksForHelpOrVersion(argc, argv)) {
        QCoreApplication app(argc, argv);
        const KelOptionsParser& options = GlobalConfiguration::instance()->optionsParser();
        if (options.isHelpSet() || options.isVersionSet())
            return 0;
    }

    Application app(argc, argv);
    CrashHandler::instance()->init(QCoreApplication::applicationDirPath(),
                                   GlobalConfiguration::instance()->logDir());
    return app.start();
}
