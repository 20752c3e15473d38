#pragma once

// Shared by the tests of the exchange wizards: the program's core on a fresh database in the
// test's data folder with the data-exchange plugins built next to the program, stored cables
// and tasks made through the program's own model, task folders of chosen sizes, and the
// wizards' buttons.

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "programidentity.h"
#include "uitestsupport.h"

#include "cables/cable.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "devices/task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWizard>
#include <QtTest>

namespace ExchangeTest {

inline QString dataPath()
{
    return GlobalConfiguration::instance()->dataPath();
}

// A stored, complete task of the cable (tester, measured at station A, a creation time), made
// through the task manager; null when it could not be stored.
inline Task* storedTask(Cable* cable, const QString& tester,
                        const QDateTime& createdAt = QDateTime(QDate(2026, 3, 14), QTime(9, 30)))
{
    // A cable without a type is no complete cable, and its tasks are not offered.
    if (cable->cableType() == 0)
        cable->setCableType(3);
    GuiTest::TaskSpec spec;
    spec.cableId = cable->id();
    spec.current = false;
    Task* task = GuiTest::buildTask(spec);
    if (!task)
        return nullptr;
    task->setTester(tester);
    if (cable->stationA())
        task->setStationId(cable->stationA()->id());
    task->setCreatedAt(createdAt);
    if (!task->save())
        return nullptr;
    return task;
}

// The task's folder in the data folder, made when missing.
inline QString taskFolder(const Task* task)
{
    const QString path = QDir(dataPath()).absoluteFilePath(task->taskEntity().taskPath());
    QDir().mkpath(path);
    return path;
}

// A file of that many bytes; large ones are sparse, so they take no room on the disk.
inline bool sizedFile(const QString& path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(bytes);
}

inline QAbstractButton* wizardButton(QWizard* wizard, QWizard::WizardButton which)
{
    QAbstractButton* button = wizard->button(which);
    return button && button->isVisible() ? button : nullptr;
}

// Clicks the button once it can be clicked; false when it did not become enabled in time.
inline bool clickWhenEnabled(QAbstractButton* button, int timeoutMs = 10000)
{
    if (!button || !QTest::qWaitFor([button] { return button->isEnabled(); }, timeoutMs))
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

} // namespace ExchangeTest

// The core with the fake devices and the data-exchange plugins built next to the program (the
// oscillating-wave importer when it is built), or with the plugins a test names: absolute files
// from GuiTest::exchangePluginFile and GuiTest::fakePluginFile.
#define EXCHANGE_GUI_TEST_MAIN_WITH(TestObject, exchangePlugins)                                   \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        setUpProgramIdentity();                                                                    \
        GuiTest::Environment environment(argc, argv);                                              \
        QApplication app(environment.argc(), environment.argv());                                  \
        QStringList exchange;                                                                      \
        for (const QString& file : QStringList(exchangePlugins)) {                                 \
            if (!file.isEmpty())                                                                   \
                exchange << file;                                                                  \
        }                                                                                          \
        if (!environment.start({GuiTest::fakePluginFile(QStringLiteral("fakepd")),                 \
                                GuiTest::fakePluginFile(QStringLiteral("fakehv"))},                \
                               exchange))                                                          \
            return 1;                                                                              \
        int result = 0;                                                                            \
        {                                                                                          \
            TestObject test;                                                                       \
            result = QTest::qExec(&test, argc, argv);                                              \
        }                                                                                          \
        return environment.stop() ? result : 1;                                                    \
    }

#define EXCHANGE_GUI_TEST_MAIN(TestObject)                                                         \
    EXCHANGE_GUI_TEST_MAIN_WITH(                                                                   \
        TestObject,                                                                                \
        (QStringList{GuiTest::exchangePluginFile(QStringLiteral("keldataexchange")),               \
                     GuiTest::exchangePluginFile(QStringLiteral("ondiximporter"))}))
