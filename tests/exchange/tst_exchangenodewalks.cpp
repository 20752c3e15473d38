/*
 * Builds small measurement trees by hand and checks which nodes the typed walks return, in which
 * order and with what ownership. The walks go level by level from the children of the starting
 * node, and results are compared by address, so an equal copy would not pass. The writable walk
 * must give the same nodes as the read-only one, with changes landing in the tree. Device lookup
 * and the data folder of the two session bases are checked beside them. Each test sets up its own
 * objects, so the order of the tests does not matter.
 */
#include "exchange/channelnode.h"
#include "exchange/dataexportsession.h"
#include "exchange/dataimportsession.h"
#include "exchange/devicenode.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"

#include <QtTest>

namespace {

// Only the channel's id is of interest; both uuids stay null.
QSharedPointer<ChannelNode> channel(int id)
{
    ChannelInfo info;
    info.id = id;
    return QSharedPointer<ChannelNode>::create(QUuid(), QUuid(), info);
}

// Reduces a result to plain addresses of the common base, so lists of different node types, const
// or not, can be compared with each other. The pointers own nothing and are valid only while the
// nodes live elsewhere.
template <typename T> QList<const BaseNode*> raw(const QList<QSharedPointer<T>>& nodes)
{
    QList<const BaseNode*> result;
    for (const auto& node : nodes)
        result.append(node.data());
    return result;
}

// Sessions are made by plugins; these do nothing of their own.
class BareExportSession : public DataExportSession
{
public:
    bool isValid() override { return false; }
    void reset() override {}
    void createConfigurationWidget(QLayout*) override {}
    void release() override {}
};

class BareImportSession : public DataImportSession
{
public:
    bool isValid() override { return false; }
    void reset() override {}
    void createConfigurationWidget(QLayout*) override {}
    void release() override {}
};

} // namespace

// The slots need no common setup, since each keeps its whole tree in local variables.
class TestExchangeNodeWalks : public QObject
{
    Q_OBJECT

private slots:
    void walksBreadthFirst();
    void nodeIsNeverItsOwnResult();
    void leafGivesEmptyLists();
    void nullChildIsSkipped();
    void writableFormMatchesAndChangesTheTree();
    void findDeviceAmongDirectChildren();
    void sessionsStartWithoutDataFolder();
};

// The device is added before the first channel and has two channels of its own. Level by level the
// order is c0, c1, c2; a walk that went down first would give c1, c2, c0.
void TestExchangeNodeWalks::walksBreadthFirst()
{
    MeasurementNode m;
    auto d1 = QSharedPointer<DeviceNode>::create(QUuid::createUuid());
    auto c0 = channel(0);
    auto c1 = channel(1);
    auto c2 = channel(2);
    auto p = QSharedPointer<ParameterNode>::create(QUuid(), QUuid(), ParameterInfo(), 5);
    m.addChild(d1);
    m.addChild(c0);
    d1->addChild(c1);
    d1->addChild(c2);
    c2->addChild(p);

    QCOMPARE(raw(m.childrenOfType<ChannelNode>(true)),
             (QList<const BaseNode*>{c0.data(), c1.data(), c2.data()}));
    QCOMPARE(raw(m.childrenOfType<ChannelNode>(false)), QList<const BaseNode*>{c0.data()});
    QCOMPARE(raw(m.childrenOfType<DeviceNode>(false)), QList<const BaseNode*>{d1.data()});
    QCOMPARE(raw(m.childrenOfType<ParameterNode>(true)), QList<const BaseNode*>{p.data()});
    // The parameter lies three levels down, so the walk over direct children finds none.
    QVERIFY(m.childrenOfType<ParameterNode>(false).isEmpty());
    // The results share ownership with the tree: they outlive it.
    auto tree = QSharedPointer<MeasurementNode>::create();
    tree->addChild(channel(9));
    const auto found = tree->childrenOfType<ChannelNode>(false);
    // A weak pointer keeps nothing alive, so it can tell afterwards whether the list alone still
    // holds the channel.
    const QWeakPointer<const ChannelNode> watch = found.first();
    tree.reset();
    QVERIFY(!watch.isNull());
    QCOMPARE(found.first()->id(), 9);
}

// The starting node has the type asked for, yet only its descendants count.
void TestExchangeNodeWalks::nodeIsNeverItsOwnResult()
{
    auto c = channel(0);
    auto inner = channel(1);
    c->addChild(inner);
    QCOMPARE(raw(c->childrenOfType<ChannelNode>(true)), QList<const BaseNode*>{inner.data()});
}

// The device asks for its own type too, which must also come back empty rather than with itself.
void TestExchangeNodeWalks::leafGivesEmptyLists()
{
    DeviceNode d(QUuid::createUuid());
    for (bool recursive : {false, true}) {
        QVERIFY(d.childrenOfType<ChannelNode>(recursive).isEmpty());
        QVERIFY(d.childrenOfType<DeviceNode>(recursive).isEmpty());
        QVERIFY(d.mutableChildrenOfType<ParameterNode>(recursive).isEmpty());
    }
}

// addChild() accepts a null pointer, so the walk has to step over it and still reach the sibling
// behind it.
void TestExchangeNodeWalks::nullChildIsSkipped()
{
    MeasurementNode m;
    auto c = channel(3);
    m.addChild(QSharedPointer<BaseNode>());
    m.addChild(c);
    QCOMPARE(raw(m.childrenOfType<ChannelNode>(true)), QList<const BaseNode*>{c.data()});
}

void TestExchangeNodeWalks::writableFormMatchesAndChangesTheTree()
{
    MeasurementNode m;
    auto d1 = QSharedPointer<DeviceNode>::create(QUuid::createUuid());
    auto d2 = QSharedPointer<DeviceNode>::create(QUuid::createUuid());
    auto p = QSharedPointer<ParameterNode>::create(QUuid(), QUuid(), ParameterInfo(), 1);
    m.addChild(d1);
    m.addChild(d2);
    d2->addChild(p);
    const auto devices = m.mutableChildrenOfType<DeviceNode>(true);
    // Same nodes in the same order, so an index from one form is valid in the other.
    QCOMPARE(raw(devices), raw(m.childrenOfType<DeviceNode>(true)));
    // Index 1 is the second device added, and the new name is read back through the test's own
    // pointer to it.
    devices.at(1)->setName("PD device");
    QCOMPARE(d2->name(), QString("PD device"));
    m.mutableChildrenOfType<ParameterNode>(true).first()->setValue(42);
    QCOMPARE(p->value(), QVariant(42));
}

// Of two direct children with the same uuid the later one is returned, and a device below another
// device is not found.
void TestExchangeNodeWalks::findDeviceAmongDirectChildren()
{
    MeasurementNode m;
    QCOMPARE(m.fileVersion(), 0);
    QVERIFY(m.uuid().isNull());
    const QUuid uuid = QUuid::createUuid();
    auto first = QSharedPointer<DeviceNode>::create(uuid);
    auto second = QSharedPointer<DeviceNode>::create(uuid);
    auto nested = QSharedPointer<DeviceNode>::create(QUuid::createUuid());
    m.addChild(first);
    m.addChild(second);
    second->addChild(nested);
    QCOMPARE(m.findDevice(uuid), second);
    // This uuid exists in the tree, but one level too deep for the lookup.
    QVERIFY(m.findDevice(nested->managedDeviceUuid()).isNull());
}

void TestExchangeNodeWalks::sessionsStartWithoutDataFolder()
{
    BareExportSession exportSession;
    BareImportSession importSession;
    QVERIFY(exportSession.dataPath().isEmpty());
    QVERIFY(importSession.dataPath().isEmpty());
    exportSession.setDataPath("/data");
    importSession.setDataPath("/other");
    // Both paths are read only after both were set, so a value shared between the sessions would
    // show up here.
    QCOMPARE(exportSession.dataPath(), QString("/data"));
    QCOMPARE(importSession.dataPath(), QString("/other"));
}

QTEST_GUILESS_MAIN(TestExchangeNodeWalks)
#include "tst_exchangenodewalks.moc"
