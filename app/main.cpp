#include "buildinfo.h"
#include "core/globalconfiguration.h"

#include <QCoreApplication>

#include <cstdio>

// Entry until the full start-up sequence is in place: reads the command line and the
// configuration file, tells where the file is and ends.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Set before the configuration exists, so that its fallback folder is the same on every start.
    QCoreApplication::setOrganizationName(QStringLiteral(CORVANE_ORGANIZATION));
    QCoreApplication::setOrganizationDomain(QStringLiteral(CORVANE_ORGANIZATION_DOMAIN));
    QCoreApplication::setApplicationName(QStringLiteral(CORVANE_APP_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(CORVANE_APP_VERSION));

    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const KelOptionsParser& options = configuration->optionsParser();
    // Help and version have been printed by the configuration; command-line users expect the
    // program to stop there.
    if (options.isHelpSet() || options.isVersionSet())
        return 0;

    std::printf("%s %s\n", CORVANE_APP_NAME, CORVANE_APP_VERSION);
    std::printf("Configuration file: %s\n", qPrintable(configuration->fileName()));
    return 0;
}
