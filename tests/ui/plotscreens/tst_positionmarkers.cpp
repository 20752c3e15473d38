// Picking one of several important-position markers hit by one click in the mapping view.

#include "plotscreentestsupport.h"

#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "devices/taskcontroller.h"
#include "plots/mappingplotwidget.h"
#include "plots/plotcursor.h"
#include "ui/kit/tableview.h"
#include "ui/plotscreens/importantpositionsselectiondialog.h"
#include "ui/plotscreens/mappingplot.h"
#include "viewmodels/plots/mappingplotviewmodel.h"
#include "workertestcase.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// A cable whose three phases are one segment of the length.
Cable* registerThreePhaseCable(double length)
{
    Db::CableEntity entity;
    entity.setId(QUuid::createUuid());
    entity.setVoltage(12000.0);
    Db::SegmentTypeEntity type;
    type.setId(Db::SegmentTypeEntity::CableTypeId);
    Db::SegmentDescriptionEntity description;
    description.setType(type);
    description.setVelocity(1.6e8);
    for (int phase : {0, 1, 2}) {
        Db::SegmentEntity& segment = entity.createSegment(phase, QUuid::createUuid());
        segment.setIndex(0);
        segment.setLength(length);
        segment.setDetail(description);
    }
    // Phase 0 goes on behind a joint at the middle of the cable.
    Db::SegmentTypeEntity jointType;
    jointType.setId(Db::SegmentTypeEntity::JointTypeId);
    Db::SegmentDescriptionEntity jointDescription;
    jointDescription.setType(jointType);
    Db::SegmentEntity& joint = entity.createSegment(0, QUuid::createUuid());
    joint.setIndex(1);
    joint.setLength(0.0);
    joint.setDetail(jointDescription);
    CoreContext::instance()->cableManager()->registerSegmentDescription(description);
    CoreContext::instance()->cableManager()->registerSegmentDescription(jointDescription);
    return CoreContext::instance()->cableManager()->registerCable(entity);
}

PdEventData pdEvent(int id, const ChannelKey& channel, int phase, double position)
{
    PdEventData event(PdEventId(id), id, channel, phase);
    event.setAmplitudes(1e-10, 5e-11);
    event.setPositions(position, 100.0 - position);
    event.setTestVoltage(10000.0);
    event.setClassification(0x04);
    event.setOperationMode(2);
    return event;
}

// Twenty events at one spot per phase give each phase one important position.
struct MarkerFixture : PlotFixture
{
    MarkerFixture()
    {
        task->setCableId(registerThreePhaseCable(100.0)->id());
        measurement = addMeasurement(7);
        for (int phase : {0, 1, 2})
            channels.insert(phase, addChannel(measurement, 10001, phase, 1 + phase, 3));
        plot = std::make_unique<MappingPlot>();
        plot->setLiveMode(false);
        plot->setTask(task.get());
        // The view models open their channel views on the worker.
        settle();
        int id = 1;
        for (int phase : {0, 1, 2}) {
            QList<PdEventData> events;
            for (int i = 0; i < 20; ++i)
                events << pdEvent(id++, channels.value(phase), phase, 40.0 + phase);
            for (const auto& view : viewsOf<PdEventChannelView>(measurement, channels.value(phase)))
                view->setEvents(events, qMakePair(0.0, 100.0));
        }
    }

    // Markers are made anew whenever a phase's events change: they are final once every phase
    // shows all its events and nothing is left queued.
    bool markersFinal()
    {
        for (int phase : {0, 1, 2}) {
            if (plot->viewModel(phase)->events().size() != 20 || markerOf(phase) == 0)
                return false;
        }
        settle();
        return true;
    }

    int markerOf(int phase) const
    {
        const auto cursors = plot->viewModel(phase)->importantPositionCursors();
        return cursors.isEmpty() ? 0 : cursors.first()->id();
    }

    Measurement* measurement = nullptr;
    QHash<int, ChannelKey> channels;
    std::unique_ptr<MappingPlot> plot;
};

// Runs the handler on the next dialog of the kind that opens. The dialog runs its own event loop;
// on a busy machine the first look may come before it is up, so it looks again every few
// milliseconds, for at most ten seconds. The flag tells whether a dialog was handled.
std::shared_ptr<bool>
onNextDialog(const std::function<void(ImportantPositionsSelectionDialog*)>& handler)
{
    auto handled = std::make_shared<bool>(false);
    auto* timer = new QTimer;
    timer->setInterval(5);
    QDeadlineTimer deadline(10000);
    QObject::connect(timer, &QTimer::timeout, [timer, handler, handled, deadline]() {
        auto* dialog =
            qobject_cast<ImportantPositionsSelectionDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            dialog =
                qobject_cast<ImportantPositionsSelectionDialog*>(QApplication::activePopupWidget());
        if (!dialog && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog) {
            *handled = true;
            handler(dialog);
        }
    });
    timer->start();
    return handled;
}

} // namespace

class TestPositionMarkers : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void cleanup() { finishQueuedJobs(); }

    void threeMarkersOpenTheList()
    {
        MarkerFixture fixture;
        fixture.plot->show();
        QTRY_VERIFY(fixture.markersFinal());
        const QList<int> hit{fixture.markerOf(2), fixture.markerOf(0), fixture.markerOf(1)};

        int rows = 0;
        QString title;
        int firstId = -1;
        bool firstSelected = false;
        const auto handled = onNextDialog([&](ImportantPositionsSelectionDialog* dialog) {
            title = dialog->windowTitle();
            rows = dialog->view()->model()->rowCount();
            firstId = dialog->selectedCursorId();
            firstSelected = fixture.plot->plotWidget()->isCursorSelected(firstId);
            const QModelIndex second = dialog->view()->model()->index(1, 0);
            dialog->view()->setCurrentIndex(second);
            emit dialog->view()->doubleClicked(second);
        });
        fixture.plot->onMultipleCursorsClicked(hit, Qt::LeftButton);
        QVERIFY(*handled);
        QCOMPARE(title, QStringLiteral("Position Marker Selection"));
        QCOMPARE(rows, 3);
        QCOMPARE(firstId, fixture.markerOf(0));
        QVERIFY(firstSelected);
        QVERIFY(fixture.plot->plotWidget()->isCursorSelected(fixture.markerOf(1)));
        QVERIFY(fixture.plot->findChildren<ImportantPositionsSelectionDialog*>().isEmpty());

        // A hundred clicks leave no dialog behind.
        for (int i = 0; i < 100; ++i) {
            const auto rejected =
                onNextDialog([](ImportantPositionsSelectionDialog* dialog) { dialog->reject(); });
            fixture.plot->onMultipleCursorsClicked(hit, Qt::LeftButton);
            QVERIFY(*rejected);
        }
        QVERIFY(fixture.plot->findChildren<ImportantPositionsSelectionDialog*>().isEmpty());
    }

    void markerWithAJointIsSelectedDirectly()
    {
        MarkerFixture fixture;
        fixture.plot->show();
        QTRY_VERIFY(fixture.markerOf(0) != 0);
        // Joint markers come from the current task's cable.
        TaskManager* tasks = CoreContext::instance()->taskManager();
        QVERIFY(tasks);
        Task* current = tasks->createTask();
        QVERIFY(current);
        current->setCableId(fixture.task->cableId());
        CoreContext::instance()->taskController()->setCurrentMeasurementTask(
            current->taskEntity().id());
        QCOMPARE(CoreContext::instance()->taskController()->currentTask(), current);
        fixture.plot->setJointsVisibility(false);
        fixture.plot->setJointsVisibility(true);
        const auto joints =
            fixture.plot->findChildren<PlotCursor*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(joints.size(), 1);
        const int marker = fixture.markerOf(0);
        fixture.plot->onMultipleCursorsClicked({joints.first()->id(), marker}, Qt::LeftButton);
        QVERIFY(fixture.plot->plotWidget()->isCursorSelected(marker));
        QVERIFY(fixture.plot->findChildren<ImportantPositionsSelectionDialog*>().isEmpty());
    }

    void clicksThatOpenNoList()
    {
        MarkerFixture fixture;
        fixture.plot->show();
        QTRY_VERIFY(fixture.markersFinal());
        const int marker = fixture.markerOf(0);
        // Other buttons and single hits open nothing; an unknown second hit gives no list and
        // selects nothing.
        fixture.plot->onMultipleCursorsClicked({marker, fixture.markerOf(1)}, Qt::RightButton);
        fixture.plot->onMultipleCursorsClicked({marker}, Qt::LeftButton);
        fixture.plot->onMultipleCursorsClicked({marker, 987654}, Qt::LeftButton);
        QVERIFY(!fixture.plot->plotWidget()->isCursorSelected(marker));
        QVERIFY(fixture.plot->findChildren<ImportantPositionsSelectionDialog*>().isEmpty());
    }
};

CORVANE_PLOT_SCREEN_TEST_MAIN(TestPositionMarkers)

#include "tst_positionmarkers.moc"
