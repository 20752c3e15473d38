#pragma once

// Helpers of the plot screen tests: a task on a registered cable whose measurements carry the
// PD channels a test fills directly through their channel views.

#include "../../core/coretestsupport.h"
#include "../../viewmodels/plots/plottestsupport.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "data/parameters/parameterhelper.h"
#include "db/cableentity.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmenttypeentity.h"
#include "processing/mapping/pdeventdata.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/curvestatistics.h"
#include "viewmodels/pdeventchannelview.h"

#include <QStringList>
#include <QWidget>

// The cable phase the fixtures use: the registered cable has one segment on it.
constexpr int CablePhase = 1;

inline Cable* registerCable(double length, double velocity)
{
    Db::CableEntity entity;
    entity.setId(QUuid::createUuid());
    entity.setVoltage(12000.0);
    Db::SegmentTypeEntity type;
    type.setId(Db::SegmentTypeEntity::CableTypeId);
    Db::SegmentDescriptionEntity description;
    description.setType(type);
    description.setVelocity(velocity);
    Db::SegmentEntity& segment = entity.createSegment(CablePhase, QUuid::createUuid());
    segment.setIndex(0);
    segment.setLength(length);
    segment.setDetail(description);
    CoreContext::instance()->cableManager()->registerSegmentDescription(description);
    return CoreContext::instance()->cableManager()->registerCable(entity);
}

// Every view of the type that the models opened on the channel; the plot's models each have one.
template <typename View>
QList<QSharedPointer<View>> viewsOf(Measurement* measurement, const ChannelKey& key)
{
    QList<QSharedPointer<View>> result;
    const QSharedPointer<AbstractChannel> channel = measurement->data()->channel(key);
    if (!channel)
        return result;
    const auto views = CoreContext::instance()->channelViewRepository()->views(channel.data());
    for (const QSharedPointer<AbstractChannelView>& view : views) {
        if (const QSharedPointer<View> typed = view.template dynamicCast<View>())
            result.append(typed);
    }
    return result;
}

inline PdEventData tdrEvent(int id, const ChannelKey& channel, int phase, double first,
                            double second, int classification = 0x04)
{
    PdEventData data(PdEventId(id), id, channel, phase);
    data.setTimes(first, second);
    data.setNearEnd(true);
    data.setClassification(classification);
    return data;
}

// A task on a cable with one measurement of the kind holding a PD event and a PD channel of the
// phase.
struct TdrDataFixture : PlotFixture
{
    TdrDataFixture(double length, double velocity, int kind = 7, int phase = CablePhase)
    {
        if (length > 0.0)
            task->setCableId(registerCable(length, velocity)->id());
        measurement = addMeasurement(kind);
        events = addChannel(measurement, 10001, phase, 1, 3);
        pd = addChannel(measurement, 10002, phase, 2, 2, QStringLiteral("PD"));
    }

    void setPd(const QVector<QPointF>& points)
    {
        CurveStatistics statistics;
        if (!points.isEmpty()) {
            double low = points.first().y();
            double high = low;
            for (const QPointF& point : points) {
                low = qMin(low, point.y());
                high = qMax(high, point.y());
            }
            statistics.valid = true;
            statistics.bounds =
                QRectF(QPointF(points.first().x(), low), QPointF(points.last().x(), high));
        }
        for (const auto& view : viewsOf<ChannelView>(measurement, pd))
            view->setData(points, statistics);
    }
    void setChunks(const QList<Timespan>& spans)
    {
        for (const auto& view : viewsOf<ChannelView>(measurement, pd))
            view->setChunkTimeSpans(spans);
    }
    void setEvents(const QList<PdEventData>& list)
    {
        for (const auto& view : viewsOf<PdEventChannelView>(measurement, events))
            view->setEvents(list, qMakePair(0.0, 1000.0));
    }

    Measurement* measurement = nullptr;
    ChannelKey events;
    ChannelKey pd;
};

// Entry of a plot screen test. The cable plan is a Qt Quick scene; the software renderer draws it
// offscreen.
#define CORVANE_PLOT_SCREEN_TEST_MAIN(TestObject)                                                  \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        qputenv("QT_QUICK_BACKEND", "software");                                                   \
        setUpProgramIdentity();                                                                    \
        std::vector<char*> args = testArguments(argc, argv);                                       \
        int appArgc = static_cast<int>(args.size()) - 1;                                           \
        QApplication app(appArgc, args.data());                                                    \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// The widgets of a page that Tab reaches, in its order from the page's window on; its overview
// and detail plots by those names, the others by their object names.
inline QStringList tabOrderOf(QWidget& page, QWidget* overview, QWidget* details)
{
    QWidget* window = page.window();
    QStringList names;
    for (QWidget* widget = window->nextInFocusChain(); widget != window;
         widget = widget->nextInFocusChain()) {
        if (widget->focusPolicy() == Qt::NoFocus || !page.isAncestorOf(widget))
            continue;
        names << (widget == overview  ? QStringLiteral("overview")
                  : widget == details ? QStringLiteral("details")
                                      : widget->objectName());
    }
    return names;
}
