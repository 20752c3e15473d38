#include "../coretestsupport.h"

#include "core/application.h"
#include "core/splashscreen.h"

#include <QApplication>

// Runs next to no device plugin folder, so the core cannot initialise.
class TestStartupFailure : public QObject
{
    Q_OBJECT
private slots:
    void failedCoreEndsWithSevenAndSaysWhy();
};

void TestStartupFailure::failedCoreEndsWithSevenAndSaysWhy()
{
    auto* app = static_cast<Application*>(qApp);
    QCOMPARE(app->start(), 7);

    // The window is never shown, so the splash screen still tells the operator what happened.
    SplashScreen* splash = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<SplashScreen*>(widget))
            splash = candidate;
        QVERIFY(widget->objectName() != QLatin1String("MainWindow"));
    }
    QVERIFY(splash);
    QCOMPARE(splash->message(), QStringLiteral("Can't initialize core!"));
}

CORVANE_TEST_MAIN_WITH(Application, TestStartupFailure)
#include "tst_startupfailure.moc"
