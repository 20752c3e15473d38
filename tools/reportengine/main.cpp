// The report engine: renders a report layout and its data file into a PDF.
//   NCReport --report-file <layout> --output pdf --output-file <pdf> [--language <code>]
// Runs in the output folder; the layout names the data file by a path relative to it.

#include "reportengine.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

using namespace reportengine;

namespace {

// Qt's own notices (fonts, runtime folders) would mix with the one line a failure prints; they
// are shown only when REPORTENGINE_VERBOSE is set.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg || qEnvironmentVariableIsSet("REPORTENGINE_VERBOSE"))
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

int fail(int code, const QString& file, const QString& reason)
{
    std::fprintf(stderr, "NCReport: %s: %s\n", qPrintable(file), qPrintable(reason));
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietMessages);
    // Draws without a screen unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    QString layoutPath;
    QString format;
    QString outputPath;
    const QStringList arguments = application.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        const bool known =
            option == QLatin1String("--report-file") || option == QLatin1String("--output") ||
            option == QLatin1String("--output-file") || option == QLatin1String("--language");
        if (!known)
            return fail(BadCommandLine, option, QStringLiteral("unknown option"));
        if (i + 1 >= arguments.size())
            return fail(BadCommandLine, option, QStringLiteral("missing value"));
        const QString value = arguments.at(++i);
        if (option == QLatin1String("--report-file"))
            layoutPath = value;
        else if (option == QLatin1String("--output"))
            format = value;
        else if (option == QLatin1String("--output-file"))
            outputPath = value;
        // The language is accepted: the texts arrive translated in the data file.
    }
    if (layoutPath.isEmpty())
        return fail(BadCommandLine, QStringLiteral("--report-file"),
                    QStringLiteral("missing option"));
    if (outputPath.isEmpty())
        return fail(BadCommandLine, QStringLiteral("--output-file"),
                    QStringLiteral("missing option"));
    if (format != QLatin1String("pdf"))
        return fail(BadCommandLine, format.isEmpty() ? QStringLiteral("--output") : format,
                    QStringLiteral("output format not supported (only pdf)"));

    Node layout;
    QString error;
    if (!readXml(layoutPath, &layout, &error) || !validateLayout(layout, &error))
        return fail(BadLayout, layoutPath, error);

    QString dataPath;
    for (const Node& group : layout.children) {
        if (group.name != QLatin1String("datasources"))
            continue;
        for (const Node& source : group.children) {
            if (source.attribute(QStringLiteral("type")) == QLatin1String("xml"))
                dataPath = source.attribute(QStringLiteral("file"));
        }
    }
    ReportData data;
    if (dataPath.isEmpty())
        return fail(BadLayout, layoutPath, QStringLiteral("no data file declared"));
    if (!data.load(QDir::current().absoluteFilePath(dataPath), &error))
        return fail(BadData, dataPath, error);

    const int code = render(layout, data, QFileInfo(outputPath).absoluteFilePath(), &error, true);
    if (code != Success)
        return fail(code, outputPath, error);
    return Success;
}
