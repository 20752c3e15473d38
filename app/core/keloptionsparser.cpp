/*
 * Turns the command line into switches, folder paths and a connection text. The options are split
 * between two parsers that both read the full argument list, and each query asks the parser its
 * option was registered with. The constructor registers the options, and parse() has to run before
 * the queries mean anything. The verrun switch reaches beyond its own query: it also turns on
 * remote mode and the forced SQL migration, and supplies folders where none were given.
 */
#include "core/keloptionsparser.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

// Registered as an ordinary option, so the parser only records it; showing the text is left to the
// caller through helpText().
const QCommandLineOption helpOption(QStringList{QStringLiteral("help"), QStringLiteral("h"),
                                                QStringLiteral("?")},
                                    QStringLiteral("Show this help text"));
const QCommandLineOption
    forceSqlMigrationOption(QStringLiteral("force-sql-migration"),
                            QStringLiteral("Discards database schema and migrates current scheme"));
const QCommandLineOption overwriteReportTemplateOption(
    QStringLiteral("overwrite-report-template"),
    QStringLiteral("Overwrite report template in data directory with default template"));
const QCommandLineOption virtualKeyboardOption(QStringLiteral("virtualkeyboard"),
                                               QStringLiteral("Enabele Virtual Keyboard"));
// The third text names a value, which makes the option expect one: --data-dir /srv/kel yields
// /srv/kel. Options without it are plain switches.
const QCommandLineOption
    dataDirOption(QStringLiteral("data-dir"),
                  QStringLiteral("Change data and config directory to <datadir>"),
                  QStringLiteral("datadir"));
const QCommandLineOption logDirOption(QStringLiteral("log-dir"),
                                      QStringLiteral("Change log directory to <logdir>"),
                                      QStringLiteral("logdir"));
const QCommandLineOption
    dbOption(QStringLiteral("db"),
             QStringLiteral("Set <ConnectionString> or <JsonConnectionObject>"),
             QStringLiteral("connectionstring"));
const QCommandLineOption hiddenOption(QStringLiteral("hidden"), QStringLiteral("Start hidden"));

const QCommandLineOption
    showParameterViewOption(QStringLiteral("show-parameter-view"),
                            QStringLiteral("Display dialog with measurement parameters"));
const QCommandLineOption logToConsoleOption(QStringLiteral("log-to-console"),
                                            QStringLiteral("Show Debug Console"));
const QCommandLineOption remoteOption(QStringLiteral("remote"),
                                      QStringLiteral("Enabele Verrun remote control mode"));
const QCommandLineOption verrunOption(
    QStringLiteral("verrun"),
    QStringLiteral("Start application in verrun mode and set data-dir, log-dir and remote option"));
const QCommandLineOption ncReportDebugOption(QStringLiteral("ncreportdebug"),
                                             QStringLiteral("preserve the files for NcReport"));
const QCommandLineOption stylesOption(QStringLiteral("styles"),
                                      QStringLiteral("Enable Stylesheets"));

} // namespace

// Holds the parsers behind the d pointer, so that the Qt parser classes are needed only in this
// source file.
struct KelOptionsParser::Parsers
{
    // Its options are the ones that appear in helpText().
    QCommandLineParser mainParser;
    // Its options work like the others but stay out of the help text.
    QCommandLineParser secondParser;
    // QCommandLineOption has no default constructor, so a name is needed here; the constructor
    // replaces the object with the one that Qt registers.
    QCommandLineOption versionOption{QStringLiteral("version")};
};

// An option has to be added to the same parser that its query method asks. Moved to the other one
// alone, it would be reported as not set.
KelOptionsParser::KelOptionsParser()
    : d(std::make_unique<Parsers>())
{
    d->mainParser.addOption(helpOption);
    d->mainParser.addOption(forceSqlMigrationOption);
    d->mainParser.addOption(overwriteReportTemplateOption);
    d->mainParser.addOption(virtualKeyboardOption);
    d->mainParser.addOption(dataDirOption);
    d->mainParser.addOption(logDirOption);
    d->mainParser.addOption(dbOption);
    d->mainParser.addOption(hiddenOption);
    // Qt picks the names, -v and --version, and returns the option, which isVersionSet() needs for
    // its lookup.
    d->versionOption = d->mainParser.addVersionOption();

    d->secondParser.addOption(showParameterViewOption);
    d->secondParser.addOption(logToConsoleOption);
    d->secondParser.addOption(remoteOption);
    d->secondParser.addOption(verrunOption);
    d->secondParser.addOption(ncReportDebugOption);
    d->secondParser.addOption(stylesOption);
}

// Defined here because std::unique_ptr can delete Parsers only where the type is complete.
KelOptionsParser::~KelOptionsParser() = default;

// Returns -1 when help or version was asked for and 0 otherwise; unknown options do not change the
// result. Qt skips the first argument as the program name, so the list must begin with it. A
// further call replaces the earlier results.
int KelOptionsParser::parse(const QStringList& arguments)
{
    // Both parsers report the other's options as unknown; what they recognised still counts.
    d->mainParser.parse(arguments);
    d->secondParser.parse(arguments);
    return (isHelpSet() || isVersionSet()) ? -1 : 0;
}

bool KelOptionsParser::isHelpSet() const
{
    return d->mainParser.isSet(helpOption);
}

QString KelOptionsParser::helpText() const
{
    return d->mainParser.helpText();
}

bool KelOptionsParser::isVersionSet() const
{
    return d->mainParser.isSet(d->versionOption);
}

// An explicit option wins, then the verrun folder, then an empty text, which tells the caller that
// no folder was set. With --verrun and --log-dir /tmp/a, the log folder is /tmp/a while the data
// folder is still the verrun one.
QString KelOptionsParser::defaultFolder(const char* option, const QString& verrunSuffix,
                                        const QString& verrunUnixFolder) const
{
    const QString name = QString::fromLatin1(option);
    // Looks the option up by its text in the main parser, so the name passed in must match the
    // registered one exactly.
    if (d->mainParser.isSet(name))
        return d->mainParser.value(name);
    if (isVerrunMode()) {
        // On Windows the suffix, which brings its own leading slash, is appended to the shared
        // data location; elsewhere the fixed path is used as it is.
        if (isWindows())
            return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                   verrunSuffix;
        return verrunUnixFolder;
    }
    return QString();
}

QString KelOptionsParser::dataDir() const
{
    return defaultFolder("data-dir", QStringLiteral("/Brantel/kel/data"),
                         QStringLiteral("/var/lib/brantel/kel/data"));
}

QString KelOptionsParser::logDir() const
{
    return defaultFolder("log-dir", QStringLiteral("/Brantel/kel/log"),
                         QStringLiteral("/var/lib/brantel/kel/log"));
}

// Empty when the option is absent. The text is passed on unread, so telling a connection string
// from a JSON object is up to the caller.
QString KelOptionsParser::connectionString() const
{
    return d->mainParser.value(dbOption);
}

bool KelOptionsParser::isVerrunMode() const
{
    return d->secondParser.isSet(verrunOption);
}

// Verrun mode forces the migration even without its own option.
bool KelOptionsParser::isForceSqlMigration() const
{
    return d->mainParser.isSet(forceSqlMigrationOption) || isVerrunMode();
}

bool KelOptionsParser::isRemote() const
{
    return d->secondParser.isSet(remoteOption) || isVerrunMode();
}

// Asks for its own option only; verrun mode does not imply it.
bool KelOptionsParser::isHidden() const
{
    return d->mainParser.isSet(hiddenOption);
}

bool KelOptionsParser::isLogToConsole() const
{
    return d->secondParser.isSet(logToConsoleOption);
}

bool KelOptionsParser::isReportDebug() const
{
    return d->secondParser.isSet(ncReportDebugOption);
}

bool KelOptionsParser::isOverwriteReportTemplate() const
{
    return d->mainParser.isSet(overwriteReportTemplateOption);
}

bool KelOptionsParser::isShowParameterView() const
{
    return d->secondParser.isSet(showParameterViewOption);
}

bool KelOptionsParser::isStylesEnabled() const
{
    return d->secondParser.isSet(stylesOption);
}

bool KelOptionsParser::isVirtualKeyboard() const
{
    return d->mainParser.isSet(virtualKeyboardOption);
}

// Tested at run time and not by the preprocessor, so both branches in defaultFolder() are compiled
// on every platform.
bool KelOptionsParser::isWindows()
{
    return QSysInfo::productType().contains(QLatin1String("windows"));
}
