#pragma once

// Shared by the segment-editing screen tests: an entry that runs headless with Qt Quick on the
// software renderer and the program's folders below the test's own, the program's embedded
// database with its catalogue, and a three-phase cable whose phases hold sections of two cable
// types of different insulations joined by joints, between two named stations with cities.

#include "../../cables/viewmodels/viewmodelfixture.h"
#include "../../core/coretestsupport.h"
#include "uitestsupport.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/station.h"
#include "core/globalconfiguration.h"
#include "db/cableentity.h"
#include "datafolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace CableScreens {

using ViewModelFixture::cableManager;

// The catalogue's extra types: two insulations and a cable type of each, and a joint type.
struct Catalogue
{
    SegmentIsolation* xlpe = nullptr;
    SegmentIsolation* pilc = nullptr;
    SegmentDescription* xlpeType = nullptr;
    SegmentDescription* pilcType = nullptr;
    SegmentDescription* jointType = nullptr;
};

inline SegmentIsolation* registerIsolation(const QString& name, double velocity, const QUuid& id)
{
    Db::SegmentInsulationEntity entity;
    entity.setId(id);
    entity.setName(name);
    entity.setVelocity(velocity);
    return cableManager()->registerSegmentIsolation(entity);
}

// A cable type created and stored the way the type editor does it.
inline SegmentDescription* storedCableType(const QString& name, SegmentIsolation* isolation)
{
    SegmentDescription* type = cableManager()->addSegmentDescription();
    if (!type)
        return nullptr;
    type->setSegmentType(cableManager()->segmentType(Db::SegmentTypeEntity::CableTypeId));
    type->setSegmentIsolation(isolation);
    type->setName(name);
    type->save();
    return type;
}

inline Catalogue& catalogue()
{
    static Catalogue types;
    if (!types.xlpe) {
        // A user-defined insulation is drawn in a colour taken from its id: fixed ids give the
        // screens and pictures of every run the same two clearly different colours (a blue and
        // an ochre) instead of random ones that may be pale or alike.
        types.xlpe =
            registerIsolation(QStringLiteral("XLPE"), 1.56e8,
                              QUuid(QStringLiteral("{003a5fcd-68a1-4c1e-9d2b-5e0f7c3a1b01}")));
        types.pilc =
            registerIsolation(QStringLiteral("PILC"), 1.6e8,
                              QUuid(QStringLiteral("{00cd853f-68a1-4c1e-9d2b-5e0f7c3a1b02}")));
        types.xlpeType = storedCableType(QStringLiteral("NA2XS(F)2Y 1x240"), types.xlpe);
        types.pilcType = storedCableType(QStringLiteral("NAKBA 3x150"), types.pilc);
        types.jointType = CableModelFixture::Catalogue::jointType();
    }
    return types;
}

// "X120 J P80" : X a section of the XLPE type, P of the PILC type, J a joint; the number is
// metres.
inline QList<QUuid> addPhase(Db::CableEntity& entity, unsigned int phase, const QString& layout)
{
    const Catalogue& types = catalogue();
    QList<QUuid> ids;
    unsigned int position = 0;
    for (const QString& item : layout.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        Db::SegmentEntity& segment = entity.createSegment(phase, QUuid::createUuid());
        segment.setIndex(position++);
        segment.setLength(item.mid(1).isEmpty() ? 0.0 : item.mid(1).toDouble());
        segment.setInstallationDate(QDate(2011, 5, 17));
        const QChar kind = item.at(0);
        const SegmentDescription* description = kind == QLatin1Char('J')   ? types.jointType
                                                : kind == QLatin1Char('P') ? types.pilcType
                                                                           : types.xlpeType;
        segment.setDetail(description->entity());
        ids.append(segment.id());
    }
    return ids;
}

struct FixtureCable
{
    Cable* cable = nullptr;
    QList<QUuid> phases[3];
};

// A registered cable of the design (1 single-core, 2 three-core, 3 three single-core) with the
// layouts as its phases (an empty layout leaves the phase empty).
inline FixtureCable makeCable(int design, const QStringList& layouts,
                              const QDate& installed = QDate(2011, 5, 17))
{
    FixtureCable made;
    Db::CableEntity entity = CableModelFixture::cableRecord();
    entity.setNumber(QStringLiteral("K-%1").arg(QUuid::createUuid().toString().mid(1, 6)));
    entity.setInstallationDate(installed);
    for (int phase = 0; phase < layouts.size() && phase < 3; ++phase)
        made.phases[phase] = addPhase(entity, static_cast<unsigned int>(phase), layouts.at(phase));
    made.cable = cableManager()->registerCable(entity);
    if (!made.cable)
        return made;
    made.cable->setCableType(design);
    Station* a = ViewModelFixture::addStation(QStringLiteral("Nordhafen"), QStringLiteral("Kiel"));
    Station* b = ViewModelFixture::addStation(QStringLiteral("Suedpark"), QStringLiteral("Kiel"));
    made.cable->setStationA(a);
    made.cable->setStationB(b);
    return made;
}

// The fixture cable of the screens: three phases of sections of both types.
inline FixtureCable threePhaseCable()
{
    return makeCable(2, {QStringLiteral("X120 J P80 J X200"), QStringLiteral("X120 J P80 J X200"),
                         QStringLiteral("X150 J X250")});
}

template <typename T> T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qWarning("missing child %s", name);
    return found;
}

inline void click(QWidget* parent, const char* name)
{
    QAbstractButton* button = child<QAbstractButton>(parent, name);
    QVERIFY(button);
    QVERIFY2(button->isEnabled(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace CableScreens

// The program's folders lie below the test's own folder; each run starts with an empty data
// folder, so nothing a former run stored (types of the same names) is met again.
#define CORVANE_CABLE_SCREEN_TEST_MAIN(TestObject)                                                 \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        DataFolder::remove(QDir::current().absoluteFilePath(QStringLiteral("data")));              \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                   \
        qputenv("QT_QUICK_BACKEND", "software");                                                   \
        setUpProgramIdentity();                                                                    \
        std::vector<char*> args = testArguments(argc, argv);                                       \
        int appArgc = static_cast<int>(args.size()) - 1;                                           \
        QApplication app(appArgc, args.data());                                                    \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
