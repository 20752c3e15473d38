// Entity wrappers: null rules, identity, states, translation of catalogue names; and the
// repository base's rules for adding entities.

#include "db/abstractrepository.h"
#include "db/abstracttranslatableentity.h"
#include "db/channelplotentity.h"
#include "db/datacontainerentity.h"
#include "db/measuremententity.h"

#include <QCoreApplication>
#include <QMap>
#include <QTranslator>
#include <QtTest>

using Ferra::Entities::Enumerations::EntityState;

namespace {

// A catalogue item as the segment-type wrapper is: its own context and disambiguation.
class TestCatalogueEntity : public Db::AbstractTranslatableEntity
{
public:
    // The wrapper gets a fresh entity of its own, while the name stays in the wrapper, so copies
    // share the entity but not a later setName.
    explicit TestCatalogueEntity(const QString& name)
        : AbstractTranslatableEntity(std::make_shared<Ferra::Entities::Entity>())
        , m_name(name)
    {}
    QString name() const override { return m_name; }
    void setName(const QString& name) override { m_name = name; }
    // Supplies the context and disambiguation under which a name is looked up. A name the
    // installed translators don't hold under them comes back unchanged, because translate returns
    // its source text when it finds nothing.
    QString translateName(const QString& text) const override
    {
        // The UTF-8 buffer is a temporary that lives until the end of this full expression, long
        // enough for the call. The -1 means no plural count, so a "%n" in the text would stay as
        // it is.
        return QCoreApplication::translate("SegmentType", text.toUtf8().constData(),
                                           "Translated name of segment type", -1);
    }

private:
    QString m_name;
};

// The least repository that follows the adding rules of the base.
class TestRepository : public Db::AbstractRepository
{
public:
    // When true, the removal callback in add reports failure without touching the cache, which
    // reaches the refusal for an entry that can't be removed.
    bool failRemoval = false;
    // Holds wrappers by value, yet each shares its entity with the copies outside, so a state set
    // through such a copy is what add finds here.
    QMap<QUuid, Db::DataContainerEntity> cache;

    void shutdown() override {}
    bool load() override { return loadResult; }
    bool loadResult = true;

    // Finds what is cached under the id and leaves the decision, with its warning, to the base's
    // mayAdd. The cache is written only after mayAdd agrees; a refusal by an active entry leaves
    // that entry in place.
    bool add(const Db::DataContainerEntity& entity)
    {
        const auto it = cache.constFind(entity.id());
        // Points into the map, or is null when the id is unknown. Once the callback has removed
        // the entry the pointer must not be read again.
        const Db::AbstractEntity* cached = it == cache.constEnd() ? nullptr : &it.value();
        if (!mayAdd(entity, cached, "[TestRepository]:", "TestEntity",
                    [&] { return !failRemoval && cache.remove(entity.id()) == 1; }))
            return false;
        cache.insert(entity.id(), entity);
        return true;
    }
};

// Builds a wrapper with its own entity. The default id is made anew at each call, so only callers
// that pass an id get two entities with the same one. The state is set last, so nothing done
// before can alter it.
Db::DataContainerEntity entityInState(EntityState state, const QUuid& id = QUuid::createUuid())
{
    Db::DataContainerEntity entity;
    entity.setId(id);
    entity.entity()->SetEntityState(state);
    return entity;
}

} // namespace

// QtTest runs the slots in the order declared here, and a slot ending in _data fills the rows for
// the slot it is named after.
class TestEntities : public QObject
{
    Q_OBJECT

private slots:
    void nullDataContainer();
    void nullBaseComparison();
    void identityIsTheEntityObject();
    void storedStates_data();
    void storedStates();
    void channelPlotKind();
    void translatedName_data();
    void translatedName();
    void repositoryAddRules();
    void repositoryInit();
};

void TestEntities::nullDataContainer()
{
    // Default construction makes an entity, so this wrapper isn't null and its semantic is 0; the
    // one built from nullptr below answers -1.
    Db::DataContainerEntity made;
    QCOMPARE(made.semantic(), 0);
    QVERIFY(!made.isNull());

    Db::DataContainerEntity null(nullptr);
    // The quiet getters log nothing.
    static QStringList messages;
    // A message handler is a plain function pointer, so its lambda can capture nothing and needs a
    // static list, which is emptied before use.
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    const int semantic = null.semantic();
    const QString path = null.path();
    const QUuid id = null.id();
    const bool isNew = null.isNew();
    const bool stored = null.isStored();
    // The handler is put back before the first check, since a failing check returns from the slot
    // and would leave it installed.
    qInstallMessageHandler(previous);
    QCOMPARE(semantic, -1);
    QCOMPARE(path, QString());
    QCOMPARE(id, QUuid());
    // Without an entity both isNew and isStored are false, so neither can be taken as the opposite
    // of the other.
    QVERIFY(!isNew);
    QVERIFY(!stored);
    QCOMPARE(messages, QStringList());
}

void TestEntities::nullBaseComparison()
{
    Db::DataContainerEntity null(nullptr);
    // An expected warning must be announced before the call that logs it, one announcement per
    // message; one that never arrives fails the test.
    QTest::ignoreMessage(QtWarningMsg, "[DataContainerEntity]: Entity is Null!");
    null.setPath(QStringLiteral("task"));
    QTest::ignoreMessage(QtWarningMsg, "[DataContainerEntity]: Entity is Null!");
    null.setSemantic(8);
    QCOMPARE(null.path(), QString());

    Db::DataContainerEntity otherNull(nullptr);
    QTest::ignoreMessage(QtWarningMsg, "[Cable]: Entity is Null!");
    // Two null wrappers aren't equal, not even to each other, and the comparison warns.
    QVERIFY(!(null == otherNull));
    QTest::ignoreMessage(QtWarningMsg, "[Cable]: Entity is Null!");
    QVERIFY(!null.isValid());
}

void TestEntities::identityIsTheEntityObject()
{
    const QUuid id = QUuid::createUuid();
    Db::DataContainerEntity first = entityInState(EntityState::New, id);
    Db::DataContainerEntity second = entityInState(EntityState::New, id);
    QCOMPARE(first.id(), second.id());
    // Equal ids aren't enough: each call made its own entity object, and equality asks for the
    // same object.
    QVERIFY(!(first == second));

    // Wrappers of one entity: equal only with equal path and semantic.
    Db::DataContainerEntity copy(first.entity());
    QVERIFY(first == copy);
    // The path belongs to the wrapper, not to the shared entity, so first keeps its own and the
    // two now differ.
    copy.setPath(QStringLiteral("elsewhere"));
    QVERIFY(!(first == copy));

    // A copy shares the entity: a change through it is seen through the original.
    Db::DataContainerEntity shared = first;
    shared.entity()->SetEntityState(EntityState::Deleted);
    QVERIFY(first.isDeleted());
}

void TestEntities::storedStates_data()
{
    // States travel as plain numbers and are cast back to the enum in storedStates. Only 0 and 2
    // count as stored; for 2, isStored and isModified are true and the other four checks false.
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("stored");
    QTest::newRow("unchanged") << 0 << true;
    QTest::newRow("new") << 1 << false;
    QTest::newRow("modified") << 2 << true;
    QTest::newRow("deleted") << 3 << false;
    QTest::newRow("replaced") << 8 << false;
}

void TestEntities::storedStates()
{
    QFETCH(int, state);
    QFETCH(bool, stored);
    const auto entity = entityInState(static_cast<EntityState>(state));
    QCOMPARE(entity.isStored(), stored);
    QCOMPARE(entity.isUnchanged(), state == 0);
    QCOMPARE(entity.isNew(), state == 1);
    QCOMPARE(entity.isModified(), state == 2);
    QCOMPARE(entity.isDeleted(), state == 3);
    QCOMPARE(entity.isReplaced(), state == 8);
}

void TestEntities::channelPlotKind()
{
    Db::ChannelPlotEntity plot;
    QCOMPARE(plot.plotKind(), 0);
    Db::ChannelPlotEntity copy = plot;
    QVERIFY(copy == plot);
    // The plot kind takes part in equality: both wrappers start at 0, and 3 against 0 makes them
    // differ.
    copy.setPlotKind(3);
    QVERIFY(!(copy == plot));
    Db::MeasurementEntity measurement;
    QVERIFY(measurement.isValid());
}

void TestEntities::translatedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("catalogue only") << QStringLiteral("Cable") << QStringLiteral("Kabel");
    QTest::newRow("own context only")
        << QStringLiteral("Transition joint") << QStringLiteral("Übergangsmuffe");
    QTest::newRow("catalogue then own context")
        << QStringLiteral("Joint") << QStringLiteral("Verbindungsmuffe");
    QTest::newRow("in neither") << QStringLiteral("Cast-resin") << QStringLiteral("Cast-resin");
}

void TestEntities::translatedName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/fixtures/catalogue_de.qm")));
    // If the comparison below fails, the removal is skipped, but the translator's destructor still
    // takes it out of the application.
    QCoreApplication::installTranslator(&translator);
    const TestCatalogueEntity entity(name);
    QCOMPARE(entity.translatedName(), expected);
    QCoreApplication::removeTranslator(&translator);
}

void TestEntities::repositoryAddRules()
{
    TestRepository repository;
    const QUuid id = QUuid::createUuid();

    const auto active = entityInState(EntityState::Unchanged, id);
    // Put straight into the cache, since add refuses an entity that isn't new.
    repository.cache.insert(id, active);
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("[TestRepository]: TestEntity %1 already added "
                                                   "to repository and is still active!")
                                        .arg(id.toString())));
    QVERIFY(!repository.add(entityInState(EntityState::New, id)));

    // A cached entry flagged Deleted goes first, then the new one is added.
    active.entity()->SetEntityState(EntityState::Deleted);
    const auto replacement = entityInState(EntityState::New, id);
    QVERIFY(repository.add(replacement));
    // Equality is by entity object, so this shows the new entity took the place of the old one
    // with the same id.
    QVERIFY(repository.cache.value(id) == replacement);

    replacement.entity()->SetEntityState(EntityState::Deleted);
    repository.failRemoval = true;
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("[TestRepository]: TestEntity %1 already added "
                                                   "to repository, flagged as deleted but can't "
                                                   "be removed!")
                                        .arg(id.toString())));
    QVERIFY(!repository.add(entityInState(EntityState::New, id)));

    // Has a fresh id, so nothing cached is in the way and the refusal comes from its state alone.
    const auto unchanged = entityInState(EntityState::Unchanged);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("[TestRepository]: TestEntity %1 "
                                                                 "isn't new!")
                                                      .arg(unchanged.id().toString())));
    QVERIFY(!repository.add(unchanged));
    QVERIFY(!repository.cache.contains(unchanged.id()));
}

void TestEntities::repositoryInit()
{
    TestRepository repository;
    QVERIFY(!repository.isInitialized());
    repository.loadResult = false;
    // Fails because load does; the second call gets past load and fails on the null manager.
    // Neither may leave the repository marked as initialized.
    QVERIFY(!repository.init(nullptr));
    QVERIFY(!repository.isInitialized());
    repository.loadResult = true;
    // Loaded, but never given a database manager.
    QVERIFY(!repository.init(nullptr));
    QVERIFY(!repository.isInitialized());
}

// Creates a QCoreApplication, which installing a translator needs, and no GUI, so the test runs
// without a display.
QTEST_GUILESS_MAIN(TestEntities)
#include "tst_entities.moc"
