// The main window of a program with a task open for measuring, waiting for a stop signal. It
// prints "ready" once the window shows and ends with the event loop's exit code.

#include "windowtestsupport.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/stopsignalwatcher.h"
#include "devices/taskcontroller.h"
#include "programidentity.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QUICK_BACKEND", "software");
    setUpProgramIdentity();
    QApplication app(argc, argv);
    GlobalConfiguration::instance()->setShowTutorial(false);
    StopSignalWatcher watcher;
    watcher.setEnabled(false);
    MainWindow window;
    QObject::connect(&watcher, &StopSignalWatcher::stopRequested, &window,
                     &MainWindow::closeOnStopRequest);
    if (!CoreContext::instance()->init())
        return 3;
    const ShellTest::RegisteredCable cable = ShellTest::registerCable();
    const QUuid task = ShellTest::addTask(cable.id);
    CoreContext::instance()->taskController()->setCurrentMeasurementTask(task);
    if (!window.isTaskOpenForMeasuring())
        return 4;
    window.show();
    window.changeForm(2);
    QTimer::singleShot(0, [&watcher] {
        watcher.setEnabled(true);
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
