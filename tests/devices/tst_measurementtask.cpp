// Measurements and their task: new folders, preparation, saving (with failed and unfinished
// saves kept for recovery), newest calibrations and the guarded automatic clean-up.

#include "../core/coretestsupport.h"
#include "../data/containertestsupport.h"
#include "tasktestsupport.h"

#include "core/globalconfiguration.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/jobs/directorydelete.h"
#include "data/jobs/jobhandle.h"
#include "data/parameters/parameterhelper.h"
#include "db/overviewentities.h"
#include "db/taskentity.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"
#include <pdmodel/pdsummary.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

using TaskTest::absolute;
using TaskTest::dataFolder;

// Takes a path in the same relative form as measurement->path(), so a test can hand that path
// straight in, as failedSaveIsShownAndKept() does.
void put(const QString& relative)
{
    TaskTest::touch(absolute(relative));
}

// The caller owns the task, while the measurements it hands out stay raw pointers that no test
// deletes. The entity gets a random id on each call, but the folder on disk goes by the path
// alone, so a test that needs an untouched folder needs a path of its own.
std::unique_ptr<Task> makeTask(const QString& path)
{
    Db::TaskEntity entity(QUuid::createUuid());
    entity.setTaskPath(path);
    entity.setCreationDate(QDateTime::currentDateTime());
    QDir().mkpath(absolute(path));
    return std::make_unique<Task>(entity, nullptr);
}

// A measurement of the task with the given phases and kind, created at the given second.
Measurement* measurementOf(Task& task, const QList<int>& phases, int semantic, int second,
                           double velocity = 2e8)
{
    // The random part of the name lets one task hold several of these without their paths
    // colliding.
    Measurement* measurement = task.createMeasurement(
        QStringLiteral("%1/M_%2").arg(task.taskPath()).arg(QUuid::createUuid().toString()));
    measurement->setSemantic(semantic);
    // The fixed date makes the age of a measurement depend on the second alone and not on the
    // clock. It has to stay within 0 to 59, otherwise QTime is invalid.
    measurement->setCreatedAt(QDateTime(QDate(2026, 1, 1), QTime(12, 0, second)));
    for (int phase : phases) {
        // The length carries the second, so a test can tell which measurement a value came from:
        // second 2 gives 102.0. Callers run waitForWorker() before they rely on these parameters.
        ParameterHelper::addCableLength(measurement, phase, 100.0 + second);
        ParameterHelper::addCableVelocity(measurement, phase, velocity);
    }
    return measurement;
}

} // namespace

// The tests share one worker, one data folder and one recording log engine, and keep apart by
// using their own task folders. The usual pattern is to act, let the worker finish with
// waitForWorker(), and then use QTRY or a signal spy for results that reach this thread through
// its event loop. Reading a result earlier than that makes a test depend on timing.
class TestMeasurementTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registered before the worker starts, because Qt can only queue a signal argument between
        // threads when its type is known to the meta-type system.
        CoreContext::registerMetaTypes();
        worker()->start();
        m_engine = installRecordingEngine();
    }

    // Qt Test calls this before each test function and each data row. Without it, the search
    // through the log entries in failedSaveIsShownAndKept() could match an entry of an earlier
    // test.
    void init() { m_engine->clear(); }

    void newMeasurementDefaults()
    {
        auto task = makeTask(QStringLiteral("Task_defaults"));
        Measurement* measurement = task->addNewMeasurement();
        QVERIFY(measurement);
        QVERIFY(waitForWorker());
        const Data& data = *measurement->data();
        bool ok = false;
        // The flag tells a stored default from a missing parameter: -1 with ok set means that the
        // parameter exists and holds -1.
        QCOMPARE(ParameterHelper::operationMode(data, &ok), -1);
        QVERIFY(ok);
        QCOMPARE(measurement->operationMode(), -1);
        QCOMPARE(ParameterHelper::detectLevel(data, &ok), 0.0);
        QVERIFY(ok);
        const QList<const Parameter*> hvType = data.findParameters(1, 25, -1);
        // Exactly one match, so the default is neither left out nor added twice.
        QCOMPARE(hvType.size(), 1);
        QCOMPARE(hvType.first()->value().toInt(), -1);
        QVERIFY(!measurement->isSaved());
    }

    void newMeasurementFolders()
    {
        auto task = makeTask(QStringLiteral("Task_folders"));
        Measurement* first = task->addNewMeasurement();
        // Made right after the first, so the time stamps in both names can be equal to the second.
        // The eight hex digits at the end still have to keep the folders apart.
        Measurement* second = task->addNewMeasurement();
        QVERIFY(first && second);
        QVERIFY(first->path() != second->path());
        // Matches for example M_2026-01-01_120000_0A1B2C3D. Lower-case hex digits do not match.
        const QRegularExpression name(
            QStringLiteral("^M_\\d{4}-\\d{2}-\\d{2}_\\d{6}_[0-9A-F]{8}$"));
        for (const Measurement* measurement : {first, second}) {
            const QFileInfo folder(absolute(measurement->path()));
            QVERIFY2(name.match(folder.fileName()).hasMatch(), qPrintable(folder.fileName()));
            QCOMPARE(folder.dir().dirName(), QStringLiteral("Task_folders"));
            // The mark is there from creation on and says that nothing has been saved yet;
            // savedMeasurementReplacesMark() covers its exchange for .measurement.
            QVERIFY(QFileInfo(folder.filePath() + QStringLiteral("/.tmp")).isFile());
        }
        QCOMPARE(task->measurementIds().size(), 2);
    }

    void unmakableFolderGivesNull()
    {
        // A file where the task folder should be: nothing can be made below it, even as root.
        put(QStringLiteral("Task_blocked"));
        // Built by hand, since makeTask() would first try to create the very folder that has to be
        // missing here.
        Db::TaskEntity entity(QUuid::createUuid());
        entity.setTaskPath(QStringLiteral("Task_blocked"));
        Task task(entity, nullptr);
        LogCapture log;
        QVERIFY(!task.addNewMeasurement());
        // A failed creation must not leave a half-made measurement registered in the task.
        QVERIFY(task.measurementIds().isEmpty());
        QVERIFY(log.contains(QStringLiteral("[MeasurementTask]: Could not create measurement "
                                            "directory")));
    }

    void savedMeasurementReplacesMark()
    {
        auto task = makeTask(QStringLiteral("Task_save"));
        Measurement* measurement = task->addNewMeasurement();
        QVERIFY(measurement);
        // A spy only records what is emitted after its construction, so it has to exist before
        // save() is called.
        QSignalSpy saved(measurement, &Measurement::saved);
        QVERIFY(measurement->save());
        // save() only reports that the job was taken on. The measurement counts as in flight until
        // the outcome is back, and only then does isSaved() turn true.
        QVERIFY(measurement->isSaveInFlight());
        QVERIFY(saved.wait(20000));
        QCOMPARE(saved.first().first().value<MeasurementUuid>(), measurement->uuid());
        QVERIFY(measurement->isSaved());
        // Saved in this run, not loaded from the database.
        QVERIFY(!measurement->isStored());
        QVERIFY(!measurement->isSaveInFlight());
        const QDir folder(absolute(measurement->path()));
        QVERIFY(folder.exists(QStringLiteral(".measurement")));
        QVERIFY(!folder.exists(QStringLiteral(".tmp")));
    }

    void failedSaveIsShownAndKept()
    {
        auto task = makeTask(QStringLiteral("Task_failed"));
        Measurement* measurement = task->addNewMeasurement();
        QVERIFY(measurement);
        // The folder turns into a file: the save job cannot write there.
        const QString folder = absolute(measurement->path());
        // The directory has to go first, as a file cannot take the name of an existing directory.
        QVERIFY(QDir(folder).removeRecursively());
        put(measurement->path());

        QSignalSpy saved(measurement, &Measurement::saved);
        QVERIFY(measurement->save());
        QVERIFY(waitForWorker());
        // The worker being done is not enough: the outcome still has to reach the measurement, so
        // this keeps processing events until the flag drops.
        QTRY_VERIFY_WITH_TIMEOUT(!measurement->isSaveInFlight(), 20000);
        QVERIFY(saved.isEmpty());
        QVERIFY(measurement->lastSaveFailed());
        QVERIFY(!measurement->isSaved());
        // The failure has to be logged as an error that starts with the "[UI]:" marker and names
        // the measurement's path in its text. value() gives an empty value for a position that
        // does not exist, so shorter entries simply do not match.
        bool shown = false;
        for (const auto& entry : m_engine->entries()) {
            if (entry.first == QxtLogger::ErrorLevel &&
                entry.second.value(0).toString() == "[UI]:" &&
                entry.second.value(1).toString().contains(measurement->path()))
                shown = true;
        }
        QVERIFY(shown);

        // The measurement is unsaved, just like the one in unsavedMeasurementIsCleanedUp(), but
        // its save was tried and failed. That difference has to keep it both in the task and on
        // disk, so that its data can still be recovered.
        task->cleanupMeasurements();
        QVERIFY(waitForWorker());
        QVERIFY(task->measurement(measurement->uuid()));
        QVERIFY(QFileInfo::exists(folder));
    }

    void saveQueuedBeforeShutdownIsNotDeleted()
    {
        auto task = makeTask(QStringLiteral("Task_late"));
        Measurement* measurement = task->addNewMeasurement();
        QVERIFY(measurement);
        const QString folder = absolute(measurement->path());
        QVERIFY(measurement->save());
        // The shut-down clean-up comes before the save job has reported.
        task->cleanupMeasurements();
        // The clean-up has to spare a measurement whose save is still in flight, although
        // isSaved() may not be true yet. Going by isSaved() alone would delete the folder while
        // the job is writing to it.
        QVERIFY(task->measurement(measurement->uuid()));
        QTRY_VERIFY_WITH_TIMEOUT(measurement->isSaved(), 20000);
        QVERIFY(waitForWorker());
        // Looks at the disk as well, because a removal queued by the clean-up would only show
        // after the worker has run.
        QVERIFY(QFileInfo(folder + QStringLiteral("/.measurement")).isFile());
    }

    void unsavedMeasurementIsCleanedUp()
    {
        auto task = makeTask(QStringLiteral("Task_unsaved"));
        Measurement* measurement = task->addNewMeasurement();
        QVERIFY(measurement);
        const QString folder = absolute(measurement->path());
        QSignalSpy removing(task.get(), &Task::measurementRemoving);
        // With no save done, failed or in flight, nothing protects the measurement, so the
        // clean-up takes both the entry in the task and the folder.
        task->cleanupMeasurements();
        QVERIFY(waitForWorker());
        QTRY_VERIFY_WITH_TIMEOUT(task->measurementIds().isEmpty(), 20000);
        // One signal for the one removed measurement; a second would announce the same removal
        // twice.
        QCOMPARE(removing.size(), 1);
        QVERIFY(!QFileInfo::exists(folder));
    }

    void transientParametersAreNotSaved()
    {
        auto task = makeTask(QStringLiteral("Task_transient"));
        Measurement* measurement = task->addNewMeasurement();
        ParameterInfo info;
        info.id = 900;
        info.name = QStringLiteral("Scratch");
        info.semantic = 9000;
        info.isTransient = true;
        measurement->addParameter(info, ManagedDeviceUuid(), nullptr, 1.0);
        // The counter-check: the length appears in the node with semantic 9. Without it, an empty
        // node would also pass the test that 9000 is absent.
        ParameterHelper::addCableLength(measurement, 0, 250.0);
        QVERIFY(waitForWorker());
        const auto node = measurement->createNode();
        QList<int> semantics;
        for (const auto& parameter : node->childrenOfType<ParameterNode>(true))
            semantics << parameter->semantic();
        QVERIFY(!semantics.contains(9000));
        QVERIFY(semantics.contains(9));
    }

    void latestMeasurementsPerPhase()
    {
        auto task = makeTask(QStringLiteral("Task_latest"));
        Measurement* older = measurementOf(*task, {0}, 2, 1);
        // Phase 0 has two candidates, from seconds 1 and 2, and the later one must win. Phase 1
        // has only this one.
        Measurement* newer = measurementOf(*task, {0, 1}, 2, 2);
        QVERIFY(waitForWorker());
        // Accepts everything, so only the creation time and the phases decide the result.
        auto all = [](const Measurement*) { return true; };
        QHash<int, Measurement*> latest = task->latestMeasurementsPerPhase(all);
        QCOMPARE(latest.value(0), newer);
        QCOMPARE(latest.value(1), newer);
        Q_UNUSED(older)

        Measurement* everyPhase = measurementOf(*task, {1000}, 2, 3);
        // This is the newest of all, at second 4, but it mixes 1000 with a single phase and is
        // left out entirely. Phase 0 therefore stays with the measurement of second 2, and 1000
        // with that of second 3.
        Measurement* mixed = measurementOf(*task, {1000, 0}, 2, 4);
        QVERIFY(waitForWorker());
        LogCapture log;
        latest = task->latestMeasurementsPerPhase(all);
        QCOMPARE(latest.value(1000), everyPhase);
        QCOMPARE(latest.value(0), newer);
        QVERIFY(!latest.values().contains(mixed));
        QVERIFY(log.contains(QStringLiteral("with PhaseAll intermixed phases! Skipping...")));
        // A missing filter selects nothing, rather than everything.
        QVERIFY(task->latestMeasurementsPerPhase(nullptr).isEmpty());
    }

    void calibrationValuesReachTheTaskUnchanged()
    {
        auto task = makeTask(QStringLiteral("Task_calibration"));
        task->updateCalibrationParameters();
        QVERIFY(waitForWorker());
        // Starts as true so that the lookup itself has to clear it: with no calibration the task
        // must have no velocity at all, not a default one.
        bool ok = true;
        ParameterHelper::cableVelocity(*task->data(), 0, &ok);
        QVERIFY(!ok);

        measurementOf(*task, {0}, 7, 1, 1.2e8); // no calibration
        measurementOf(*task, {0}, 3, 2, 1.6e8);
        QVERIFY(waitForWorker());
        task->updateCalibrationParameters();
        QVERIFY(waitForWorker());
        QCOMPARE(ParameterHelper::cableVelocity(*task->data(), 0, &ok), 1.6e8);
        QVERIFY(ok);
        // 102.0 is 100.0 plus second 2, so the length comes from the same measurement as the
        // velocity and not from the one of second 1.
        QCOMPARE(ParameterHelper::cableLength(*task->data(), 0, &ok), 102.0);
    }

    void prepareCopiesReferences_data()
    {
        QTest::addColumn<bool>("pinpointing");
        QTest::addColumn<QList<int>>("phasesWithVelocity");
        // The expected phases are those that end up with a velocity, in no particular order, since
        // the test sorts both lists before comparing.
        QTest::newRow("phase 4 borrows for every phase") << true << QList<int>{1, 4, -1};
        QTest::newRow("without phase 4 only phase 1") << false << QList<int>{1};
    }

    void prepareCopiesReferences()
    {
        QFETCH(bool, pinpointing);
        QFETCH(QList<int>, phasesWithVelocity);
        auto task = makeTask(QStringLiteral("Task_prepare"));
        Measurement* reference = measurementOf(*task, {1}, 2, 1, 1.6e8);
        Measurement* measurement = task->addNewMeasurement();
        // Gives the measurement a parameter in phase 1 but no velocity there, so the velocities
        // found later must come from the reference.
        ParameterHelper::addAdditionalLength(measurement, 1, 0.0);
        if (pinpointing)
            ParameterHelper::addAdditionalLength(measurement, 4, 0.0);
        // The parameters have to be in place before prepare() looks at them, and what it copies
        // has to have arrived before the check, hence a wait on either side.
        QVERIFY(waitForWorker());
        // The reference is offered for phase 1 only. In the first row its velocity must still turn
        // up under 4 and -1 as well, while in the second row it must not spread beyond phase 1.
        measurement->prepare({{1, reference}});
        QVERIFY(waitForWorker());
        QList<int> phases;
        // The -1 at the end does not limit the search to phase -1; the first row gets back
        // parameters of phases 1, 4 and -1.
        for (const Parameter* parameter : measurement->data()->findParameters(1, 10, -1)) {
            phases << parameter->parameterInfo().phaseId;
            QCOMPARE(parameter->value().toDouble(), 1.6e8);
        }
        std::sort(phases.begin(), phases.end());
        // Turns {1, 4, -1} into {-1, 1, 4}. QFETCH made a local copy, so the row itself is not
        // changed.
        std::sort(phasesWithVelocity.begin(), phasesWithVelocity.end());
        QCOMPARE(phases, phasesWithVelocity);
    }

    void guardedDeletionKeepsMeasuredData_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("kept");
        // The mark alone counts as no data, just like an empty folder. The rows below it that put
        // any other file there, also one in a subfolder, expect the folder to stay.
        QTest::newRow("only .tmp") << ".tmp" << false;
        QTest::newRow("no file") << "" << false;
        QTest::newRow(".tmp and channel data") << "sub/ch1.dat" << true;
        QTest::newRow("measurement file") << ".measurement" << true;
        QTest::newRow("report") << "R/Report.pdf" << true;
    }

    void guardedDeletionKeepsMeasuredData()
    {
        QFETCH(QString, content);
        QFETCH(bool, kept);
        // The row name becomes part of the folder name, which keeps the rows apart on disk. It
        // must therefore stay usable as a file name, for instance without a slash.
        const QString folder = QStringLiteral("Task_guard/M_%1").arg(QTest::currentDataTag());
        QDir().mkpath(absolute(folder));
        if (!content.isEmpty())
            put(folder + QLatin1Char('/') + content);
        LogCapture log;
        CoreContext::instance()->addJob(new Jobs::DirectoryDelete(
            {folder}, dataFolder(), Jobs::DirectoryDelete::KeepMeasuredData));
        QVERIFY(waitForWorker());
        QCOMPARE(QFileInfo::exists(absolute(folder)), kept);
        // The message has to appear exactly when the folder stays, so a deletion must not log it
        // either.
        QCOMPARE(log.contains(QStringLiteral("Kept directory")), kept);
    }

    void analysisCleansOnlyWhatHoldsNoData()
    {
        // Turns on the automatic clean-up that the analysis result triggers. It stays on for the
        // tests below, since nothing here sets it back.
        GlobalConfiguration::instance()->setValue(QStringLiteral("Data/CleanUp"), true);
        // The task is invalid (no cable, no tester) and its folder holds saved data: it stays.
        auto task = makeTask(QStringLiteral("Task_analysed"));
        put(QStringLiteral("Task_analysed/M_done/.measurement"));
        put(QStringLiteral("Task_analysed/M_done/ch.dat"));
        put(QStringLiteral("Task_analysed/M_cut/.tmp"));
        // The mark says unfinished, but the channel file is measured data, so the folder must
        // survive even though it is listed for deletion below.
        put(QStringLiteral("Task_analysed/M_cut/ch.dat"));
        put(QStringLiteral("Task_analysed/M_empty/.tmp"));
        // Of the listed folders only M_empty may go. The last two entries do not name a
        // measurement folder: one leads out of the data folder and the other is empty. They must
        // not keep the valid entries from being handled.
        task->onAnalyzedJobFinished({}, {},
                                    {QStringLiteral("Task_analysed/M_cut"),
                                     QStringLiteral("Task_analysed/M_empty"),
                                     QStringLiteral("../outside"), QString()},
                                    false);
        QVERIFY(waitForWorker());
        QVERIFY(QFileInfo::exists(absolute(QStringLiteral("Task_analysed/M_done"))));
        QVERIFY(QFileInfo::exists(absolute(QStringLiteral("Task_analysed/M_cut"))));
        QVERIFY(!QFileInfo::exists(absolute(QStringLiteral("Task_analysed/M_empty"))));

        // An invalid task without any measured data goes.
        auto empty = makeTask(QStringLiteral("Task_void"));
        put(QStringLiteral("Task_void/M_x/.tmp"));
        // No folder is listed here, yet the whole task folder goes, because the only file below it
        // is a .tmp mark.
        empty->onAnalyzedJobFinished({}, {}, {}, false);
        QVERIFY(waitForWorker());
        QVERIFY(!QFileInfo::exists(absolute(QStringLiteral("Task_void"))));
    }

    void vwdChannelsStayRawWithoutFilteredData()
    {
        auto task = makeTask(QStringLiteral("Task_vwd"));
        Measurement* measurement = task->createMeasurement(QStringLiteral("Task_vwd/M_1"));
        const ManagedDeviceUuid device(QUuid::createUuid());
        QHash<int, AbstractChannel*> bySemantic;
        int id = 1;
        for (int semantic : {10009, 10010, 10016, 10017}) {
            // Each channel gets an id of its own, 1 to 4, and none of them is given any data.
            ChannelInfo info = floatInfo(id++, QStringLiteral("VWD %1").arg(semantic), 0);
            info.semantic = semantic;
            bySemantic[semantic] = measurement->addChannel(info, device);
            QVERIFY(bySemantic[semantic]);
        }
        QVERIFY(waitForWorker());
        // Channels of all four semantics exist, but as the filtered ones hold no data the pair has
        // to be 10009 and 10010.
        const auto pair = measurement->vwdChannels(0);
        QCOMPARE(pair.first, bySemantic[10009]);
        QCOMPARE(pair.second, bySemantic[10010]);
        // A phase without channels gives a null pointer instead of falling back to phase 0.
        QCOMPARE(measurement->vwdChannels(1).first, nullptr);
    }

    void prPdOnlyForItsKinds()
    {
        auto task = makeTask(QStringLiteral("Task_prpd"));
        Measurement* measurement = task->createMeasurement(QStringLiteral("Task_prpd/M_1"));
        measurement->setSemantic(6);
        // Both calls return false, but for different reasons: here the kind of measurement is
        // refused, further down the kind fits and the channel is missing.
        QVERIFY(!measurement->reprocessPrPd(0, 1.0));
        measurement->setSemantic(7);
        // No PRPD channel in the phase.
        QVERIFY(!measurement->reprocessPrPd(0, 1.0));
        // A missing channel gives an invalid key, which a caller has to check with isValid()
        // before using it.
        QVERIFY(!measurement->prPdChannelKey(0).isValid());
    }

    void summaryOfTaskWithoutMeasurements()
    {
        auto task = makeTask(QStringLiteral("Task_summary"));
        const auto summary = task->createSummary();
        const auto record = summary->record();
        QVERIFY(record);
        // Without measurements each state has to be unset, which is different from a state that
        // says something passed or failed.
        QVERIFY(!record->pdivState() && !record->pdevState() && !record->noiseState());
        QVERIFY(!record->dataState() && !record->vwdState() && !record->dacPosState());
        QVERIFY(!record->dacNegState() && !record->vlfCrState() && !record->sineVlfState());
        // NaN stands for "no voltage known", so that it cannot be mistaken for a measured 0. It
        // needs qIsNaN(), as NaN compares unequal even to itself.
        QVERIFY(qIsNaN(record->maxAppliedVoltage()));
        QVERIFY(record->reportId().isNull());
    }

    void maxAppliedVoltageIsTheHighestTestVoltage()
    {
        auto task = makeTask(QStringLiteral("Task_voltage"));
        const ManagedDeviceUuid device(QUuid::createUuid());
        ParameterInfo info;
        info.id = 40;
        info.name = QStringLiteral("Test voltage");
        info.semantic = 5;
        // The highest value is in the middle, so taking the first or the last measurement would
        // give 8000 or 9500 and fail.
        for (const double value : {8000.0, 12000.0, 9500.0}) {
            Measurement* measurement = task->createMeasurement(
                QStringLiteral("Task_voltage/M_%1").arg(QUuid::createUuid().toString()));
            ParameterHelper::addOrSetParameter(measurement, info, device, value);
        }
        // One without any test voltage plays no part.
        task->createMeasurement(QStringLiteral("Task_voltage/M_none"));
        QCOMPARE(task->maxAppliedVoltage(), 12000.0);
        QCOMPARE(task->createSummary()->record()->maxAppliedVoltage(), 12000.0);
    }

    void loadingFramesAndBlocks()
    {
        auto task = makeTask(QStringLiteral("Task_load"));
        // A folder with only the mark, left on disk without a measurement in the task. It must not
        // turn into a measurement when the task loads.
        put(QStringLiteral("Task_load/M_old/.tmp"));
        Measurement* kept = task->createMeasurement(QStringLiteral("Task_load/M_new"));
        QSignalSpy started(task.get(), &Task::startLoadingMeasurements);
        QSignalSpy finished(task.get(), &Task::finishedLoadingMeasurements);
        task->loadMeasurements();
        QVERIFY(task->isLoading());
        // Both calls come while loading is under way and must do nothing. The single started
        // signal below shows that no second load began, and the lookup shows that nothing was
        // freed.
        task->loadMeasurements();
        task->freeMeasurements();
        QCOMPARE(task->measurement(kept->uuid()), kept);
        QVERIFY(finished.wait(20000));
        QCOMPARE(started.size(), 1);
        QCOMPARE(finished.size(), 1);
        QVERIFY(task->isLoaded() && !task->isLoading());

        // Becomes null once the object is destroyed, which the raw pointer could not show.
        QPointer<Measurement> dropped(kept);
        QSignalSpy removing(task.get(), &Task::measurementRemoving);
        task->freeMeasurements();
        // Exactly one removal, so loading added nothing for M_old.
        QCOMPARE(removing.size(), 1);
        QVERIFY(task->measurementIds().isEmpty());
        QVERIFY(!task->isLoaded());
        // The task drops its entry at once, but the object may be destroyed later from the event
        // loop, so this waits for it.
        QTRY_VERIFY(!dropped);
    }

    void onlyASavedCalibrationReloadsTheLengthsAndVelocities()
    {
        auto task = makeTask(QStringLiteral("Task_calibration_saves"));
        task->disableAnalyze();
        measurementOf(*task, {0}, 3, 1, 1.6e8);
        QVERIFY(waitForWorker());
        task->updateCalibrationParameters();
        QVERIFY(waitForWorker());
        // Attached after the first calibration has been taken over, so it only sees later changes.
        // A reload removes the old values before assigning new ones, which makes this count show a
        // reload even if the values came out the same.
        QSignalSpy removing(task.get(), &DataContainer::parameterRemoving);

        // Saved measurements come with a folder of their own.
        auto newMeasurement = [&task](int semantic, int second, double velocity) {
            Measurement* added = task->addNewMeasurement();
            added->setSemantic(semantic);
            added->setCreatedAt(QDateTime(QDate(2026, 1, 1), QTime(12, 0, second)));
            ParameterHelper::addCableLength(added, 0, 100.0 + second);
            ParameterHelper::addCableVelocity(added, 0, velocity);
            return added;
        };
        // Newer than the calibration, at second 2 against 1, but of another kind. Its 1.2e8 must
        // not reach the task.
        Measurement* measurement = newMeasurement(7, 2, 1.2e8);
        QVERIFY(measurement->save());
        QTRY_VERIFY_WITH_TIMEOUT(measurement->isSaved(), 20000);
        // A reload would run on the worker, so without this wait a count of 0 could just mean that
        // it has not happened yet.
        QVERIFY(waitForWorker());
        QCOMPARE(removing.count(), 0);
        bool ok = false;
        QCOMPARE(ParameterHelper::cableVelocity(*task->data(), 0, &ok), 1.6e8);
        QVERIFY(ok);

        Measurement* calibration = newMeasurement(3, 3, 1.7e8);
        QVERIFY(calibration->save());
        QTRY_VERIFY_WITH_TIMEOUT(calibration->isSaved(), 20000);
        QVERIFY(waitForWorker());
        QVERIFY(removing.count() > 0);
        QCOMPARE(ParameterHelper::cableVelocity(*task->data(), 0, &ok), 1.7e8);
        QVERIFY(ok);
        QCOMPARE(ParameterHelper::cableLength(*task->data(), 0, &ok), 103.0);
    }

    // An older calibration or a measurement of another kind gave the task nothing: deleting it
    // leaves the task's values alone; deleting the latest calibration brings back the one before.
    void onlyDeletingALatestCalibrationReloadsTheLengthsAndVelocities()
    {
        auto task = makeTask(QStringLiteral("Task_calibration_deletions"));
        task->disableAnalyze();
        Measurement* older = measurementOf(*task, {0}, 3, 1, 1.6e8);
        Measurement* latest = measurementOf(*task, {0}, 3, 2, 1.7e8);
        Measurement* other = measurementOf(*task, {0}, 7, 3, 1.2e8);
        QVERIFY(waitForWorker());
        task->updateCalibrationParameters();
        QVERIFY(waitForWorker());
        bool ok = false;
        QCOMPARE(ParameterHelper::cableVelocity(*task->data(), 0, &ok), 1.7e8);
        QSignalSpy removing(task.get(), &DataContainer::parameterRemoving);

        // Neither may cause a reload: the first is the newest of all but no calibration, the
        // second is a calibration but not the latest.
        for (Measurement* dropped : {other, older}) {
            // Taken before the removal, which finishes later: 3 becomes 2 in the first round and 2
            // becomes 1 in the second.
            const int left = task->measurementIds().size() - 1;
            task->removeMeasurement(dropped->uuid());
            QTRY_COMPARE_WITH_TIMEOUT(task->measurementIds().size(), left, 20000);
            // Whatever the removal sets off on the worker has run.
            QVERIFY(waitForWorker());
            QCOMPARE(removing.count(), 0);
            QCOMPARE(ParameterHelper::cableVelocity(*task->data(), 0, &ok), 1.7e8);
            QVERIFY(ok);
        }

        // The pointer still referred to a removed measurement, so it is set anew. Second 0 puts
        // this calibration before the latest one, and 1.5e8 differs from the 1.6e8 deleted above,
        // so a stale value would be noticed.
        older = measurementOf(*task, {0}, 3, 0, 1.5e8);
        QVERIFY(waitForWorker());
        task->removeMeasurement(latest->uuid());
        QTRY_COMPARE_WITH_TIMEOUT(task->measurementIds().size(), 1, 20000);
        // The lengths and velocities of the calibration before are assigned on the worker.
        QVERIFY(waitForWorker());
        QVERIFY(removing.count() > 0);
        QCOMPARE(ParameterHelper::cableVelocity(*task->data(), 0, &ok), 1.5e8);
        QVERIFY(ok);
        QCOMPARE(ParameterHelper::cableLength(*task->data(), 0, &ok), 100.0);
    }

    void analysedAfterDeletionNotAfterSave()
    {
        auto task = makeTask(QStringLiteral("Task_analyse"));
        task->disableAnalyze();
        // A made-up result that serves as a tracer: as long as it is still there, no analysis has
        // cleared the results.
        const MeasurementSemanticInfo marker{{0, {{7, 1}}}};
        Measurement* saved = task->addNewMeasurement();
        // Set right before the save, so that nothing but the save can be the cause if it
        // disappears.
        task->setMeasurementSemanticInfo(marker);
        QVERIFY(saved->save());
        QTRY_VERIFY_WITH_TIMEOUT(saved->isSaved(), 20000);
        QCOMPARE(task->measurementSemanticInfo(), marker);

        // A deletion starts an analysis, which first clears the results.
        Measurement* deleted = task->addNewMeasurement();
        task->removeMeasurement(deleted->uuid());
        QVERIFY(waitForWorker());
        QTRY_VERIFY_WITH_TIMEOUT(task->measurementIds().size() == 1, 20000);
        QVERIFY(task->measurementSemanticInfo() != marker);
    }

private:
    // Set once in initTestCase() and only borrowed here; the log entries of the running test are
    // read through it.
    RecordingEngine* m_engine = nullptr;
};

// The moc file is included below because a class with Q_OBJECT that is defined in a .cpp file
// needs its generated code in the same translation unit.
CORVANE_TEST_MAIN_WITH(QApplication, TestMeasurementTask)
#include "tst_measurementtask.moc"
