// The channel plot view model: its texts, user data and image follow the channel plot through
// the shared views, every notification carries the key and is followed by `changed`.

#include "fixtures/reportfixture.h"

#include "data/channelinfo.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/channels/pdeventchannel.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parametersemantic.h"
#include "devices/interface/channeldata.h"
#include "reports/channelplotviewmodel.h"
#include "viewmodels/channelplot.h"
#include "viewmodels/channelplotview.h"
#include "viewmodels/channelplotviewrepository.h"

#include <cmath>
#include <memory>

using ReportFixture::LogCapture;
using ReportFixture::waitForWorker;

namespace {

// The number itself has no meaning to the tests. It must come back in each notification, which is
// why the recorded lines end in 42.
constexpr int Key = 42;

// A TDR plot with its four texts set.
std::unique_ptr<ChannelPlot> plotWith(const QString& title, const QString& additionalTitle,
                                      const QString& description, const QVariant& userData)
{
    auto plot = std::make_unique<ChannelPlot>(ChannelPlot::TdrPlot);
    ParameterHelper::setChannelPlotTitle(plot.get(), title);
    ParameterHelper::setChannelPlotAdditionalTitle(plot.get(), additionalTitle);
    ParameterHelper::addChannelPlotDescription(plot.get(), description);
    ParameterHelper::setChannelPlotUserData(plot.get(), userData);
    // The texts are set through the worker's queue, so the plot is handed out once that is done. A
    // null result means the wait failed.
    return waitForWorker() ? std::move(plot) : nullptr;
}

// Draws a PD curve with one located event into the plot, as a TDR plot holds them.
bool addCurveAndEvent(ChannelPlot* plot)
{
    return ReportFixture::fillTdrPlot(plot, 0, ManagedDeviceUuid(QUuid::createUuid()), 1);
}

ParameterKey keyOf(const ChannelPlot& plot, int semantic)
{
    // The cast to const Data and the typed null pointer select the overload that returns a const
    // parameter. The search uses the empty device and -1 for both remaining numbers.
    const Parameter* parameter =
        static_cast<const Data&>(*plot.data())
            .findParameterBySemantic(ManagedDeviceUuid(), semantic, -1, -1,
                                     static_cast<QList<const Parameter*>*>(nullptr));
    // An empty key stands for a parameter that was not found. The removal test passes it on to
    // removeParameter, whose result it checks.
    return parameter ? parameter->key() : ParameterKey();
}

// Every notification of the view model as "signal value key", in order.
class Recorder
{
public:
    // The connections belong to the model, but the lambdas write into this recorder through a
    // captured pointer. The recorder therefore has to live as long as the model can still send
    // signals. The tests create it after the model, with nothing sent between its end and the
    // model's.
    explicit Recorder(ChannelPlotViewModel* model)
    {
        // A title change to L2 becomes "title 'L2' 42". All signals go into the same list, so the
        // order of a specific signal and the `changed` after it can be compared as well.
        const auto text = [this](const char* name, const QString& value, int key) {
            m_lines.append(QStringLiteral("%1 '%2' %3").arg(QLatin1String(name), value).arg(key));
        };
        QObject::connect(model, &ChannelPlotViewModel::titleChanged, model,
                         [=](QString v, int k) { text("title", v, k); });
        QObject::connect(model, &ChannelPlotViewModel::additionalTitleChanged, model,
                         [=](QString v, int k) { text("additionalTitle", v, k); });
        QObject::connect(model, &ChannelPlotViewModel::descriptionChanged, model,
                         [=](QString v, int k) { text("description", v, k); });
        QObject::connect(model, &ChannelPlotViewModel::userDataChanged, model,
                         [=](QVariant v, int k) {
                             // An invalid value and an empty string would both print as nothing,
                             // so the invalid one gets a word of its own.
                             text("userData", v.isValid() ? v.toString() : "invalid", k);
                         });
        QObject::connect(model, &ChannelPlotViewModel::imageChanged, model,
                         [=](int k) { m_lines.append(QStringLiteral("image %1").arg(k)); });
        QObject::connect(model, &ChannelPlotViewModel::changed, model,
                         [=](int k) { m_lines.append(QStringLiteral("changed %1").arg(k)); });
    }
    QStringList lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};

// Lets queued view notifications arrive.
void settle()
{
    // QVERIFY in a helper returns from the helper only. A failed wait marks the test as failed,
    // but the calling test goes on.
    QVERIFY(waitForWorker());
    // Handling one event can post the next, so the queue is worked off several times. The tests
    // also use this to show that no signal comes, where there is no value to wait for.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// The tests that record signals follow one order: fill the plot, create the model, wait until its
// values have arrived, settle, and only then attach the recorder. Attached earlier, it would also
// collect the notifications of the first binding.
class TestChannelPlotViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void existingValuesAreThereOnceBound();
    void textChangesAreAnnouncedOnlyWhenTheyDiffer();
    void userDataIsAnnouncedEvenWhenUnchanged();
    void removingATextParameter_data();
    void removingATextParameter();
    void secondTitleParameterIsRefused();
    void everyImageRefreshIsAnnounced();
};

void TestChannelPlotViewModel::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
}

void TestChannelPlotViewModel::existingValuesAreThereOnceBound()
{
    const auto plot = plotWith("L1", "120 m", "Near the joint", 17);
    QVERIFY(plot);
    ChannelPlotViewModel model(plot.get(), Key);
    QCOMPARE(model.key(), Key);
    QCOMPARE(model.channelPlot(), plot.get());
    // The views are filled by the worker; nothing else happens to the plot meanwhile.
    QTRY_COMPARE(model.title(), QStringLiteral("L1"));
    QTRY_COMPARE(model.additionalTitle(), QStringLiteral("120 m"));
    QTRY_COMPARE(model.description(), QStringLiteral("Near the joint"));
    QTRY_COMPARE(model.userData().toInt(), 17);
}

void TestChannelPlotViewModel::textChangesAreAnnouncedOnlyWhenTheyDiffer()
{
    const auto plot = plotWith("L1", "120 m", "Near the joint", 17);
    QVERIFY(plot);
    ChannelPlotViewModel model(plot.get(), Key);
    QTRY_COMPARE(model.title(), QStringLiteral("L1"));
    QTRY_COMPARE(model.description(), QStringLiteral("Near the joint"));
    // Late notifications from the binding have to pass before the recorder listens, because the
    // next check expects an empty record.
    settle();
    Recorder recorder(&model);

    // The same text again: neither the view nor the view model has anything to say.
    ParameterHelper::setChannelPlotTitle(plot.get(), "L1");
    settle();
    // The slots are called by name, as if the view had reported a change, although the text is the
    // same. This tests the view model's own comparison apart from the view's. The strings must
    // follow when a slot is renamed.
    QMetaObject::invokeMethod(&model, "onTitleViewChanged");
    QMetaObject::invokeMethod(&model, "onDescriptionViewChanged");
    QVERIFY2(recorder.lines().isEmpty(), qPrintable(recorder.lines().join(", ")));

    // A new text from anywhere reaches the view model, the specific signal first.
    ParameterHelper::setChannelPlotTitle(plot.get(), "L2");
    // Waiting for the title before the next text is set fixes the order of the two pairs in the
    // record.
    QTRY_COMPARE(model.title(), QStringLiteral("L2"));
    ParameterHelper::setChannelPlotAdditionalTitle(plot.get(), "80 m");
    QTRY_COMPARE(model.additionalTitle(), QStringLiteral("80 m"));
    QCOMPARE(recorder.lines(), QStringList({"title 'L2' 42", "changed 42",
                                            "additionalTitle '80 m' 42", "changed 42"}));
}

void TestChannelPlotViewModel::userDataIsAnnouncedEvenWhenUnchanged()
{
    const auto plot = plotWith("L1", "", "", 17);
    QVERIFY(plot);
    ChannelPlotViewModel model(plot.get(), Key);
    QTRY_COMPARE(model.userData().toInt(), 17);
    settle();
    Recorder recorder(&model);

    // Each notification of the user data view is passed on, with the same value too.
    QMetaObject::invokeMethod(&model, "onUserDataChanged");
    QMetaObject::invokeMethod(&model, "onUserDataChanged");
    // Two calls with the unchanged 17 give two full pairs, unlike the texts, where an equal value
    // is dropped.
    QCOMPARE(recorder.lines(),
             QStringList({"userData '17' 42", "changed 42", "userData '17' 42", "changed 42"}));

    recorder.clear();
    ParameterHelper::setChannelPlotUserData(plot.get(), 23);
    QTRY_COMPARE(model.userData().toInt(), 23);
    QCOMPARE(recorder.lines(), QStringList({"userData '23' 42", "changed 42"}));
}

void TestChannelPlotViewModel::removingATextParameter_data()
{
    QTest::addColumn<int>("semantic");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("description with text")
        << int(ParameterSemanticChannelPlotDescription) << "Near the joint"
        << QStringList({"description '' 42", "changed 42"});
    // The text goes from empty to empty when the parameter is removed, so there is no difference
    // to announce.
    QTest::newRow("empty description")
        << int(ParameterSemanticChannelPlotDescription) << "" << QStringList();
    QTest::newRow("title with text") << int(ParameterSemanticChannelPlotTitle) << "L3"
                                     << QStringList({"title '' 42", "changed 42"});
    QTest::newRow("additional title with text")
        << int(ParameterSemanticChannelPlotAdditionalTitle) << "5 m"
        << QStringList({"additionalTitle '' 42", "changed 42"});
    // The user data is announced on removal whatever it held.
    QTest::newRow("user data") << int(ParameterSemanticChannelPlotUserData) << ""
                               << QStringList({"userData 'invalid' 42", "changed 42"});
}

void TestChannelPlotViewModel::removingATextParameter()
{
    QFETCH(int, semantic);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // Only the parameter under test gets the text and the others are set empty, so a line in the
    // record can come from the removed one alone. The user data is invalid in each row.
    const auto plot =
        plotWith(semantic == ParameterSemanticChannelPlotTitle ? text : "",
                 semantic == ParameterSemanticChannelPlotAdditionalTitle ? text : "",
                 semantic == ParameterSemanticChannelPlotDescription ? text : "", QVariant());
    QVERIFY(plot);
    ChannelPlotViewModel model(plot.get(), Key);
    // An empty text looks the same before and after binding, so there is nothing to wait for and
    // settle() has to be enough.
    if (!text.isEmpty()) {
        QTRY_VERIFY(model.title() == text || model.additionalTitle() == text ||
                    model.description() == text);
    }
    settle();
    Recorder recorder(&model);

    QVERIFY(plot->removeParameter(keyOf(*plot, semantic)));
    settle();
    QCOMPARE(recorder.lines(), expected);
    QVERIFY(model.title().isEmpty() && model.additionalTitle().isEmpty() &&
            model.description().isEmpty());

    // The view is let go: a parameter of the semantic added later is bound anew.
    recorder.clear();
    // The description is used for the second round because it has a helper that adds a new
    // parameter. Were the old view still held, the new text would not arrive.
    if (semantic == ParameterSemanticChannelPlotDescription) {
        ParameterHelper::addChannelPlotDescription(plot.get(), "Again");
        QTRY_COMPARE(model.description(), QStringLiteral("Again"));
    }
}

void TestChannelPlotViewModel::secondTitleParameterIsRefused()
{
    const auto plot = plotWith("First", "", "", QVariant());
    QVERIFY(plot);
    ChannelPlotViewModel model(plot.get(), Key);
    QTRY_COMPARE(model.title(), QStringLiteral("First"));

    // The capture starts before the second title is added, since the message is logged in the
    // course of adding it.
    LogCapture log;
    ParameterInfo info;
    info.semantic = ParameterSemanticChannelPlotTitle;
    info.name = QStringLiteral("Channel Plot Title");
    // A device of its own tells the second title from the first, which is addressed further down
    // by the empty device.
    const ManagedDeviceUuid device(QUuid::createUuid());
    Parameter* second = plot->addParameter(info, device, nullptr, QStringLiteral("Second"));
    QVERIFY(second);
    QVERIFY(log.contains("m_titleView already created!"));

    // The title stays bound to the first parameter.
    const ParameterKey secondKey = second->key();
    plot->setParameterValue(secondKey, QStringLiteral("Second changed"));
    // The title must not change here, so the test lets everything arrive first instead of waiting
    // for a value.
    settle();
    QCOMPARE(model.title(), QStringLiteral("First"));
    // The earlier comparison would also pass if the model had stopped listening altogether. This
    // change shows that the first parameter is still bound.
    ParameterHelper::setStringParameterValue(plot.get(), ParameterSemanticChannelPlotTitle,
                                             ManagedDeviceUuid(), -1, -1, "First changed");
    QTRY_COMPARE(model.title(), QStringLiteral("First changed"));
}

void TestChannelPlotViewModel::everyImageRefreshIsAnnounced()
{
    const auto plot = plotWith("L1", "", "", QVariant());
    QVERIFY(plot);
    QVERIFY(addCurveAndEvent(plot.get()));
    ChannelPlotViewRepository* repository = ReportFixture::core()->channelPlotViewRepository();
    // The view model gets its image through a view it registers in the shared repository. The
    // count before tells that exactly one is added, and the last entry is taken as the model's.
    const int before = repository->views(plot->dataContainerUuid()).size();
    ChannelPlotViewModel model(plot.get(), Key);
    const QList<QSharedPointer<ChannelPlotView>> views =
        repository->views(plot->dataContainerUuid());
    QCOMPARE(views.size(), before + 1);
    const QSharedPointer<ChannelPlotView> view = views.last();
    QCOMPARE(view->imageSize(), QSize(400, 200));
    QVERIFY(view->axesHidden());
    // The picture is not there right after construction, so its size is waited for.
    QTRY_COMPARE(model.image().size(), QSize(400, 200));
    // Something is drawn: the picture is not one colour.
    const QImage drawn = model.image();
    bool varied = false;
    // Each pixel is compared with the top left one, and both loops stop at the first that differs.
    for (int y = 0; y < drawn.height() && !varied; ++y)
        for (int x = 0; x < drawn.width() && !varied; ++x)
            varied = drawn.pixel(x, y) != drawn.pixel(0, 0);
    QVERIFY(varied);
    settle();

    Recorder recorder(&model);
    const QImage same = view->image();
    // Images are not compared with the previous one: setting the same one twice is announced
    // twice. The record is read without waiting, so the notification has to arrive within
    // setImage.
    view->setImage(same);
    view->setImage(same);
    QCOMPARE(recorder.lines(), QStringList({"image 42", "changed 42", "image 42", "changed 42"}));
    QCOMPARE(model.image(), same);

    QImage red(400, 200, QImage::Format_RGB32);
    red.fill(Qt::red);
    // An image of other content, but of the size the view already has, replaces the drawn one in
    // the model.
    view->setImage(red);
    QCOMPARE(model.image(), red);
}

// The moc file is included below since the class with Q_OBJECT lives in this cpp file.
REPORT_TEST_MAIN(TestChannelPlotViewModel)
#include "tst_channelplotviewmodel.moc"
