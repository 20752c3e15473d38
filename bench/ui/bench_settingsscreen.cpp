// Opening the settings screen on a full installation: 60 equipment types on the threshold page
// and 20 configured devices, timed from the constructor to the first paint. The system's printer
// query, part of the opening, is timed on its own as well.

#include "benchmain.h"

#include "cables/cablemanager.h"
#include "cables/segmentdescription.h"
#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/uuidtext.h"
#include "db/segmenttypeentity.h"
#include "devices/devicemanager.h"
#include "ui/settings/evaluationthresholdsettings.h"
#include "ui/settings/settingswidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

#include <vector>

namespace {

// Both numbers are lower limits: BM_OpenSettingsScreen refuses to measure with fewer, but accepts
// more.
constexpr int EquipmentTypes = 60;
constexpr int Devices = 20;
const char* const FakePdUuid = "6F0C2A3E-0D1B-4C55-9A53-1F7A4B2C0001";
const char* const FakeHvUuid = "6F0C2A3E-0D1B-4C55-9A53-1F7A4B2C0002";

// Notes that a paint event reached the watched widget. The filter sees the event before the widget
// does and passes it on, so the flag is set just before the painting; the waiting loop reads it
// only after processEvents returns, when that paint is done.
class FirstPaint : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

void settle()
{
    // Delivering the worker's results can give it new work, so waiting and delivering alternate
    // for three rounds.
    for (int i = 0; i < 3; ++i) {
        CoreContext::instance()->backgroundWorker()->waitForIdle(60000);
        QCoreApplication::processEvents();
    }
}

// Counts through a temporary threshold page, so the number is what that page lists. It needs the
// initialised context.
int equipmentTypes()
{
    EvaluationThresholdSettings page;
    return page.entries().size();
}

void BM_OpenSettingsScreen(benchmark::State& state)
{
    const int types = equipmentTypes();
    const int devices = CoreContext::instance()->deviceManager()->managedDeviceUuids().size();
    if (types < EquipmentTypes || devices < Devices) {
        state.SkipWithError("the installation lacks equipment types or devices (are the test's "
                            "fake device plugins built?)");
        return;
    }
    for (auto _ : state) {
        // Stands in for the main window's side bar: it owns the three layouts the screen is given
        // and is itself never shown.
        QWidget sidebar;
        auto* layout = new QVBoxLayout(&sidebar);
        auto* top = new QVBoxLayout;
        auto* scroll = new QVBoxLayout;
        auto* bottom = new QVBoxLayout;
        layout->addLayout(top);
        layout->addLayout(scroll);
        layout->addLayout(bottom);
        FirstPaint paint;
        QElapsedTimer clock;
        clock.start();
        auto* screen = new SettingsWidget(top, scroll, bottom);
        screen->installEventFilter(&paint);
        screen->resize(1020, 700);
        screen->show();
        // After 60 s without a paint the loop gives up, and the pass is recorded with about that
        // time.
        while (!paint.painted && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Manual time is given in seconds. It is taken here so that deleting the screen and
        // settling stay out of the figure.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // The screen goes while the side bar and its layouts still exist; settle() then clears
        // leftover work that would otherwise run into the next pass.
        delete screen;
        settle();
    }
    state.counters["equipmentTypes"] = types;
    state.counters["devices"] = devices;
}
BENCHMARK(BM_OpenSettingsScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PrinterQuery(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SettingsWidget::systemPrinters().size());
    // Queried once more outside the timed loop, only for the counter.
    state.counters["printers"] = SettingsWidget::systemPrinters().size();
}
BENCHMARK(BM_PrinterQuery)->Unit(benchmark::kMillisecond)->Iterations(5);

// Copies the test's fake device plugins beside the program, where the device manager looks.
bool placeFakePlugins(const QString& programFolder)
{
    const QDir from(QStringLiteral(CORVANE_BUILD_DIR "/tests/fakeplugins"));
    const QString to = programFolder + QStringLiteral("/plugins/devices");
    QDir().mkpath(to);
    int placed = 0;
    for (const QString& name : from.entryList(QDir::Files)) {
        if (!QLibrary::isLibrary(name) ||
            !(name.contains(QLatin1String("fakepd")) || name.contains(QLatin1String("fakehv"))))
            continue;
        // QFile::copy does not overwrite, so a copy left by an earlier run has to go first, or
        // this one would fail and not be counted.
        QFile::remove(to + QLatin1Char('/') + name);
        placed += QFile::copy(from.absoluteFilePath(name), to + QLatin1Char('/') + name) ? 1 : 0;
    }
    // Exactly one library of each kind is expected. A missing source folder gives an empty list
    // and so false.
    return placed == 2;
}

void writeDevices(const QString& dataFolder)
{
    QSettings devices(dataFolder + QStringLiteral("/devices.cfg"), QSettings::IniFormat);
    for (int i = 0; i < Devices; ++i) {
        // Every fourth device is an HV one: 0, 4, 8, 12 and 16, which makes 5 HV and 15 PD
        // devices. Each gets a fresh uuid as its group, so none overwrites another. The settings
        // reach the disk at the latest when the object is destroyed on return.
        const bool hv = i % 4 == 0;
        devices.beginGroup(uuidToText(QUuid::createUuid()));
        devices.setValue(QStringLiteral("Name"),
                         QStringLiteral("%1 %2").arg(hv ? "HV" : "PD").arg(i));
        devices.setValue(QStringLiteral("PluginUuid"),
                         QString::fromLatin1(hv ? FakeHvUuid : FakePdUuid));
        devices.setValue(QStringLiteral("SerialNumber"), QStringLiteral("BENCH-%1").arg(i));
        devices.endGroup();
    }
}

// Joint types beyond the catalogue's, up to the number of equipment types asked for.
void addJointTypes()
{
    CableManager* cables = CoreContext::instance()->cableManager();
    // The count is taken once, as the start value: with 45 types present the loop adds numbers 45
    // to 59, and with 60 or more it adds none.
    for (int i = equipmentTypes(); i < EquipmentTypes; ++i) {
        SegmentDescription* type = cables->addSegmentDescription();
        type->setName(QStringLiteral("Bench joint %1").arg(i));
        type->setSegmentType(cables->segmentType(Db::SegmentTypeEntity::JointTypeId));
        cables->saveSegmentDescription(type);
    }
}

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    QTemporaryDir folder;
    QByteArray program(argv[0]);
    QByteArray option("--data-dir");
    QByteArray data = folder.path().toLocal8Bit();
    // The application gets its own argument list with the temporary data folder, while the real
    // one is kept for the benchmark options. QApplication refers to count and these buffers for
    // its whole life, so they are declared before it.
    std::vector<char*> arguments{program.data(), option.data(), data.data()};
    int count = int(arguments.size());
    QApplication app(count, arguments.data());
    if (!placeFakePlugins(QCoreApplication::applicationDirPath()))
        qWarning("the fake device plugins are not built: the screen opens without devices");
    // Written before init(), so that the configuration is in place when the context starts.
    writeDevices(folder.path());
    app.setStyleSheet(GlobalConfiguration::instance()->styleSheet());
    CoreContext::registerMetaTypes();
    if (!CoreContext::instance()->init())
        return 1;
    // Needs the cable manager of the initialised context, and must precede the benchmarks, which
    // check the number of types.
    addJointTypes();
    const int result = BenchSupport::runBenchmarks(argc, argv);
    CoreContext::instance()->shutdown();
    return result;
}
