/*
 * Checks the small value types used as keys and texts: ChannelKey and ParameterKey, the typed
 * uuids, PdEventId, PhaseRoute and the uuid text functions. The tests cover equality, hashing,
 * validity, debug output, meta-type names and the way from text to value and back. They share no
 * state apart from the meta-type registry, which keyMetaTypesAreDistinct fills before it looks up
 * names.
 */
#include "core/corecontext.h"
#include "data/channelkey.h"
#include "data/pdeventid.h"
#include "data/phaseroute.h"
#include "data/uuidtext.h"

#include <QtTest>

#include <type_traits>

// Channel and parameter keys must never stand for one another.
static_assert(!std::is_convertible<ChannelKey, ParameterKey>::value, "distinct key types");
// is_convertible looks at one direction only, so the reverse needs its own check.
static_assert(!std::is_convertible<ParameterKey, ChannelKey>::value, "distinct key types");

class TestKeys : public QObject
{
    Q_OBJECT
private slots:
    void keysCompareAllThreeFields();
    void validityLooksAtTheIdOnly();
    void keyMetaTypesAreDistinct();
    void pdEventIdComparesTheNumber();
    void phaseRouteText_data();
    void phaseRouteText();
    void uuidText();
};

void TestKeys::keysCompareAllThreeFields()
{
    const QUuid container = QUuid::createUuid();
    const ChannelKey a(container, QUuid::createUuid(), 3);
    // Shares container and number with the first key, so only the device uuid can tell the two
    // apart.
    const ChannelKey b(container, QUuid::createUuid(), 3);
    QVERIFY(a != b);
    QVERIFY(a == ChannelKey(a.containerUuid, a.deviceUuid, 3));
    QVERIFY(a != ChannelKey(a.containerUuid, a.deviceUuid, 4));

    QHash<ChannelKey, int> hash;
    hash.insert(a, 1);
    hash.insert(b, 2);
    // An equal key built anew replaces the value of the first entry: the size stays 2 and the
    // value goes from 1 to 3. This needs a hash that agrees with the comparison.
    hash.insert(ChannelKey(a.containerUuid, a.deviceUuid, 3), 3);
    QCOMPARE(hash.size(), 2);
    QCOMPARE(hash.value(a), 3);
    QCOMPARE(hash.value(b), 2);

    QString text;
    QDebug(&text) << a;
    // The key prints as a pair inside a pair, the container outside and device with number inside,
    // hence the two closing brackets after the 3.
    QVERIFY2(text.startsWith("QPair(QUuid(") && text.contains(",QPair(QUuid(") &&
                 text.contains(",3))"),
             qPrintable(text));
}

void TestKeys::validityLooksAtTheIdOnly()
{
    QVERIFY(!ChannelKey().isValid());
    // Two real uuids do not help a key whose number is -1, while the number 0 is valid even with
    // null uuids.
    QVERIFY(!ParameterKey(QUuid::createUuid(), QUuid::createUuid(), -1).isValid());
    QVERIFY(ParameterKey(QUuid(), QUuid(), 0).isValid());
    QCOMPARE(ChannelKey().id, -1);
    QVERIFY(ChannelKey().containerUuid.isNull() && ChannelKey().deviceUuid.isNull());
}

void TestKeys::keyMetaTypesAreDistinct()
{
    // Registration has to come first, since QMetaType::type finds a type by its text only after it
    // was registered.
    CoreContext::registerMetaTypes();
    const int channel = QMetaType::type("ChannelKey");
    const int parameter = QMetaType::type("ParameterKey");
    QVERIFY(channel != QMetaType::UnknownType);
    QVERIFY(parameter != QMetaType::UnknownType);
    QVERIFY(channel != parameter);
    for (const char* name : {"Timespan", "Metadata", "PdEventId", "ParameterInfo",
                             "ManagedDeviceUuid", "DataContainerUuid", "OperationMode"})
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    // A typed uuid has its own meta type, so a QVariant can tell a device from a plain uuid.
    QVERIFY(QMetaType::type("ManagedDeviceUuid") != QMetaType::type("QUuid"));

    // The typed uuids stay plain uuid values.
    const QUuid plain = QUuid::createUuid();
    const ManagedDeviceUuid device = plain;
    QHash<ManagedDeviceUuid, int> devices{{device, 1}};
    // Looking up with the plain uuid works because it converts to the typed one and hashes alike.
    QCOMPARE(devices.value(plain), 1);
    QCOMPARE(QUuid(device), plain);
    QCOMPARE(QVariant::fromValue(device).value<ManagedDeviceUuid>(), device);

    const ChannelKey key(QUuid::createUuid(), QUuid::createUuid(), 7);
    const QVariant variant = QVariant::fromValue(key);
    QCOMPARE(variant.userType(), channel);
    QCOMPARE(variant.value<ChannelKey>(), key);
}

void TestKeys::pdEventIdComparesTheNumber()
{
    QVERIFY(PdEventId(5) == PdEventId(5));
    QVERIFY(PdEventId(5) != PdEventId(6));
    QVERIFY(PdEventId().isNull());
    QVERIFY(!PdEventId(0).isNull());
    // Being null is not part of the comparison: a default id equals PdEventId(0) although only the
    // default one is null.
    QVERIFY(PdEventId() == PdEventId(0));

    QString text;
    QDebug(&text) << PdEventId(17);
    // Trimmed because QDebug may leave a space after the value.
    QCOMPARE(text.trimmed(), QStringLiteral("PdEventId [17]"));
}

void TestKeys::phaseRouteText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("target");

    const QUuid device("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}");
    const QString plain = PhaseRoute(2, device, 5).toString();
    QCOMPARE(plain, QStringLiteral("2:0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0:5"));
    QTest::newRow("own text") << plain << true << 2 << 5;
    QTest::newRow("with braces") << "2:" + device.toString() + ":5" << true << 2 << 5;
    // An invalid route still hands out the numbers it read, so the indexes alone do not show
    // whether a route can be used.
    QTest::newRow("source not set") << "1000:" + uuidToText(device) + ":5" << false << 1000 << 5;
    QTest::newRow("target not set") << "2:" + uuidToText(device) + ":1000" << false << 2 << 1000;
    QTest::newRow("no match") << "abc" << false << -1 << -1;
    // The uuid part is unreadable, which makes the route invalid, but both numbers around it are
    // kept.
    QTest::newRow("no uuid") << "2:xyz:5" << false << 2 << 5;
    // 99999999999 is larger than an int can hold (2147483647), so the source becomes -1 while the
    // target is still read as 5.
    QTest::newRow("number beyond int")
        << "99999999999:" + uuidToText(device) + ":5" << false << -1 << 5;
}

void TestKeys::phaseRouteText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, source);
    QFETCH(int, target);

    const PhaseRoute route(text);
    QCOMPARE(route.isValid(), valid);
    QCOMPARE(route.sourceIndex(), source);
    QCOMPARE(route.targetIndex(), target);
    if (valid) {
        QCOMPARE(route,
                 PhaseRoute(source, QUuid("{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}"), target));
        // Text made from a valid route must parse back to an equal one, also when the row's own
        // text was written with braces.
        QCOMPARE(PhaseRoute(route.toString()), route);
    }
}

void TestKeys::uuidText()
{
    QCOMPARE(uuidToText(QUuid()), QStringLiteral("00000000-0000-0000-0000-000000000000"));
    const QString created = createUuidText();
    // 32 hexadecimal digits and 4 hyphens, without the braces that QUuid::toString adds.
    QCOMPARE(created.size(), 36);
    QCOMPARE(created, created.toUpper());
    QVERIFY(!QUuid(created).isNull());
}

QTEST_GUILESS_MAIN(TestKeys)
#include "tst_keys.moc"
