#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Reads the program's command line. Two parsers see the same arguments: the main one holds the
// documented options (the only ones in the help text), the second one the undocumented switches.
// Each ignores what the other knows, so unknown options never stop the program.
class KelOptionsParser
{
public:
    KelOptionsParser();
    virtual ~KelOptionsParser();

    KelOptionsParser(const KelOptionsParser&) = delete;
    KelOptionsParser& operator=(const KelOptionsParser&) = delete;

    // Returns -1 when help or version was asked for, else 0.
    int parse(const QStringList& arguments);

    bool isHelpSet() const;
    QString helpText() const;
    bool isVersionSet() const;

    QString dataDir() const;
    QString logDir() const;
    QString connectionString() const;

    bool isVerrunMode() const;
    bool isForceSqlMigration() const;
    bool isRemote() const;
    bool isHidden() const;
    bool isLogToConsole() const;
    bool isReportDebug() const;
    bool isOverwriteReportTemplate() const;
    bool isShowParameterView() const;
    bool isStylesEnabled() const;
    bool isVirtualKeyboard() const;

    static bool isWindows();

private:
    QString defaultFolder(const char* option, const QString& verrunSuffix,
                          const QString& verrunUnixFolder) const;

    struct Parsers;
    std::unique_ptr<Parsers> d;
};
