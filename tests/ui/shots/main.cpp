// The picture program: shows the program offscreen in the registered scenes and writes one PNG
// per scene, named after it, after checking its pixels.
//
//   shots [--out <folder>] [--list] [scene ...]      (every scene when none is named)
//
// CTest runs every scene in parts, each a process of its own: with CORVANE_TEST_SHARDS set and
// no scene named, the program takes every CORVANE_TEST_SHARDS-th scene from CORVANE_TEST_SHARD on.
//
// The exit code is 0 when every scene was made and passed its checks.

#include "scenes.h"

#include "crashdump.h"
#include "guitestenvironment.h"
#include "layoutcheck.h"
#include "programidentity.h"
#include "testshard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QWidget>
#include <QWindow>

#include <qwt_plot.h>

namespace {

// A window's class and name, as a failed scene reports which windows took the activation.
QString windowName(QWindow* window)
{
    if (!window)
        return QStringLiteral("(none)");
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) {
            return QString::fromLatin1(widget->metaObject()->className()) +
                   (widget->objectName().isEmpty() ? QString()
                                                   : QLatin1Char(' ') + widget->objectName());
        }
    }
    return QString::fromLatin1(window->metaObject()->className()) + QLatin1Char(' ') +
           window->objectName();
}

} // namespace

int main(int argc, char* argv[])
{
    QString outFolder = QStringLiteral(".");
    QStringList names;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--out") && i + 1 < argc)
            outFolder = QString::fromLocal8Bit(argv[++i]);
        else if (argument == QLatin1String("--list"))
            list = true;
        else
            names.append(argument);
    }
    QTextStream out(stdout);
    if (list) {
        for (const Scene& scene : SceneRegistry::all())
            out << scene.name << "\t" << scene.description << "\n";
        return 0;
    }
    for (const QString& name : qAsConst(names)) {
        if (!SceneRegistry::find(name)) {
            out << "unknown scene: " << name << "\n";
            return 2;
        }
    }
    if (names.isEmpty()) {
        int index = 0;
        for (const Scene& scene : SceneRegistry::all()) {
            if (TestShard::isMine(index++))
                names.append(scene.name);
        }
    }
    // The cable plan and the keyboard are Qt Quick; offscreen they need the software renderer.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");

    setUpProgramIdentity();
    // The program's own options only: the scene names are not for its parser.
    GuiTest::Environment environment(1, argv);
    QApplication app(environment.argc(), environment.argv());
    // A crash leaves its backtrace in the working folder, named here, and the log says which
    // scene was being made: a rare crash under load is traced from the one run that had it.
    if (CrashDump::install(QFile::encodeName(QDir::currentPath()).constData(),
                           "scene program crash dump"))
        out << "crash dump, if any: " << CrashDump::dumpFilePath() << "\n";
    QStringList plugins{GuiTest::fakePluginFile(QStringLiteral("fakepd")),
                        GuiTest::fakePluginFile(QStringLiteral("fakehv"))};
    const QString corvane1 = GuiTest::programPluginFile(QStringLiteral("corvane1"));
    if (!corvane1.isEmpty())
        plugins.append(corvane1);
    const QString corvane2 = GuiTest::programPluginFile(QStringLiteral("corvane2"));
    if (!corvane2.isEmpty())
        plugins.append(corvane2);
    const QString hvmock = GuiTest::programPluginFile(QStringLiteral("hvmock"));
    if (!hvmock.isEmpty())
        plugins.append(hvmock);
    const QString wavora = GuiTest::programPluginFile(QStringLiteral("wavora"));
    if (!wavora.isEmpty())
        plugins.append(wavora);
    const QString verrunjson = GuiTest::programPluginFile(QStringLiteral("verrunjson"));
    if (!verrunjson.isEmpty())
        plugins.append(verrunjson);
    const QString dampex = GuiTest::programPluginFile(QStringLiteral("branteldampex"));
    if (!dampex.isEmpty())
        plugins.append(dampex);
    const QString ostra = GuiTest::programPluginFile(QStringLiteral("brantelostra"));
    if (!ostra.isEmpty())
        plugins.append(ostra);
    QStringList exchangePlugins;
    for (const char* name : {"keldataexchange", "ondiximporter"}) {
        const QString plugin = GuiTest::exchangePluginFile(QLatin1String(name));
        if (!plugin.isEmpty())
            exchangePlugins.append(plugin);
    }
    if (!environment.start(plugins, exchangePlugins)) {
        out << "the core did not start\n";
        return 1;
    }
    QDir().mkpath(outFolder);

    // Which windows became active during a scene: a scene that finds its window inactive
    // names the window that took the activation.
    QStringList activations;
    QObject::connect(&app, &QGuiApplication::focusWindowChanged,
                     [&activations](QWindow* window) { activations.append(windowName(window)); });

    int failed = 0;
    {
        SceneContext context;
        QString error;
        if (!context.prepareFixtures(&error)) {
            out << "fixtures: " << error << "\n";
            return 1;
        }
        for (const QString& name : qAsConst(names)) {
            const Scene* scene = SceneRegistry::find(name);
            out << name << ": making\n";
            out.flush();
            context.releaseKept();
            activations.clear();
            QString fault;
            if (!scene->prepare(context, &fault)) {
                out << name << ": FAILED to prepare: " << fault << "\n";
                out << "    activated: " << activations.join(QStringLiteral(", ")) << "\n";
                out.flush();
                ++failed;
                continue;
            }
            // Layouts and scroll bars settle through posted and queued events (a scroll area
            // hides a bar no longer needed only in a queued call): let them run before the
            // picture, or it shows a state no user ever sees. Objects left for deletion (a
            // closed screen's sidebar buttons) go as the program's event loop would let them
            // go; this program never returns to a loop that does.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (int pass = 0; pass < 5; ++pass)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // A plot canvas paints from the image of its last replot, which the event loop may
            // not have made yet: every picture shows the plots as they stand now.
            if (context.shown()) {
                for (QwtPlot* plot : context.shown()->findChildren<QwtPlot*>())
                    plot->replot();
            }
            const QImage picture =
                scene->grab ? scene->grab(context)
                            : (context.shown() ? context.shown()->grab().toImage() : QImage());
            const QString file = QDir(outFolder).filePath(name + QStringLiteral(".png"));
            if (!picture.save(file)) {
                out << name << ": FAILED to write " << file << "\n";
                ++failed;
                continue;
            }
            fault = commonPictureCheck(picture);
            if (fault.isEmpty() && scene->check)
                fault = scene->check(picture, context);
            // Every scene is read as a user reads it: whole texts, no tiny fonts, nothing
            // painted over, nothing to scroll sideways.
            if (fault.isEmpty()) {
                // A picture taken inside a dialog's own loop leaves repaints behind it.
                for (int pass = 0; pass < 5; ++pass)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                const QStringList layout = GuiTest::layoutFaults({context.shown()});
                if (!layout.isEmpty())
                    fault = QStringLiteral("layout:\n    ") + layout.join(QStringLiteral("\n    "));
            }
            out << name << ": " << (fault.isEmpty() ? QStringLiteral("ok") : "FAILED: " + fault)
                << " (" << QDir::toNativeSeparators(file) << ")\n";
            if (!fault.isEmpty())
                out << "    activated: " << activations.join(QStringLiteral(", ")) << "\n";
            out.flush();
            if (!fault.isEmpty())
                ++failed;
        }
    }
    if (!environment.stop())
        ++failed;
    return failed == 0 ? 0 : 1;
}
