// The gain translator: the three gain parameters as the control page's slider, bandwidth and
// external power, and the page's actions written back into the store.

#include "common/parameterhandler.h"
#include "pages/corvanegaintranslator.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The handler is what a translator reads from and writes to by pointer, so each test declares its
// Store first and it outlives the translator.
struct Store
{
    Store()
        : handler(nullptr, QStringLiteral("[test]:"))
    {
        // All seven ids start with an invalid QVariant. The updates below fill four of them, which
        // leaves just 1058, 1053 and 1048 without a value until report() runs.
        for (int id : {1045, 1046, 1048, 1053, 1055, 1056, 1058})
            handler.add(id, QVariant());
        handler.update(1045, 0.0f, 0);
        handler.update(1046, 1.0f, 0);
        handler.update(1055, 0.0f, 0);
        handler.update(1056, 1.0f, 0);
    }
    // The three gains as the device reports them; the last report makes the state known.
    void report(float power, float remote, float local)
    {
        handler.update(1058, power, 0);
        handler.update(1053, remote, 0);
        handler.update(1048, local, 0);
    }
    ParameterHandler handler;
};

// Everything the translator emitted, in order, as text.
struct Recorder
{
    // The lambdas capture this and the connections have no context object, so they last as long as
    // the translator. A recorder must therefore stay at its address, and nothing may be emitted
    // once it is gone.
    explicit Recorder(CorvaneGainTranslator& translator)
    {
        QObject::connect(&translator, &CorvaneGainTranslator::gainBandwidth,
                         [this](PdBandwidthStates b) { lines << QString("bandwidth %1").arg(b); });
        QObject::connect(&translator, &CorvaneGainTranslator::gainExternalPower,
                         [this](bool on) { lines << QString("power %1").arg(on); });
        QObject::connect(
            &translator, &CorvaneGainTranslator::sliderData,
            [this](int min, int max, int value, double gain) {
                // A whole-numbered double prints without decimals, so a gain of 26.0 becomes "26"
                // in the expected lines.
                lines << QString("slider %1 %2 %3 %4").arg(min).arg(max).arg(value).arg(gain);
            });
    }
    QStringList lines;
};

} // namespace

class TestGainTranslator : public QObject
{
    Q_OBJECT

private slots:
    void reportsBecomeTheState_data();
    void reportsBecomeTheState();
    void nothingBeforeTheGainsAreKnown();
    void sliderWrites_data();
    void sliderWrites();
    void bandwidthWrites_data();
    void bandwidthWrites();
    void externalPowerWrites();
    void queuedConnectionsCarryTheBandwidth();
};

void TestGainTranslator::reportsBecomeTheState_data()
{
    QTest::addColumn<float>("power");
    QTest::addColumn<float>("remote");
    QTest::addColumn<float>("local");
    QTest::addColumn<QStringList>("emitted");
    // With power on, two positions share one remote step, and the steps run in the order 0, 2, 1,
    // 3. Remote 5 is step 1 of the high block, the third pair, so local 1 gives 2 * 2 + 1 = 5. The
    // gain is -24 + 6 * 5 = 6, plus 20 for high.
    QTest::newRow("external, high, block 1")
        << 1.0f << 5.0f << 1.0f << QStringList{"bandwidth 0", "power 1", "slider 0 7 5 26"};
    // Step 2 is the second pair, so local 0 gives position 2 and -24 + 6 * 2 = -12.
    QTest::newRow("external, low, block 2")
        << 1.0f << 2.0f << 0.0f << QStringList{"bandwidth 1", "power 1", "slider 0 7 2 -12"};
    // Without power the remote gain has no effect: bandwidth is 2 whatever its value, and the
    // slider shows the local gain alone, 6 per step.
    QTest::newRow("no external power")
        << 0.0f << 5.0f << 1.0f << QStringList{"bandwidth 2", "power 0", "slider 0 1 1 6"};
    // Together with the 0.4 row this places the on/off threshold between the two values.
    QTest::newRow("power 0.6 is on")
        << 0.6f << 0.0f << 0.0f << QStringList{"bandwidth 1", "power 1", "slider 0 7 0 -24"};
    QTest::newRow("power 0.4 is off")
        << 0.4f << 0.0f << 0.0f << QStringList{"bandwidth 2", "power 0", "slider 0 1 0 0"};
    // The bandwidth is already high at 3.5, yet the gain is -24 + 6 * 1 = -18, without the 20 seen
    // at remote 5.
    QTest::newRow("remote 3.5 is high, block 0")
        << 1.0f << 3.5f << 1.0f << QStringList{"bandwidth 0", "power 1", "slider 0 7 1 -18"};
    // A local value beyond the slider's maximum is passed on unclamped as position 2, and the gain
    // falls back to 0.
    QTest::newRow("local above 1 without power")
        << 0.0f << 0.0f << 2.0f << QStringList{"bandwidth 2", "power 0", "slider 0 1 2 0"};
}

void TestGainTranslator::reportsBecomeTheState()
{
    QFETCH(float, power);
    QFETCH(float, remote);
    QFETCH(float, local);
    QFETCH(QStringList, emitted);
    Store store;
    CorvaneGainTranslator translator(&store.handler);
    store.report(power, remote, local);
    // Connected only after the report, so the lines start empty and hold just what the updates
    // below cause.
    Recorder recorder(translator);
    // A report of another parameter changes nothing; one of the three emits the state.
    store.handler.update(1045, 0.0f, 0);
    QCOMPARE(recorder.lines, QStringList());
    // The value is the one already stored; a repeated report must still emit all three signals, in
    // the order of the expected list.
    store.handler.update(1048, local, 0);
    QCOMPARE(recorder.lines, emitted);
    recorder.lines.clear();
    translator.refresh();
    QCOMPARE(recorder.lines, emitted);
}

void TestGainTranslator::nothingBeforeTheGainsAreKnown()
{
    Store store;
    CorvaneGainTranslator translator(&store.handler);
    Recorder recorder(translator);
    translator.refresh();
    // Power and remote alone are not enough: the state stays unknown, and silent, until the local
    // gain has a value too.
    store.handler.update(1058, 1.0f, 0);
    store.handler.update(1053, 5.0f, 0);
    QCOMPARE(recorder.lines, QStringList());
    // A pending change of one of them keeps the page's last display.
    store.handler.update(1048, 1.0f, 0);
    recorder.lines.clear();
    store.handler.setValue(1048, 0.0f);
    QCOMPARE(recorder.lines, QStringList());
}

void TestGainTranslator::sliderWrites_data()
{
    QTest::addColumn<float>("power");
    QTest::addColumn<float>("remote");
    QTest::addColumn<int>("position");
    QTest::addColumn<QVariant>("newRemote");
    QTest::addColumn<float>("newLocal");
    // The inverse of the pair order used for reports. Position 6 is the fourth pair, step 3, so
    // remote becomes 4 + 3 = 7 and local 6 % 2 = 0. Position 3 is the second pair, step 2, so
    // remote becomes 2 and local 1.
    QTest::newRow("external, high, 6") << 1.0f << 5.0f << 6 << QVariant(7.0f) << 0.0f;
    QTest::newRow("external, low, 3") << 1.0f << 1.0f << 3 << QVariant(2.0f) << 1.0f;
    // An invalid QVariant stands for no write to the remote gain at all.
    QTest::newRow("no power, 1") << 0.0f << 5.0f << 1 << QVariant() << 1.0f;
}

void TestGainTranslator::sliderWrites()
{
    QFETCH(float, power);
    QFETCH(float, remote);
    QFETCH(int, position);
    QFETCH(QVariant, newRemote);
    QFETCH(float, newLocal);
    Store store;
    CorvaneGainTranslator translator(&store.handler);
    store.report(power, remote, power > 0.5f ? 0.0f : 1.0f);
    QList<int> written;
    // Connected after report(), so the list holds only ids changed by setSliderValue(), in the
    // order written. Status 1 is what counts as a write here.
    connect(&store.handler, QOverload<int, int>::of(&ParameterHandler::parameterStatusChanged),
            [&written](int id, int status) {
                if (status == 1)
                    written.append(id);
            });
    translator.setSliderValue(position);
    // The remote stage first, then the local one.
    if (newRemote.isValid()) {
        QCOMPARE(store.handler.newValue(1053), newRemote);
        QCOMPARE(written.first(), 1053);
    } else {
        QVERIFY(!written.contains(1053));
    }
    QCOMPARE(store.handler.newValue(1048).toFloat(), newLocal);
}

void TestGainTranslator::bandwidthWrites_data()
{
    QTest::addColumn<float>("remote");
    QTest::addColumn<int>("button");
    QTest::addColumn<float>("written");
    // Switching moves the remote gain by 4 and keeps its step: 2 becomes 6, and 6 becomes 2. The
    // buttons use the numbers of the emitted bandwidth, 0 for high and 1 for low.
    QTest::newRow("high on 2") << 2.0f << 0 << 6.0f;
    QTest::newRow("low on 6") << 6.0f << 1 << 2.0f;
    // The fraction survives, 3.5 + 4 = 7.5. For this write 3.5 still counts as the low block,
    // although a report of it shows high.
    QTest::newRow("high on 3.5") << 3.5f << 0 << 7.5f;
}

void TestGainTranslator::bandwidthWrites()
{
    QFETCH(float, remote);
    QFETCH(int, button);
    QFETCH(float, written);
    Store store;
    CorvaneGainTranslator translator(&store.handler);
    store.report(1.0f, remote, 0.0f);
    translator.setBandwidth(button);
    QCOMPARE(store.handler.newValue(1053), QVariant(written));
}

void TestGainTranslator::externalPowerWrites()
{
    Store store;
    CorvaneGainTranslator translator(&store.handler);
    store.report(0.0f, 0.0f, 0.0f);
    translator.setExternalPower(true);
    QCOMPARE(store.handler.newValue(1058).toFloat(), 1.0f);
    // Stands in for the device confirming the switch, so that switching off starts from a reported
    // 1.
    store.handler.update(1058, 1.0f, 0);
    translator.setExternalPower(false);
    QCOMPARE(store.handler.newValue(1058).toFloat(), 0.0f);
}

void TestGainTranslator::queuedConnectionsCarryTheBandwidth()
{
    Store store;
    CorvaneGainTranslator translator(&store.handler);
    // A queued connection copies its argument through the meta-type system, so the enum must be
    // registered under the plain name used in the signal, which is checked once a translator
    // exists.
    QCOMPARE(QMetaType::type("PdBandwidthStates"), qMetaTypeId<PdBandwidthStates>());
    QObject receiver;
    QList<PdBandwidthStates> seen;
    connect(
        &translator, &CorvaneGainTranslator::gainBandwidth, &receiver,
        [&seen](PdBandwidthStates b) { seen.append(b); }, Qt::QueuedConnection);
    store.report(1.0f, 1.0f, 0.0f);
    // Delivery needs the event loop, which this macro keeps running while it waits. Exactly one
    // entry is expected, because only the last of the three reports completes the state.
    QTRY_COMPARE(seen, QList<PdBandwidthStates>{PdBandwidthLow});
}

QTEST_MAIN(TestGainTranslator)
#include "tst_gaintranslator.moc"
