// A report's channel plot: its kind, type and text parameters, its entity, its destruction
// notice, and the repository of its rendered views.

#include "../core/coretestsupport.h"
#include "../data/containertestsupport.h"

#include "data/channels/parameter.h"
#include "data/data.h"
#include "db/channelplotentity.h"
#include "viewmodels/channelplot.h"
#include "viewmodels/channelplotview.h"
#include "viewmodels/channelplotviewrepository.h"
#include "workertestcase.h"

#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// The values of the plot's parameters by semantic, read where the parameters live.
QHash<int, QVariant> textParameters(const DataContainer& plot)
{
    // The lambda fills this local by reference, so the function relies on inWorker having run it
    // to the end before the return below.
    QHash<int, QVariant> values;
    inWorker([&] {
        const Data& data = *plot.data();
        for (const Parameter* parameter : data.findParameters(3, -1, -1)) {
            // Both bounds belong to the range: 10017 to 10020 pass and other semantics are left
            // out, which is why callers can expect exactly 4 entries.
            const int semantic = parameter->parameterInfo().semantic;
            if (semantic >= 10017 && semantic <= 10020)
                values.insert(semantic, parameter->value());
        }
    });
    return values;
}

} // namespace

class TestChannelPlot : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void aNewPlotHasItsTypeAndEmptyTexts()
    {
        ChannelPlot plot(ChannelPlot::TdrPlot);
        QCOMPARE(plot.semantic(), 9);
        QCOMPARE(plot.plotType(), 1);
        const QHash<int, QVariant> values = textParameters(plot);
        QCOMPARE(values.size(), 4);
        // value() also gives a null QVariant for a missing key, so it is the size check above that
        // shows these three exist; 10020 gets contains() beside isNull() for the same reason.
        for (int semantic : {10017, 10018, 10019})
            QVERIFY2(values.value(semantic).toString().isEmpty(),
                     qPrintable(QString::number(semantic)));
        QVERIFY(values.contains(10020) && values.value(10020).isNull());
    }

    void aStoredPlotKeepsItsTypeAndStore()
    {
        Db::ChannelPlotEntity entity;
        entity.setPlotKind(1);
        // Declared before stored and therefore destroyed after it, so the Data reference passed to
        // the second constructor stays valid as long as stored lives.
        ChannelPlot original(1);
        ChannelPlot stored(entity, *original.data());
        QCOMPARE(stored.semantic(), 9);
        QCOMPARE(stored.plotType(), 1);
        QCOMPARE(stored.entityId(), entity.id());
        QCOMPARE(textParameters(stored).size(), 4);
    }

    void setEntityAdoptsThePlotType()
    {
        ChannelPlot plot(1);
        // The spy is in place before the first setEntity, so the final count of 0 covers all three
        // calls, including the one that moves the plot type from 1 to 2.
        QSignalSpy semantic(&plot, &DataContainer::semanticChanged);
        Db::ChannelPlotEntity same(plot.channelPlotEntity());
        QVERIFY(!plot.setEntity(same));

        // The result of setEntity tells whether the plot changed: the untouched copy above gives
        // false, this one, which differs in the plot kind alone, gives true.
        Db::ChannelPlotEntity otherType(plot.channelPlotEntity());
        otherType.setPlotKind(2);
        QVERIFY(plot.setEntity(otherType));
        QCOMPARE(plot.plotType(), 2);

        // Whatever the record says, a channel plot stays a channel plot.
        Db::ChannelPlotEntity otherKind(plot.channelPlotEntity());
        // Copied after the plot took kind 2, this record differs in its semantic alone, so the
        // false below is about that field and nothing else.
        otherKind.setSemantic(7);
        QVERIFY(!plot.setEntity(otherKind));
        QCOMPARE(plot.semantic(), 9);
        QCOMPARE(semantic.count(), 0);
    }

    void destructionIsAnnouncedWhileTheChannelsExist()
    {
        auto plot = std::make_unique<ChannelPlot>(1);
        ChannelInfo info = floatInfo(5, QStringLiteral("PD"), 1);
        plot->addChannel(info, ManagedDeviceUuid());
        const ChannelKey key(plot->dataContainerUuid(), ManagedDeviceUuid(), 5);
        // Kept to compare addresses once the plot is gone; it must not be dereferenced after the
        // reset.
        ChannelPlot* address = plot.get();
        ChannelPlot* announced = nullptr;
        bool channelThere = false;
        // Sender and receiver share a thread, so the lambda runs inside plot.reset(). The notice
        // has to come while the plot's data still stands, as the lambda looks up the channel
        // through it; testing data() first turns missing data into a failed check instead of a
        // crash.
        connect(plot.get(), &ChannelPlot::destroyed, this, [&](ChannelPlot* destroyed) {
            announced = destroyed;
            channelThere = destroyed->data() && destroyed->data()->channel(key);
        });
        QSignalSpy spy(plot.get(), &ChannelPlot::destroyed);
        QVERIFY(spy.isValid());
        plot.reset();
        QCOMPARE(announced, address);
        QVERIFY(channelThere);
        QCOMPARE(spy.count(), 1);
    }

    void viewImagesAreAlwaysAnnounced()
    {
        ChannelPlotView view(QSize(400, 200), 1, -1);
        QCOMPARE(view.imageSize(), QSize(400, 200));
        QVERIFY(view.axesHidden());
        QVERIFY(view.image().isNull());
        QSignalSpy changed(&view, &ChannelPlotView::dataChanged);
        QImage image(400, 200, QImage::Format_ARGB32);
        // A new QImage has uninitialised pixels; filling it gives the comparison at the end
        // defined content.
        image.fill(Qt::white);
        view.setImage(image);
        view.setImage(image);
        // The second call passes the same image and still counts, so setImage must not skip equal
        // images. The signal carries the -1 given to the constructor.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(0).toInt(), -1);
        QCOMPARE(view.image(), image);
    }

    void repositoryKeepsLiveViewsAndDropsTheRest()
    {
        ChannelPlotViewRepository repository;
        auto plot = std::make_unique<ChannelPlot>(1);
        auto other = std::make_unique<ChannelPlot>(1);
        const QUuid uuid = plot->dataContainerUuid();
        QSharedPointer<ChannelPlotView> first =
            repository.channelPlotView(plot.get(), QSize(400, 200), true, -1);
        QSharedPointer<ChannelPlotView> second =
            repository.channelPlotView(plot.get(), QSize(200, 100), false, 3);
        QSharedPointer<ChannelPlotView> orphan =
            repository.channelPlotView(other.get(), QSize(400, 200), true, -1);
        QCOMPARE(repository.views(uuid), (QList<QSharedPointer<ChannelPlotView>>{first, second}));
        // Two views of plot and one of other make 3 entries, while the lookup by uuid above
        // returns just plot's two, in the order they were requested.
        QCOMPARE(repository.entryCount(), 3);
        // The first renderings hold the views until they have run.
        QVERIFY(waitForWorker());

        LogCapture log;
        repository.addView(plot.get(), {});
        QCOMPARE(log.messages(),
                 QStringList{QStringLiteral("[ChannelPlotViewRepository]: View is 0")});

        first.reset();
        QCOMPARE(repository.views(uuid), QList<QSharedPointer<ChannelPlotView>>{second});
        // Neither view nor container left: dropped as well.
        other.reset();
        orphan.reset();
        // Lookups skip a dropped view at once, but its entry goes later, hence the wait. From 3
        // entries, first goes although its plot still lives, orphan goes with its plot, and second
        // remains.
        QTRY_COMPARE_WITH_TIMEOUT(repository.entryCount(), 1, 10000);
        QCOMPARE(repository.views(uuid), QList<QSharedPointer<ChannelPlotView>>{second});
        QVERIFY(waitForWorker());
    }
};

CORVANE_TEST_MAIN_WITH(QGuiApplication, TestChannelPlot)
#include "tst_channelplot.moc"
