// A program in the middle of a print, for the test of prints that never end: it starts the core
// in its working folder, prints a stored report with an engine that hangs, prints "printing" on
// its output once the engine runs, and waits to be killed.

#include "fixtures/printfixture.h"

#include "reports/reporttemplate.h"

#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QUICK_BACKEND", "software");
    setUpProgramIdentity();
    std::vector<char*> args = testArguments(argc, argv);
    int appArgc = static_cast<int>(args.size()) - 1;
    QApplication app(appArgc, args.data());
    const QString record = qEnvironmentVariable("FAKE_ENGINE_RECORD");
    if (record.isEmpty() || !ReportFixture::startCore())
        return 3;
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QScopedPointer<ReportTemplate> reportTemplate(ReportTemplate::createDefaultTemplate());
    if (!scene.report || !scene.report->setTemplate(*reportTemplate))
        return 4;
    PrintFixture::placeFakeEngine(QStringLiteral("hang.sh"));
    PrintFixture::manager()->printReport(scene.report->entityId());

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&poll, record] {
        if (!QFileInfo::exists(QDir(record).filePath(QStringLiteral("pid"))))
            return;
        poll.stop();
        std::printf("printing\n");
        std::fflush(stdout);
    });
    poll.start(20);
    return app.exec();
}
