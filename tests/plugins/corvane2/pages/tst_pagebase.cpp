// The page base and the way the device builds and wires its pages: which types it builds, what a
// page shows before it is placed, which store a page writes, and the unit texts.

#include "pagefixture.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "pages/corvaneconfigurationwidget_v2.h"
#include "pages/corvanecontrolwidget_v2.h"
#include "pages/corvanedebugwidget_v2.h"
#include "pages/corvaneexpertwidget_v2.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

// The tests build a page on an offline device, raise a signal on one side and check what arrives
// on the other, with spies for device signals and the page's own child widgets for what the user
// would see. Functions ending in _data fill a table, and the test of the same name runs once per
// row. The page types are plain integers, and a type outside the table of the first test must
// yield no page. The last two tests leave the device out and construct a control page directly on
// two bare stores.
class TestPageBase : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once ahead of the first test, so the types are registered before a spy or
    // a connection needs them.
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void buildsAndWiresPages_data();
    void buildsAndWiresPages();
    void otherTypesBuildNothing();
    void connectionShownBeforePlaced_data();
    void connectionShownBeforePlaced();
    void configurationPageWiring();
    void controlPageGetsStateTexts();
    void debugPageWiring();
    void unitTexts_data();
    void unitTexts();
    void storeChoice();
};

namespace {

// What a page shows of the connection, in its own words.
QString connectionShown(QWidget* page)
{
    // Lookups go from one named child to the next and the first hit decides. For a stacked page
    // the answer is the object name of the current sub-page, such as "pageConnected", not a
    // visible text.
    if (auto* stack = page->findChild<QStackedWidget*>(QStringLiteral("stackedWidget")))
        return stack->currentWidget()->objectName();
    if (auto* label = page->findChild<QLabel*>(QStringLiteral("lblConnectState")))
        return label->text();
    if (auto* label = page->findChild<QLabel*>(QStringLiteral("lblConnectionState")))
        return label->text();
    // Reached only when none of the three widgets above exists. isEnabled() is also false when a
    // parent is disabled.
    if (auto* base = page->findChild<QWidget*>(QStringLiteral("baseWidget")))
        return base->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled");
    // No known indicator was found; an empty string equals no expected value in the tables, so the
    // comparison fails.
    return QString();
}

} // namespace

void TestPageBase::buildsAndWiresPages_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("connected");
    QTest::addColumn<QString>("disconnected");
    QTest::newRow("configuration") << 1 << "CorvaneConfigurationWidget_v2"
                                   << "Connected"
                                   << "Not connected";
    QTest::newRow("control") << 2 << "CorvaneControlWidget_v2"
                             << "pageConnected"
                             << "pageNotConnected";
    QTest::newRow("debug") << 4 << "CorvaneDebugWidget_v2"
                           << "Connected"
                           << "Not connected";
    QTest::newRow("expert") << 8 << "CorvaneExpertWidget_v2"
                            << "enabled"
                            << "disabled";
}

void TestPageBase::buildsAndWiresPages()
{
    QFETCH(int, type);
    QFETCH(QString, className);
    QFETCH(QString, connected);
    QFETCH(QString, disconnected);

    auto device = offlineDevice();
    PageWindow host;
    auto* page = host.build<CorvaneBaseWidget_v2>(*device, type);
    QVERIFY(page);
    QCOMPARE(host.layout->count(), 1);
    QCOMPARE(QString::fromLatin1(page->metaObject()->className()), className);
    QCOMPARE(page->parentWidget(), &host.window);
    // The debug page, type 4, is built and placed like the others, yet hasWidget must answer false
    // for it; for 1, 2 and 8 it must answer true.
    QCOMPARE(device->hasWidget(type), type != 4);

    // The device's connection reaches the page, the page's requests reach the device.
    QCOMPARE(connectionShown(page), disconnected);
    // The page already exists here, so this checks that it follows a live change, not just the
    // state at construction.
    openOffline(*device);
    QCOMPARE(connectionShown(page), connected);
    // The spies start after the device was opened, so nothing emitted while opening is counted.
    QSignalSpy opening(device.get(), &Corvane_v2::openIo);
    QSignalSpy closing(device.get(), &Corvane_v2::closeIo);
    // A count of exactly 1 also catches a connection made twice, which would give 2.
    emit page->connectDevice();
    QCOMPARE(opening.count(), 1);
    emit page->disconnectDevice();
    QCOMPARE(closing.count(), 1);
    // The loss of connection is reported by hand, so the check does not depend on closeIo leading
    // to it.
    device->onConnectionChanged(false);
    QCOMPARE(connectionShown(page), disconnected);
}

void TestPageBase::otherTypesBuildNothing()
{
    auto device = offlineDevice();
    PageWindow host;
    // 3 and 5 are sums of valid types (1 + 2 and 1 + 4), so code that tested single bits would
    // wrongly build a page for them.
    for (int type : {0, 3, 16, 5})
        QVERIFY(!host.build<QWidget>(*device, type));
    QCOMPARE(host.layout->count(), 0);
    // The search is recursive and also finds a page that was parented to the window but never put
    // in the layout.
    QVERIFY(host.window.findChildren<CorvaneBaseWidget_v2*>().isEmpty());
}

void TestPageBase::connectionShownBeforePlaced_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("shown");
    QTest::newRow("closed") << false << "pageNotConnected";
    QTest::newRow("open") << true << "pageConnected";
}

void TestPageBase::connectionShownBeforePlaced()
{
    QFETCH(bool, open);
    QFETCH(QString, shown);
    auto device = offlineDevice();
    // Opening comes before the page exists, so the page cannot learn of it from a later change
    // signal and must be given the current state.
    if (open)
        openOffline(*device);
    QWidget host;
    auto* layout = new RecordingLayout(&host, connectionShown);
    device->createWidget(2, layout);
    // The list must hold exactly one entry, so a wrong first state that is corrected afterwards
    // still fails.
    QCOMPARE(layout->seen, QStringList{shown});
}

void TestPageBase::configurationPageWiring()
{
    auto device = offlineDevice();
    PageWindow host;
    auto* page = host.build<CorvaneConfigurationWidget_v2>(*device, 1);
    QVERIFY(page);
    QSignalSpy firmware(device.get(), &Corvane_v2::firmwareUpdate);
    QSignalSpy notifications(device.get(), &AbstractDevice::notification);
    emit page->firmwareUpdate(QByteArray("image"), 2);
    emit page->notification(StatusWarning, QStringLiteral("look"), -1);
    QCOMPARE(firmware.count(), 1);
    QCOMPARE(firmware.at(0).at(0).toByteArray(), QByteArray("image"));
    QCOMPARE(notifications.count(), 1);
    QCOMPARE(notifications.at(0).at(1).toString(), QStringLiteral("look"));

    // The opposite direction: the device emits and the page's line edit must show the message.
    emit device->firmwareUpdateState(4, 0.0, QStringLiteral("Writing started"));
    QCOMPARE(named<QLineEdit>(page, "lblFirmwareUpdateState")->text(),
             QStringLiteral("Writing started"));
}

void TestPageBase::controlPageGetsStateTexts()
{
    auto device = offlineDevice();
    PageWindow host;
    auto* page = host.build<CorvaneControlWidget_v2>(*device, 2);
    QVERIFY(page);
    device->deviceStore()->update(1010, 4, 0);
    QCOMPARE(named<QProgressBar>(page, "progressState")->text(),
             QStringLiteral("Acquisation terminated"));
}

void TestPageBase::debugPageWiring()
{
    auto device = offlineDevice();
    // The log name is stored before the page is built and is needed again at the end of this test.
    device->dataStore()->update(1177, QStringLiteral("pd.log"), 0);
    PageWindow host;
    auto* page = host.build<CorvaneDebugWidget_v2>(*device, 4);
    QVERIFY(page);
    emit device->inspectEvent(0, {{QStringLiteral("text"), QStringLiteral("frame sent")}});
    // Only the end of the log is compared, which leaves open what stands before the bracket.
    QVERIFY(named<QPlainTextEdit>(page, "textLog")->toPlainText().endsWith("]: frame sent"));

    QSignalSpy logRequests(device.get(), &Corvane_v2::readLogFile);
    // The page's signal carries no name. The device has to add the stored "pd.log" when it passes
    // the request on.
    emit page->readLogFile();
    QCOMPARE(logRequests.count(), 1);
    QCOMPARE(logRequests.at(0).at(0).toString(), QStringLiteral("pd.log"));
}

void TestPageBase::unitTexts_data()
{
    QTest::addColumn<bool>("charge");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("no charge") << true << 0.0 << "0 C";
    QTest::newRow("100 pC") << true << 1e-10 << "100 pC";
    // Exact powers of ten sit on the prefix boundaries, where a small rounding error could give
    // "1000 pC" instead of "1 nC".
    QTest::newRow("1 nC") << true << 1e-9 << "1 nC";
    QTest::newRow("10 nC") << true << 1e-8 << "10 nC";
    QTest::newRow("100 nC") << true << 1e-7 << "100 nC";
    QTest::newRow("5 nC") << true << 5e-9 << "5 nC";
    // 1e-13 C is 0.1 pC, which rounds to 0 but keeps the pico prefix; only the exact zero above
    // reads "0 C".
    QTest::newRow("below pico") << true << 1e-13 << "0 pC";
    QTest::newRow("20 us") << false << 20000.0 << "20 µs";
    QTest::newRow("500 ns") << false << 500.0 << "500 ns";
    QTest::newRow("1 ms") << false << 1e6 << "1 ms";
    // Times go in as nanoseconds: 5e12 ns is 5000 s, hence 5 ks.
    QTest::newRow("5000 s") << false << 5e12 << "5 ks";
    QTest::newRow("pretrigger") << false << -2e6 << "-2 ms";
}

void TestPageBase::unitTexts()
{
    QFETCH(bool, charge);
    QFETCH(double, value);
    QFETCH(QString, text);
    BareStores stores({}, {});
    CorvaneControlWidget_v2 page(stores.user, stores.device);
    QCOMPARE(charge ? page.chargeText(value) : page.timeText(value), text);
}

void TestPageBase::storeChoice()
{
    // 1118 is in both stores and 2008 in the user store only, so the two ids take different
    // routes.
    BareStores stores({1118, 2008}, {1118});
    // Gives 2008 a held value of 50 before the spies exist, so this update is not counted.
    stores.user->update(2008, 50, 0);
    CorvaneControlWidget_v2 page(stores.user, stores.device);
    // The signal is overloaded, so QOverload has to pick the variant with two ints.
    QSignalSpy user(stores.user.data(),
                    QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged));
    QSignalSpy device(stores.device.data(),
                      QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged));

    // An id both stores hold is the device's.
    page.setParameterValue(1118, QByteArray("\xc0\xa8\x01\x02", 4));
    QCOMPARE(stores.device->changedParameters(), QList<int>{1118});
    QVERIFY(stores.user->changedParameters().isEmpty());
    QCOMPARE(device.count(), 1);
    // Status 1 goes with a change that is now pending. The extra parentheses keep the commas of
    // the list from splitting the macro's arguments.
    QCOMPARE(device.at(0), (QList<QVariant>{1118, 1}));
    // Setting a value leaves the held one untouched: it is still invalid, and the new bytes appear
    // only as the pending value.
    QCOMPARE(page.parameterValue(1118), QVariant());
    QCOMPARE(page.newParameterValue(1118), QVariant(QByteArray("\xc0\xa8\x01\x02", 4)));

    // The value the store holds, with nothing pending: refused at once.
    page.setParameterValue(2008, 50);
    // This count covers the whole test, so it also proves that writing 1118 raised nothing in the
    // user store.
    QCOMPARE(user.count(), 1);
    QCOMPARE(user.at(0), (QList<QVariant>{2008, -1}));
    QVERIFY(stores.user->changedParameters().isEmpty());
}

// Widgets need a QApplication, which this main creates before it runs the tests.
QTEST_MAIN(TestPageBase)

#include "tst_pagebase.moc"
