// The sensitivity-check view models against real measurements: level and location parameters,
// the operator's filter settings and the jobs the filter action queues.

#include "../core/coretestsupport.h"
#include "plots/plottestsupport.h"

#include "core/corecontext.h"
#include "data/jobs/channelchangejobs.h"
#include "data/jobs/channelrefreshjobs.h"
#include "data/jobs/measurementjobs.h"
#include "data/parameters/parameterview.h"
#include "data/parameters/parameterviewrepository.h"
#include "viewmodels/sensitivityviewmodel.h"
#include "workertestcase.h"

#include <QtTest>

#include <limits>

using SensitivityCheck::ModeWidgetViewModel;
using SensitivityCheck::SensitivityViewModel;

class TestSensitivityViewModel : public WorkerTestCase
{
    Q_OBJECT

private slots:
    // Three conditions are tried in turn: no container, a measurement of semantic 7 and one of
    // semantic 10. Only the last gives true, and passing true as the argument turns even that into
    // false.
    void reprocessingOnlyOnAnOpenSensitivityMeasurement()
    {
        PlotFixture fixture;
        ModeWidgetViewModel model;
        QVERIFY(!model.shouldReprocessPdEvents(false));
        model.setContainer(fixture.addMeasurement(7));
        QVERIFY(!model.shouldReprocessPdEvents(false));
        model.setContainer(fixture.addMeasurement(10));
        QVERIFY(model.shouldReprocessPdEvents(false));
        QVERIFY(!model.shouldReprocessPdEvents(true));
    }

    void levelAndLocationFollowTheirParameters()
    {
        PlotFixture fixture;
        SensitivityViewModel viewModel;
        ModeWidgetViewModel* model = viewModel.modeViewModel();
        QSignalSpy level(model, &ModeWidgetViewModel::sensitivityLevelChanged);
        QSignalSpy measuredAt(model, &ModeWidgetViewModel::measuredAtChanged);
        Measurement* measurement = fixture.addMeasurement(10);
        // Without a container the setters do nothing.
        model->setSensitivityLevel(3.0);
        // The measurement is set while it has no parameters yet, so the view model has to notice
        // those added afterwards.
        viewModel.setMeasurement(measurement);
        // Both level parameters share the semantic 37, which makes it matter which one the model
        // writes and which one it shows.
        const ParameterKey first = fixture.addParameter(measurement, 37, -1, 1, 1.0);
        const ParameterKey second = fixture.addParameter(measurement, 37, -1, 2, 1.0);
        const ParameterKey location = fixture.addParameter(measurement, 51, -1, 3, false);
        settle();
        // The views' first fill may already speak; what counts is what follows.
        level.clear();
        measuredAt.clear();

        // Only the last level parameter found is written.
        const QSharedPointer<Data> data = measurement->data();
        // The test asks for the order of the search instead of relying on the order of creation,
        // and derives from it which parameter should change. qAsConst selects the const search.
        const QList<const Parameter*> found = qAsConst(*data).findParameters(3, 37, -1);
        QCOMPARE(found.size(), 2);
        const ParameterKey written = found.last()->key();
        const ParameterKey untouched = written == first ? second : first;
        model->setSensitivityLevel(25.0);
        model->setMeasuredAt(true);
        settle();
        // Looks the parameter up anew at each call, so the value read is the current one.
        const auto valueOf = [measurement](const ParameterKey& key) {
            return measurement->data()->parameter(key)->value();
        };
        QCOMPARE(valueOf(written).toDouble(), 25.0);
        QCOMPARE(valueOf(untouched).toDouble(), 1.0);
        QCOMPARE(valueOf(location).toBool(), true);
        // The setter's effect comes back through the parameter's view and the event loop. Exactly
        // one signal is expected for one change.
        QTRY_COMPARE(measuredAt.count(), 1);
        QCOMPARE(measuredAt.first().first().toBool(), true);
        // The level view follows the first parameter reported.
        QCOMPARE(level.count(), written == first ? 1 : 0);
    }

    // After Save the screen opens the next check at once; a value the left check's views had
    // already sent (its level as it was a moment ago) must not reach the panel.
    void aLateValueOfTheLeftMeasurementIsNotShown()
    {
        PlotFixture fixture;
        SensitivityViewModel viewModel;
        ModeWidgetViewModel* model = viewModel.modeViewModel();
        QSignalSpy level(model, &ModeWidgetViewModel::sensitivityLevelChanged);
        QSignalSpy measuredAt(model, &ModeWidgetViewModel::measuredAtChanged);
        Measurement* left = fixture.addMeasurement(10);
        viewModel.setMeasurement(left);
        const ParameterKey leftLevel = fixture.addParameter(left, 37, -1, 1, 4.0);
        const ParameterKey leftLocation = fixture.addParameter(left, 51, -1, 2, false);
        settle();
        // Keep the left check's views alive, as a value posted from the worker outlives them.
        ParameterViewRepository* views = CoreContext::instance()->parameterViewRepository();
        // One view per parameter is expected, the one the view model asked for; the test itself
        // creates none and only takes a share in it.
        const auto levelViews = views->views(left->data()->parameter(leftLevel).data());
        const auto locationViews = views->views(left->data()->parameter(leftLocation).data());
        QCOMPARE(levelViews.size(), 1);
        QCOMPARE(locationViews.size(), 1);

        Measurement* next = fixture.addMeasurement(10);
        viewModel.setMeasurement(next);
        // The values differ from the 4.0 and false of the left check, so a signal shows by its
        // value which measurement it belongs to.
        fixture.addParameter(next, 37, -1, 1, 6.0);
        fixture.addParameter(next, 51, -1, 2, true);
        settle();
        // The next check's first values must have arrived before the spies are cleared, or they
        // would later be counted as late ones.
        QTRY_VERIFY(!level.isEmpty() && !measuredAt.isEmpty());
        QCOMPARE(level.last().first().toDouble(), 6.0);
        level.clear();
        measuredAt.clear();

        // Plays the late arrival: the left check's views receive new values while the model
        // already shows the next one. 5.0 and true differ from what these views held, so there is
        // a change to report.
        levelViews.first()->setData(QVariant(5.0));
        locationViews.first()->setData(QVariant(true));
        // Delivers what may have been queued; without it the zero counts would prove nothing.
        QCoreApplication::processEvents();
        QCOMPARE(level.count(), 0);
        QCOMPARE(measuredAt.count(), 0);

        // The open check's own changes still arrive.
        model->setSensitivityLevel(8.0);
        QTRY_COMPARE(level.count(), 1);
        QCOMPARE(level.first().first().toDouble(), 8.0);
    }

    void filterSettingsReachOnlyMeasurements()
    {
        PlotFixture fixture;
        SensitivityViewModel viewModel;
        // The values come in types other than the stored ones: a text for the level and an integer
        // for the switch. 99 stands beside them as a further key.
        const QList<QPair<int, QVariant>> settings{
            {37, QVariant(QStringLiteral("12.5"))}, {38, QVariant(1)}, {99, QVariant(5.0)}};
        // A task is a container as well, but not a measurement, so the settings must not leave any
        // parameters on it.
        viewModel.setMeasurement(fixture.task.get());
        const int before = fixture.task->data()->parameterKeys().size();
        viewModel.setFilterParameters(settings);
        settle();
        QCOMPARE(fixture.task->data()->parameterKeys().size(), before);

        Measurement* measurement = fixture.addMeasurement(10);
        viewModel.setMeasurement(measurement);
        viewModel.setFilterParameters(settings);
        settle();
        bool ok = false;
        const QVariant levelValue =
            measurement->parameterValue(ManagedDeviceUuid(), 37, -1, -1, &ok);
        QVERIFY(ok);
        // The type is checked besides the value, because a QVariant holding the text 12.5 would
        // also convert to 12.5. The same goes for the integer 1 and the Bool below.
        QCOMPARE(levelValue.userType(), int(QMetaType::Double));
        QCOMPARE(levelValue.toDouble(), 12.5);
        const QVariant enabled = measurement->parameterValue(ManagedDeviceUuid(), 38, -1, -1, &ok);
        QVERIFY(ok);
        QCOMPARE(enabled.userType(), int(QMetaType::Bool));
        QVERIFY(enabled.toBool());
    }

    void applyFilterClearsEventsAndRefreshesViews()
    {
        PlotFixture fixture;
        SensitivityViewModel viewModel;
        Measurement* measurement = fixture.addMeasurement(10);
        // Two channels of semantic 10001 exist, of which only the first one found is to be
        // cleared.
        fixture.addChannel(measurement, 10001, 0, 1, 3);
        fixture.addChannel(measurement, 10001, 1, 2, 3);
        const ChannelKey sensitivity = fixture.addChannel(measurement, 10011, 0, 3);
        viewModel.setMeasurement(measurement);
        settle();
        const QSharedPointer<Data> data = measurement->data();
        const ChannelKey firstEvents = qAsConst(*data).findChannels(3, 10001, -1).first()->key();
        // Created after settling, so that the jobs of the set-up are not among those recorded.
        JobRecorder recorder;
        viewModel.applyFilter();
        QCOMPARE(recorder.descriptions().size(), 3);
        // The filter settings reach the processing's store first.
        const auto resets = recorder.jobs<Jobs::MeasurementResetController>();
        const auto clears = recorder.jobs<Jobs::ChannelClearData>();
        const auto refreshes = recorder.jobs<Jobs::ChannelRefreshViews>();
        QCOMPARE(resets.size(), 1);
        QCOMPARE(clears.size(), 1);
        QCOMPARE(refreshes.size(), 1);
        // Three jobs with one of each kind: with the first two places checked, the refresh can
        // only be the third. It has to follow the clearing, or the views would be filled from the
        // old events.
        QCOMPARE(recorder.descriptions().first(), resets.first()->description());
        QCOMPARE(recorder.descriptions().at(1), clears.first()->description());
        QCOMPARE(clears.first()->channelKey(), firstEvents);
        QCOMPARE(clears.first()->containerSemantic(), 10);
        QCOMPARE(refreshes.first()->channelKey(), sensitivity);
        QCOMPARE(refreshes.first()->sequenceNumber(), 0);
        // lowest() is the most negative double, while min() would be the smallest positive one.
        // The span thus covers all times.
        QCOMPARE(refreshes.first()->timespan().begin(), std::numeric_limits<double>::lowest());
        QCOMPARE(refreshes.first()->timespan().end(), std::numeric_limits<double>::max());
        // The queued jobs finish while the measurement they belong to still exists; the fixture
        // goes at the end of this scope.
        settle();
    }

    void applyFilterWithoutItsChannelsQueuesNothing_data()
    {
        QTest::addColumn<bool>("withEvents");
        QTest::addColumn<bool>("withSensitivity");
        QTest::addColumn<QString>("warning");
        QTest::newRow("no PD events") << false << true << QStringLiteral("No PD event channel");
        QTest::newRow("no sensitivity channel")
            << true << false << QStringLiteral("No sensitivity channel");
    }

    void applyFilterWithoutItsChannelsQueuesNothing()
    {
        QFETCH(bool, withEvents);
        QFETCH(bool, withSensitivity);
        QFETCH(QString, warning);
        // Installed before anything else is built, so warnings from the set-up are recorded too.
        // The filter further down picks out those of the view model.
        RecordingEngine* recorder = installRecordingEngine();
        PlotFixture fixture;
        SensitivityViewModel viewModel;
        Measurement* measurement = fixture.addMeasurement(10);
        if (withEvents)
            fixture.addChannel(measurement, 10001, 0, 1, 3);
        if (withSensitivity)
            fixture.addChannel(measurement, 10011, 0, 3);
        viewModel.setMeasurement(measurement);
        settle();
        JobRecorder jobs;
        viewModel.applyFilter();
        // Not even a part of the work is queued. With events present but no sensitivity channel, a
        // clearing job alone would empty the events and refresh nothing, so both channels must be
        // found before the first job goes out.
        QVERIFY(jobs.descriptions().isEmpty());
        const QStringList texts = recorder->texts(QxtLogger::WarningLevel);
        // Exactly one warning is expected, naming the channel that was not found.
        QCOMPARE(texts.filter(QStringLiteral("[SensitivityViewModel]:")).size(), 1);
        QVERIFY(texts.filter(QStringLiteral("[SensitivityViewModel]:")).first().contains(warning));
    }
};

QTEST_MAIN(TestSensitivityViewModel)
#include "tst_sensitivityviewmodel.moc"
