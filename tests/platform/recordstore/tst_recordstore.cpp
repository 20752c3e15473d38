// The record store on SQLite and on a throwaway PostgreSQL cluster: every record kind's fields
// survive a write and a read, states follow the transaction rules, and values are bound.

#include "testpostgres.h"

#include "recordstore/cordbookmeasure.h"
#include "recordstore/databaseconfig.h"
#include "recordstore/pdfilerepository.h"
#include "recordstore/recordstorefacade.h"
#include "recordstore/repositorymanager.h"
#include "recordstore/transactionscope.h"

#include "cables/entities/cable.h"
#include "cables/entities/insulation.h"
#include "cables/entities/owner.h"
#include "cables/entities/phase.h"
#include "cables/entities/point.h"
#include "cables/entities/rating.h"
#include "cables/entities/segment.h"
#include "cables/entities/segmentdetail.h"
#include "cables/entities/segmenttype.h"
#include "cables/entities/station.h"
#include "cables/entities/switchgear.h"
#include "cables/entities/termination.h"

#include "pdmodel/pdfile.h"
#include "pdmodel/pdiecoverview.h"
#include "pdmodel/pdmappingevent.h"
#include "pdmodel/pdreport.h"
#include "pdmodel/pdsummary.h"
#include "pdmodel/pdtask.h"
#include "pdmodel/pdtaskinfo.h"

#include <QImage>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <QThread>
#include <QtTest>
#include <ctime>

#include <functional>

using namespace RecordStore;
using Ferra::Entities::Enumerations::EntityState;
using RecordStore::Database::DatabaseConfig;

namespace {

// Test values: variant 1 is written by Insert, variant 2 by Update.
QUuid uuid(int n, int variant)
{
    // Both numbers are written as padded decimal digits: uuid(1, 2) is
    // {00000001-0000-4000-8000-000000000002}. The record kinds use a different n for each id
    // field, so two id columns that were swapped or dropped show up in the comparison, and the
    // variant tells an updated id from the inserted one.
    return QUuid(QStringLiteral("{%1-0000-4000-8000-%2}")
                     .arg(n, 8, 10, QLatin1Char('0'))
                     .arg(variant, 12, 10, QLatin1Char('0')));
}
QString text(const char* field, int variant)
{
    // The quote, the semicolon and the comment marker would break or change a statement that had
    // the value pasted into its text, so such a value survives only when it is bound. For example,
    // text("name", 1) gives: name '1'; -- DROP TABLE cables;
    return QStringLiteral("%1 '%2'; -- DROP TABLE cables;").arg(QLatin1String(field)).arg(variant);
}
QDateTime time(int variant)
{
    // The variant is both the day of March and an addition to the milliseconds: time(1) is
    // 2024-03-01 10:20:30.457 and time(2) is 2024-03-02 10:20:30.458, in local time. The odd
    // milliseconds show a column that keeps whole seconds. Callers pass small sums such as v + 3,
    // which must stay a valid day.
    return QDateTime(QDate(2024, 3, variant), QTime(10, 20, 30, 456 + variant));
}
QImage image(int variant)
{
    // Width and height differ, so an image read back with its sides swapped does not compare
    // equal. The description made by value() is "2x3:ffff0000" for the red one and "2x3:ff0000ff"
    // for the blue one.
    QImage picture(2, 3, QImage::Format_ARGB32);
    picture.fill(variant == 1 ? Qt::red : Qt::blue);
    return picture;
}

// Turns a field into text, so that records of different kinds can be compared as plain string
// lists and a mismatch prints readably. The branch is chosen at compile time; a type without a
// branch of its own goes through QVariant, which must be able to turn it into a string.
template <class T> QString value(const T& v)
{
    if constexpr (std::is_same_v<T, QImage>) {
        return QString::number(v.width()) + QLatin1Char('x') + QString::number(v.height()) +
               QLatin1Char(':') + QString::number(v.pixel(0, 0), 16);
    } else if constexpr (std::is_same_v<T, QJsonObject>) {
        return QString::fromUtf8(QJsonDocument(v).toJson(QJsonDocument::Compact));
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        // Converted to UTC first, so the same instant gives the same text whether the record holds
        // it as local time or as UTC. An invalid time gives an empty string.
        return v.toUTC().toString(Qt::ISODateWithMs);
    } else if constexpr (std::is_same_v<T, QUuid>) {
        return v.toString();
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return QString::fromLatin1(v.toHex());
    } else if constexpr (std::is_same_v<T, QStringList>) {
        return v.join(QLatin1Char('|'));
    } else if constexpr (std::is_same_v<T, QMap<double, double>>) {
        // QMap iterates in key order, so the text does not depend on the order of insertion: {2.0:
        // 200, 1.5: 100} becomes "1.5=100,2=200".
        QStringList pairs;
        for (auto it = v.cbegin(); it != v.cend(); ++it)
            pairs << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
        return pairs.join(QLatin1Char(','));
    } else {
        return QVariant::fromValue(v).toString();
    }
}

// One record kind: how to fill every stored field and how to describe them for comparison.
struct Kind
{
    // Runs one step against the store, where variant is the step number. It puts the description
    // of the record as written into before and as read back into after. An empty failure means
    // that the step's own checks passed; the lists are worth comparing only then.
    std::function<void(RepositoryManager&, int variant, QStringList* before, QStringList* after,
                       QString* failure)>
        roundTrip;
};

// Builds the insert and update steps for T out of three functions: where its collection is, how to
// fill a record and how to describe it. The lambda captures copies of them, because it is called
// long after this function has returned.
template <class T>
Kind kind(std::function<CollectionPointer<T>(RepositoryManager&)> collection,
          std::function<void(T&, int)> fill, std::function<QStringList(T&)> describe)
{
    Kind k;
    k.roundTrip = [=](RepositoryManager& manager, int variant, QStringList* before,
                      QStringList* after, QString* failure) {
        auto records = collection(manager);
        if (variant == 1) {
            auto record = std::make_shared<T>();
            // The fixed id is what links the steps. Step 2 and the delete step start from a newly
            // fetched record, so whatever they see of step 1 has come through the store.
            record->SetId(uuid(999, 0));
            fill(*record, 1);
            *before = describe(*record);
            // Outside a transaction a successful Insert must itself move the record to Unchanged;
            // otherwise the setters of a later change would not start from a stored state.
            if (!records->Insert({record}))
                *failure = QStringLiteral("Insert failed");
            else if (record->EntityState() != EntityState::Unchanged)
                *failure = QStringLiteral("not Unchanged after Insert");
        } else {
            // The update starts from a record that was read, not from the one that was inserted.
            // It has to arrive as Unchanged, or the check for Modified below would prove nothing
            // about the setters.
            auto record = records->GetById(uuid(999, 0));
            if (!record || record->EntityState() != EntityState::Unchanged) {
                *failure = QStringLiteral("GetById gave no Unchanged record");
                return;
            }
            fill(*record, 2);
            *before = describe(*record);
            // Checked between the setters and the Update call, since a successful Update turns the
            // state back to Unchanged. The fill function must therefore go through setters that
            // mark the record as changed.
            if (record->EntityState() != EntityState::Modified)
                *failure = QStringLiteral("not Modified after the setters");
            else if (!records->Update({record}))
                *failure = QStringLiteral("Update failed");
            else if (record->EntityState() != EntityState::Unchanged)
                *failure = QStringLiteral("not Unchanged after Update");
        }
        bool ok = false;
        const auto all = records->GetAll(&ok);
        // The database is new for each kind, so exactly one row is expected after either step. An
        // Update that added a second row, or stored the record under another id, is caught here.
        // The return is needed because the lines below use the record found under the id.
        if (!ok || all.size() != 1 || !all.contains(uuid(999, 0))) {
            *failure = QStringLiteral("GetAll does not give the one record");
            return;
        }
        if (all.value(uuid(999, 0))->EntityState() != EntityState::Unchanged)
            *failure = QStringLiteral("GetAll record not Unchanged");
        *after = describe(*all.value(uuid(999, 0)));
        // Both ways of reading must give the same fields, so a column missing from one of the two
        // queries is noticed. A later check that fails overwrites an earlier message; any text
        // left in failure fails the step.
        auto byId = records->GetById(uuid(999, 0), &ok);
        if (!ok || !byId || describe(*byId) != *after)
            *failure = QStringLiteral("GetById differs from GetAll");
    };
    return k;
}

// Adds the delete step to a kind. Steps 1 and 2 are passed on unchanged, and step 3 removes the
// row they stored. Step 3 does not touch before and after, so the caller compares two empty lists
// and only the failure text counts.
template <class T>
Kind deletable(Kind k, std::function<CollectionPointer<T>(RepositoryManager&)> collection)
{
    // The old function is copied out first because k.roundTrip is replaced on the next line; the
    // new lambda captures this copy and calls it for the first two steps.
    auto roundTrip = k.roundTrip;
    k.roundTrip = [=](RepositoryManager& manager, int variant, QStringList* before,
                      QStringList* after, QString* failure) {
        if (variant < 3) {
            roundTrip(manager, variant, before, after, failure);
            return;
        }
        // Works only after steps 1 and 2 on the same database, as it fetches the row that they
        // left behind.
        auto records = collection(manager);
        auto record = records->GetById(uuid(999, 0));
        // Delete is given a record already marked Deleted. It must keep that state after the row
        // is gone, and a second Delete of the same record must still report success, so deleting
        // can be repeated without harm.
        record->SetEntityState(EntityState::Deleted);
        if (!records->Delete({record}) || records->GetById(uuid(999, 0)))
            *failure = QStringLiteral("Delete left the row");
        else if (record->EntityState() != EntityState::Deleted)
            *failure = QStringLiteral("a deleted record must stay Deleted");
        else if (!records->Delete({record}))
            *failure = QStringLiteral("Delete of a row already gone failed");
    };
    return k;
}

// T has to be named by the caller. The arguments are lambdas, from which the compiler cannot
// deduce the T inside std::function; with T given, they simply convert.
template <class T>
void add(QMap<QString, Kind>& all, const QString& key,
         std::function<CollectionPointer<T>(RepositoryManager&)> collection,
         std::function<void(T&, int)> fill, std::function<QStringList(T&)> describe)
{
    all.insert(key, deletable<T>(kind<T>(collection, fill, describe), collection));
}

// The table of record kinds, keyed by the name used in the test rows. The data function takes the
// keys from it and the test looks its kind up again by key, so a new ADD entry is enough to get a
// kind tested. The map is sorted, hence the rows run in alphabetical order.
QMap<QString, Kind> kinds()
{
    using namespace Cables::Entities;
    using namespace PD::Entities;
    using IR = Cables::Entities::Interfaces::IRating;
    QMap<QString, Kind> all;

// COLLECTION(CableRepositories, Ratings, Rating) becomes a function that returns
// m.CableRepositories()->Ratings(). The collection is looked up from the manager at each call,
// since every test row has a manager of its own.
#define COLLECTION(Unit, Name, Type)                                                               \
    std::function<CollectionPointer<Type>(RepositoryManager&)>(                                    \
        [](RepositoryManager& m) -> CollectionPointer<Type> { return m.Unit()->Name(); })
// The fill and describe lambdas are taken as variable arguments because the preprocessor splits at
// commas that are not inside parentheses, and braces do not protect the ones in the lambda bodies.
// __VA_ARGS__ puts the pieces back together with their commas.
#define ADD(key, Unit, Name, Type, ...)                                                            \
    add<Type>(all, QStringLiteral(key), COLLECTION(Unit, Name, Type), __VA_ARGS__)

    // In these entries the two lambdas belong together: a field set in the first is checked only
    // if the second lists it too. The values differ between variant 1 and variant 2, so an update
    // that skips a column leaves the old value behind and fails the comparison.
    ADD(
        "rating", CableRepositories, Ratings, Rating,
        [](Rating& r, int v) {
            r.SetCableID(uuid(1, v));
            r.SetTaskID(uuid(2, v));
            r.SetMeasureID(40 + v);
            r.SetModeId(7 + v);
            r.SetMeasureTime(time(v));
            // The two flags have opposite values in either variant, so reading one column into the
            // other's field is noticed.
            r.SetAutomatic(v == 1 ? IR::Yes : IR::No);
            r.SetOldCable(v == 1 ? IR::No : IR::Yes);
            r.SetEventselectionmodel(v == 1 ? IR::MedianEvents : IR::AverageEvents);
            r.SetComment(text("comment", v));
            // Gives 0.25 and then 0.5, which binary floating point holds exactly, so the text
            // comparison is not disturbed by rounding.
            r.setValue(0, uuid(3, v).toString(), 0.25 * v);
            // Days 3 and 4 of March, while the measure time above uses days 1 and 2, so the two
            // times cannot be mistaken for each other in any step.
            r.SetTimestamp(time(v + 2));
        },
        [](Rating& r) {
            return QStringList{value(r.cableID()),
                               value(r.taskID()),
                               value(r.measureID()),
                               value(r.modeId()),
                               value(r.measureTime()),
                               value(int(r.automatic())),
                               value(int(r.oldCable())),
                               value(int(r.eventselectionmodel())),
                               r.comment(),
                               value(r.rating()),
                               value(r.Timestamp())};
        });
    ADD(
        "station", CableRepositories, Stations, Station,
        [](Station& s, int v) {
            s.SetName(text("name", v));
            s.SetCity(text("city", v));
            s.SetDescrition(text("description", v));
            s.SetImage(image(v));
            // The point is an entity with its own id, handed over as an object. The station must
            // bring it back with its index and coordinates, not just its id. Variant 2 uses a new
            // id, so the update has to store a second point and refer to it.
            auto point = std::make_shared<Point>();
            point->SetId(uuid(4, v));
            point->SetIndex(3 + v);
            point->setLatitude(47.5 + v);
            point->setLongitude(9.25 + v);
            s.SetPoint(point);
        },
        [](Station& s) {
            // A station that comes back without its point gives empty strings in these places. The
            // list keeps its eight entries, and the comparison shows which ones are missing.
            const auto p = s.Point();
            return QStringList{s.Name(),
                               s.City(),
                               s.Description(),
                               value(s.Image()),
                               value(s.PointId()),
                               p ? value(p->Index()) : QString(),
                               p ? value(p->latitude()) : QString(),
                               p ? value(p->longitude()) : QString()};
        });
    ADD(
        "cable", CableRepositories, Cables, Cable,
        [](Cable& c, int v) {
            c.SetNumber(text("number", v));
            // The owner is passed as an object and checked by id and by name, so the cable has to
            // come back with the owner's data as well. The id changes with the variant, which
            // makes the update switch to another owner instead of renaming the first.
            auto owner = std::make_shared<Owner>();
            owner->SetId(uuid(5, v));
            owner->SetName(text("owner", v));
            c.SetOwner(owner);
            c.SetVoltage(10000.5 * v);
            c.SetLength(120.25 * v);
            c.SetInstallationDate(QDate(2001, 2, v));
            // The seven ids from here to the route have the numbers 6 to 12. With the A and B ends
            // so much alike, the different numbers are what exposes a swapped pair of columns.
            c.SetStationAId(uuid(6, v));
            c.SetStationBId(uuid(7, v));
            c.SetTerminationAId(uuid(8, v));
            c.SetTerminationBId(uuid(9, v));
            c.SetSwitchgearAId(uuid(10, v));
            c.SetSwitchgearBId(uuid(11, v));
            c.SetRouteId(uuid(12, v));
            // The cast gives the enum values 3 and 4, and the description turns them back into
            // numbers, so the check is on the stored number and not on a name.
            c.SetDiagnosticStatus(Cables::Entities::Enumerations::DiagnosticStatus(2 + v));
            c.SetCableStatus(5 + v);
            c.SetComment(text("comment", v));
            c.SetCity(text("city", v));
            // The length 6 is needed because the first byte is zero: without it the constructor
            // would stop there and give an empty array. With the variant's digit appended, variant
            // 1 reads as 000171723b2731 in hex. Bytes cut at a zero or changed by a text
            // conversion would differ.
            c.SetQrCode(QByteArray("\x00\x01qr;'", 6) + QByteArray::number(v));
            c.SetType(Cables::Entities::Enumerations::CableType(1 + v));
            c.SetImportance(3 * v);
            c.SetRatingMeasureID(text("measure", v));
            // Days 4 and 5 of March. The time is set last, after the other setters, and has to
            // come back as given.
            c.SetTimestamp(time(v + 3));
        },
        [](Cable& c) {
            // A missing owner is written out as "no owner", so it shows as a difference in the
            // list instead of stopping the test run.
            const auto owner = c.Owner();
            return QStringList{c.Number(),
                               value(c.OwnerId()),
                               owner ? owner->Name() : QStringLiteral("no owner"),
                               value(c.Voltage()),
                               value(c.Length()),
                               value(c.InstallationDate()),
                               value(c.StationAId()),
                               value(c.StationBId()),
                               value(c.TerminationAId()),
                               value(c.TerminationBId()),
                               value(c.SwitchgearAId()),
                               value(c.SwitchgearBId()),
                               value(c.RouteId()),
                               value(int(c.DiagnosticStatus())),
                               value(c.CableStatus()),
                               c.Comment(),
                               c.City(),
                               value(c.QrCode()),
                               value(int(c.Type())),
                               value(c.Importance()),
                               c.ratingMeasureID(),
                               value(c.Timestamp())};
        });
    ADD(
        "phase", CableRepositories, Phases, Phase,
        [](Phase& p, int v) {
            p.SetCableId(uuid(13, v));
            p.SetIndex(v);
        },
        [](Phase& p) {
            return QStringList{value(p.CableId()), value(p.Index())};
        });
    ADD(
        "segment", CableRepositories, Segments, Segment,
        [](Segment& s, int v) {
            s.SetDetailId(uuid(14, v));
            s.SetPhaseId(uuid(15, v));
            s.SetName(text("name", v));
            s.SetIndex(4 + v);
            s.SetLength(33.5 * v);
            s.SetInstallationDate(QDate(1999, 12, v));
        },
        [](Segment& s) {
            return QStringList{
                value(s.DetailId()), value(s.PhaseId()), s.Name(),
                value(s.Index()),    value(s.Length()),  value(s.InstallationDate())};
        });
    ADD(
        "insulation", CableRepositories, Insulations, Insulation,
        [](Insulation& i, int v) {
            i.SetName(text("name", v));
            // The variants give 166000001 and 166000002, which differ only in the ninth digit. A
            // column of single precision, whose steps are 16 wide at this size, would lose the
            // difference.
            i.SetVelocity(166000000.0 + v);
        },
        [](Insulation& i) {
            return QStringList{i.Name(), value(i.Velocity())};
        });
    ADD(
        "segmentdetail", CableRepositories, SegmentDetails, SegmentDetail,
        [](SegmentDetail& d, int v) {
            d.SetInsulationId(uuid(16, v));
            d.SetTypeId(uuid(17, v));
            d.SetVelocity(150000000.0 + v);
            d.SetName(text("name", v));
            // True in the insert and false in the update, so both values of the flag pass through
            // the database.
            d.SetIsFavorite(v == 1);
        },
        [](SegmentDetail& d) {
            return QStringList{value(d.InsulationId()), value(d.TypeId()), value(d.Velocity()),
                               d.Name(), value(d.IsFavorite())};
        });
    ADD(
        "segmenttype", CableRepositories, SegmentTypes, SegmentType,
        [](SegmentType& t, int v) {
            t.SetName(text("name", v));
            t.SetIsJoint(v == 1);
        },
        [](SegmentType& t) {
            return QStringList{t.Name(), value(t.IsJoint())};
        });
    ADD(
        "termination", CableRepositories, Terminations, Termination,
        [](Termination& t, int v) { t.SetName(text("name", v)); },
        [](Termination& t) { return QStringList{t.Name()}; });
    ADD(
        "switchgear", CableRepositories, Switchgears, Switchgear,
        [](Switchgear& s, int v) { s.SetName(text("name", v)); },
        [](Switchgear& s) { return QStringList{s.Name()}; });
    ADD(
        "task", PdRepositories, Tasks, PdTask,
        [](PdTask& t, int v) {
            t.SetCableId(uuid(18, v));
            t.SetStationId(uuid(19, v));
            t.SetCreationDate(time(v));
            t.SetTester(text("tester", v));
            t.SetPath(text("path", v));
            t.SetComment(text("comment", v));
            // Two entries, the second with quotes and semicolons in it. The list must come back
            // with the same entries in the same order, which the description shows by joining them
            // with a bar.
            t.SetDevices({uuid(20, v).toString(), text("device", v)});
            t.SetOndixRecommentation(text("recommendation", v));
        },
        [](PdTask& t) {
            return QStringList{value(t.CableId()),
                               value(t.StationId()),
                               value(t.CreationDate()),
                               t.Tester(),
                               t.Path(),
                               t.Comment(),
                               value(t.Devices()),
                               t.OndixRecommentations()};
        });
    ADD(
        "report", PdRepositories, Reports, PdReport,
        [](PdReport& r, int v) {
            r.SetTaskId(uuid(21, v));
            r.SetCreationTimestamp(time(v));
            r.SetRecommentation(text("recommendation", v));
        },
        [](PdReport& r) {
            return QStringList{value(r.TaskId()), value(r.CreationTimestamp()), r.Recommentation()};
        });
    ADD(
        "file", PdRepositories, Files, PdFile,
        [](PdFile& f, int v) {
            f.SetReportId(uuid(22, v));
            f.SetFileName(text("Report.pdf", v));
            // The length 10 covers the eight characters of the header, the zero byte and the byte
            // ff. Without it the array would end before the zero. The byte ff cannot occur in
            // UTF-8, so data that took a detour through text would come back changed.
            f.SetData(QByteArray("%PDF-1.4\x00\xff", 10) + QByteArray::number(v));
        },
        [](PdFile& f) {
            return QStringList{value(f.ReportId()), f.FileName(), value(f.Data())};
        });
    ADD(
        "mappingevent", PdRepositories, MappingEvents, PdMappingEvent,
        [](PdMappingEvent& e, int v) {
            e.setReportId(uuid(23, v));
            // The factors are chosen so that no two numeric fields of one type share a value
            // within a variant: variant 1 gives load 1.5, voltage 1000.25 and position 12.5, with
            // phase 1, classification 2 and mode 4.
            e.setLoad(1.5 * v);
            e.setPhaseIndex(v);
            e.setClassification(2 * v);
            e.setPolarity(v == 1);
            e.setVoltage(1000.25 * v);
            e.setPosition(12.5 * v);
            e.setMode(3 + v);
        },
        [](PdMappingEvent& e) {
            return QStringList{value(e.reportId()),   value(e.load()),
                               value(e.phaseIndex()), value(e.classification()),
                               value(e.polarity()),   value(e.voltage()),
                               value(e.position()),   value(e.mode())};
        });
    ADD(
        "iecoverview", PdRepositories, IecOverviews, PdIecOverview,
        [](PdIecOverview& o, int v) {
            o.setReportId(uuid(24, v));
            o.setPhaseIndex(v);
            o.setGroundNoise(0.5 * v);
            o.setSensitivityLevel(1.5 * v);
            o.setFrequency(50.0 + v);
            o.setPdivVoltage(2.5 * v);
            o.setPdevVoltage(3.5 * v);
            o.setPdivMaxCharge(4.5 * v);
            // One map has two pairs and the other has one, with different keys, so swapped columns
            // are noticed. For variant 2 the descriptions are "1.5=200,2=400" and "1=20".
            o.setMaxCharges({{1.5, 100.0 * v}, {2.0, 200.0 * v}});
            o.setMedCharges({{1.0, 10.0 * v}});
        },
        [](PdIecOverview& o) {
            return QStringList{value(o.reportId()),    value(o.phaseIndex()),
                               value(o.groundNoise()), value(o.sensitivityLevel()),
                               value(o.frequency()),   value(o.pdivVoltage()),
                               value(o.pdevVoltage()), value(o.pdivMaxCharge()),
                               value(o.maxCharges()),  value(o.medCharges())};
        });
    ADD(
        "summary", PdRepositories, Summaries, PdSummary,
        [](PdSummary& s, int v) {
            // The nine flags alternate between b and its opposite, so two neighbouring columns
            // that are swapped give a different list. Variant 2 turns each flag round, which puts
            // both values through every one of these columns.
            const bool b = v == 1;
            s.setReportId(uuid(25, v));
            s.setPdivState(b);
            s.setPdevState(!b);
            s.setNoiseState(b);
            s.setDataState(!b);
            s.setVwdState(b);
            s.setDacPosState(!b);
            s.setDacNegState(b);
            s.setVlfCrState(!b);
            s.setSineVlfState(b);
            s.setMaxAppliedVoltage(17.5 * v);
        },
        [](PdSummary& s) {
            return QStringList{
                value(s.reportId()),     value(s.pdivState()),        value(s.pdevState()),
                value(s.noiseState()),   value(s.dataState()),        value(s.vwdState()),
                value(s.dacPosState()),  value(s.dacNegState()),      value(s.vlfCrState()),
                value(s.sineVlfState()), value(s.maxAppliedVoltage())};
        });
    ADD(
        "taskinfo", PdRepositories, TaskInfos, PdTaskInfo,
        [](PdTaskInfo& i, int v) {
            i.setReportId(uuid(26, v));
            i.setSoftwareVersion(text("software", v));
            i.setSystemType(text("system", v));
            i.setSerialNumber(text("serial", v));
            i.setCalibrationDate(time(v));
        },
        [](PdTaskInfo& i) {
            return QStringList{value(i.reportId()), i.softwareVersion(), i.systemType(),
                               i.serialNumber(), value(i.calibrationDate())};
        });
    using RecordStore::Entities::CordbookMeasure;
    ADD(
        "cordbookmeasure", CordbookRepositories, Measures, CordbookMeasure,
        [](CordbookMeasure& m, int v) {
            // Gives 101 and 102. This is an ordinary field beside the record's own id, which stays
            // uuid(999, 0) through the steps.
            m.SetMeasureId(100 + v);
            m.SetCableId(uuid(27, v));
        },
        [](CordbookMeasure& m) {
            return QStringList{value(m.MeasureId()), value(m.CableId())};
        });
#undef ADD
#undef COLLECTION
    return all;
}

} // namespace

// Runs the record store from outside, through the facade and its repositories. Each test row gets
// a database of its own, so rows do not depend on what others stored. Where a test needs a state
// the store would not produce itself, such as a dropped table or an odd text in a time column, it
// works on the same database through a raw second connection and then lets the store read it.
class TestRecordStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void roundTripsEveryField_data();
    void roundTripsEveryField();
    void writeFailuresLeaveRowsAndStates_data();
    void writeFailuresLeaveRowsAndStates();
    void transactionScopesNest_data();
    void transactionScopesNest();
    void failedReadIsReported_data();
    void failedReadIsReported();
    void storedTimesReadAsTheGeneralParseReadsThem_data();
    void storedTimesReadAsTheGeneralParseReadsThem();
    void eachThreadUsesItsOwnConnection();
    void aReadAheadGivesWhatAReadGives_data();
    void aReadAheadGivesWhatAReadGives();
    void aFailedReadAheadIsReported();
    void fileQueries();
    void unusableConfigurationsFail_data();
    void unusableConfigurationsFail();
    void reopeningKeepsDataWithoutMessages();
    void schemaOneCablesGainTheirTimeOfChange_data();
    void schemaOneCablesGainTheirTimeOfChange();

private:
    void engines();
    std::shared_ptr<RepositoryManager> connect(const QString& engine);
    QSqlDatabase rawConnection(const QString& engine);

    // Holds the SQLite files that connect() makes and removes them when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    // The databases made on the PostgreSQL test server, dropped at the end.
    QStringList m_serverDatabases;
    // Counts upwards over the whole run and is part of the database and connection names. The name
    // of a raw connection uses the current value, so that connection must be removed before the
    // next connect() changes the number.
    int m_databases = 0;
    // The configuration of the latest connect(). It tells rawConnection() where the database is,
    // and allows a test to open the same database again.
    std::shared_ptr<Interfaces::IConfig> m_lastConfig;
};

void TestRecordStore::initTestCase()
{
    // When this fails, Qt Test skips the test functions, which could not create their SQLite files
    // anyway.
    QVERIFY(m_dir.isValid());
}

void TestRecordStore::cleanupTestCase()
{
    // Databases on the server outlive the test program, unlike the files in m_dir. In a SQLite run
    // the list is empty and nothing happens.
    for (const QString& name : std::as_const(m_serverDatabases))
        TestPostgres::dropDatabase(name);
}

// The engine of this run: the PostgreSQL run covers the server, the plain run the file.
QString engineOfThisRun()
{
    return TestPostgres::requested() ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
}

void TestRecordStore::engines()
{
    // Shared by the data functions of tests that run on either engine. It adds a single row, named
    // after the engine of this run.
    QTest::addColumn<QString>("engine");
    QTest::newRow(qPrintable(engineOfThisRun())) << engineOfThisRun();
}

// Makes a new, empty database for each call and opens it through the facade. Returns null when the
// server database cannot be created or the facade refuses the configuration; callers go through
// CONNECT_OR_FAIL, which checks for that.
std::shared_ptr<RepositoryManager> TestRecordStore::connect(const QString& engine)
{
    auto config = std::make_shared<DatabaseConfig>();
    const QString name = QStringLiteral("test_%1").arg(++m_databases);
    if (engine == QLatin1String("sqlite")) {
        config->SetType(DatabaseConfig::SQLite3);
        config->SetDatabaseName(m_dir.filePath(name + QStringLiteral(".sqlite")));
    } else {
        QString reason;
        const QString database = TestPostgres::createDatabase(&reason);
        if (database.isEmpty()) {
            // Printed here because CONNECT_OR_FAIL shows the facade's last error, and the facade
            // has not been asked for anything at this point.
            qWarning("cannot create database: %s", qPrintable(reason));
            return nullptr;
        }
        // Noted before the connection is tried, so the database is dropped at the end even if
        // connecting to it fails.
        m_serverDatabases.append(database);
        const TestPostgres::Server server = TestPostgres::server();
        config->SetType(DatabaseConfig::PostgreSQL);
        config->SetHostName(server.host);
        config->SetPort(quint32(server.port));
        config->SetUserName(server.user);
        config->SetPassword(server.password);
        config->SetDatabaseName(database);
    }
    config->SetConnectionName(name);
    // Kept before Connect is called, so it describes the latest attempt whether or not that
    // succeeds.
    m_lastConfig = config;
    return RecordStoreFacade::Instance()->Connect(config);
}

// A second connection of the test's own, beside the record store's.
QSqlDatabase TestRecordStore::rawConnection(const QString& engine)
{
    // Needs an earlier connect(), whose configuration it copies. Qt wants the QSqlDatabase and
    // QSqlQuery objects gone before removeDatabase() is called with this name, which is why
    // callers use the connection inside a block of its own and remove it after the closing brace.
    const QString name = QStringLiteral("raw-%1").arg(m_databases);
    QSqlDatabase db = QSqlDatabase::addDatabase(
        engine == QLatin1String("sqlite") ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"),
        name);
    db.setDatabaseName(m_lastConfig->DatabaseName());
    if (engine != QLatin1String("sqlite")) {
        db.setHostName(m_lastConfig->HostName());
        db.setPort(int(m_lastConfig->Port()));
        db.setUserName(m_lastConfig->UserName());
        db.setPassword(m_lastConfig->Password());
    }
    // The result is left to the caller, which either asks isOpen() or sees its first query fail.
    db.open();
    return db;
}

// A macro because QVERIFY2 returns from the function it stands in: inside a helper function it
// would leave the helper, and the test would go on with a null manager. It also declares the
// variable that the test uses afterwards.
#define CONNECT_OR_FAIL(manager, engine)                                                           \
    auto manager = connect(engine);                                                                \
    QVERIFY2(manager, qPrintable(RecordStoreFacade::Instance()->LastError()))

void TestRecordStore::roundTripsEveryField_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("kind");
    const QString engine = engineOfThisRun();
    // One row for each record kind, named for instance "sqlite/cable", so a failure names the kind
    // and a single kind can be run alone.
    for (const QString& kind : kinds().keys())
        QTest::addRow("%s/%s", qPrintable(engine), qPrintable(kind)) << engine << kind;
}

void TestRecordStore::roundTripsEveryField()
{
    QFETCH(QString, engine);
    QFETCH(QString, kind);
    CONNECT_OR_FAIL(manager, engine);
    const Kind k = kinds().value(kind);
    // Step 1 inserts, step 2 updates and step 3 deletes the same record in the same database, so
    // the order matters. The lists are new in each step, which keeps an old description from being
    // compared again.
    for (int variant = 1; variant <= 3; ++variant) {
        QStringList before;
        QStringList after;
        QString failure;
        k.roundTrip(*manager, variant, &before, &after, &failure);
        // Has to come before the comparison: a step that stops early leaves after empty, and its
        // message says more than two unequal lists would.
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("step %1: ").arg(variant) + failure));
        QCOMPARE(after, before);
    }
}

void TestRecordStore::writeFailuresLeaveRowsAndStates_data()
{
    engines();
}

void TestRecordStore::writeFailuresLeaveRowsAndStates()
{
    QFETCH(QString, engine);
    CONNECT_OR_FAIL(manager, engine);
    auto tasks = manager->PdRepositories()->Tasks();

    auto first = std::make_shared<PD::Entities::PdTask>();
    first->SetTester(QStringLiteral("first"));
    QVERIFY(tasks->Insert({first}));

    // A batch whose second record repeats a stored id writes nothing of the batch.
    auto fresh = std::make_shared<PD::Entities::PdTask>();
    auto duplicate = std::make_shared<PD::Entities::PdTask>();
    // Repeating the stored id makes the second record of the batch clash with the existing row.
    // The good record stands first, so this also covers a batch that fails after part of it was
    // written.
    duplicate->SetId(first->Id());
    duplicate->SetTester(QStringLiteral("duplicate"));
    QVERIFY(!tasks->Insert({fresh, duplicate}));
    // Both records keep the state New, so the caller can still tell that neither was stored and
    // may try again. The two checks after it make sure that the old row is alone and was not
    // overwritten.
    QCOMPARE(fresh->EntityState(), EntityState::New);
    QCOMPARE(duplicate->EntityState(), EntityState::New);
    QCOMPARE(tasks->GetAll().keys(), QList<QUuid>{first->Id()});
    QCOMPARE(tasks->GetById(first->Id())->Tester(), QStringLiteral("first"));

    // An update of a row that is not there fails and keeps the state.
    auto missing = std::make_shared<PD::Entities::PdTask>();
    // Set by hand, since the record was never stored. The check after the Update is that the
    // failure has not moved it on to Unchanged.
    missing->SetEntityState(EntityState::Modified);
    QVERIFY(!tasks->Update({missing}));
    QCOMPARE(missing->EntityState(), EntityState::Modified);
    QVERIFY(!tasks->GetById(missing->Id()));

    // Deleting rows that are already gone counts as done.
    QVERIFY(tasks->Delete({missing}));
    // An empty batch has nothing to write and counts as success.
    QVERIFY(tasks->Insert({}));
}

void TestRecordStore::transactionScopesNest_data()
{
    engines();
}

void TestRecordStore::transactionScopesNest()
{
    QFETCH(QString, engine);
    CONNECT_OR_FAIL(manager, engine);
    auto reports = manager->PdRepositories()->Reports();
    auto files = manager->PdRepositories()->Files();

    auto report = std::make_shared<PD::Entities::PdReport>();
    auto file = std::make_shared<PD::Entities::PdFile>();
    // The report's id exists as soon as the object is made, so the file can refer to it before
    // either is stored.
    file->SetReportId(report->Id());
    {
        // Rolled back: nothing stored, states as before.
        TransactionScope scope(manager);
        QVERIFY(scope.isActive());
        // Inside a scope a successful Insert does not yet change the state, because the row may
        // still be rolled back. The record would otherwise claim to be stored when it is not.
        QVERIFY(reports->Insert({report}));
        QCOMPARE(report->EntityState(), EntityState::New);
        scope.rollback();
    }
    QVERIFY(!reports->GetById(report->Id()));
    QCOMPARE(report->EntityState(), EntityState::New);

    {
        // A failing call inside makes the whole transaction fail.
        TransactionScope outer(manager);
        QVERIFY(reports->Insert({report}));
        {
            // The commit of an inner scope succeeds but does not make its work final; that is
            // decided by the outer scope. The file inserted here has to disappear again when the
            // outer transaction fails.
            TransactionScope inner(manager);
            QVERIFY(files->Insert({file}));
            QVERIFY(inner.commit());
        }
        // The second Insert of the same report fails on its id. From then on the transaction
        // cannot be committed, even though the earlier calls in it succeeded, so commit() returns
        // false and both records stay New.
        QVERIFY(!reports->Insert({report}));
        QVERIFY(!outer.commit());
    }
    QVERIFY(!reports->GetById(report->Id()));
    QVERIFY(files->GetAll().isEmpty());
    QCOMPARE(report->EntityState(), EntityState::New);
    QCOMPARE(file->EntityState(), EntityState::New);

    {
        // Committed: both rows stored, states change only now.
        TransactionScope outer(manager);
        QVERIFY(reports->Insert({report}));
        QVERIFY(files->Insert({file}));
        QCOMPARE(file->EntityState(), EntityState::New);
        QVERIFY(outer.commit());
    }
    // The states of both records move on together with the outer commit, the file's included,
    // although its own Insert returned some time before.
    QCOMPARE(report->EntityState(), EntityState::Unchanged);
    QCOMPARE(file->EntityState(), EntityState::Unchanged);
    QVERIFY(reports->GetById(report->Id()));
    QCOMPARE(files->GetAll().size(), 1);
}

void TestRecordStore::failedReadIsReported_data()
{
    engines();
}

void TestRecordStore::failedReadIsReported()
{
    QFETCH(QString, engine);
    CONNECT_OR_FAIL(manager, engine);
    auto measures = manager->CordbookRepositories()->Measures();
    bool ok = false;
    // An empty table and a failed read both give an empty result; ok is what separates them. This
    // first read shows the good case, and the same call after the table is dropped shows the
    // other.
    QVERIFY(measures->GetAll(&ok).isEmpty());
    QVERIFY(ok);
    {
        QSqlDatabase db = rawConnection(engine);
        QVERIFY(db.isOpen());
        QSqlQuery query(db);
        // The table is dropped through the second connection, so the record store knows nothing of
        // it and meets the error in its next read.
        QVERIFY(query.exec(QStringLiteral("DROP TABLE cordbook_measures")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw-%1").arg(m_databases));
    // ignoreMessage() also demands the message: the test fails if the warning does not come. It
    // covers one message per call, so the read by id below needs a second one.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[RecordStore\\]: cannot read "
                                                          "cordbook_measures: .+"));
    QVERIFY(measures->GetAll(&ok).isEmpty());
    QVERIFY(!ok);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot read cordbook_measures"));
    // A null record alone would just mean that there is no such row, as with this random id. The
    // flag has to say that the read itself failed.
    QVERIFY(!measures->GetById(QUuid::createUuid(), &ok));
    QVERIFY(!ok);
}

void TestRecordStore::storedTimesReadAsTheGeneralParseReadsThem_data()
{
    // The rows hold nothing but the input. Whether a text counts as a time, and which one, is
    // worked out in the test with Qt's own ISO parse, so a new row needs no expected value.
    QTest::addColumn<QString>("text");
    QTest::newRow("stored form") << "2024-03-01T10:20:30.457Z";
    QTest::newRow("leap day, last ms") << "2024-02-29T23:59:59.999Z";
    // The instant that is zero milliseconds since the epoch, which must not be taken for a missing
    // time.
    QTest::newRow("first instant") << "1970-01-01T00:00:00.000Z";
    QTest::newRow("no leap day") << "2023-02-29T00:00:00.000Z";
    QTest::newRow("month 13") << "2024-13-01T10:20:30.457Z";
    QTest::newRow("hour 24") << "2024-03-01T24:00:00.000Z";
    QTest::newRow("minute 60") << "2024-03-01T10:60:00.000Z";
    QTest::newRow("year 0") << "0000-03-01T10:20:30.457Z";
    QTest::newRow("letter in the month") << "2024-0a-01T10:20:30.457Z";
    QTest::newRow("sign in the seconds") << "2024-03-01T10:20:+0.457Z";
    QTest::newRow("no ms") << "2024-03-01T10:20:30Z";
    QTest::newRow("offset") << "2024-03-01T10:20:30.457+02:00";
    QTest::newRow("no zone") << "2024-03-01T10:20:30.457";
    QTest::newRow("small z") << "2024-03-01T10:20:30.457z";
    QTest::newRow("space for T") << "2024-03-01 10:20:30.457Z";
    // The first character is the Arabic-Indic digit two. It is a digit in Unicode but not one of
    // the ASCII digits 0 to 9, so code that tests characters loosely could read it as a number.
    QTest::newRow("other digits") << QString::fromUtf8("\u0662024-03-01T10:20:30.457Z");
    QTest::newRow("words") << "yesterday at noon, roughly";
    QTest::newRow("empty") << "";
}

// Whatever a time column holds, it reads as the general ISO parse reads it, in local time; the
// local time is one away from UTC (a POSIX rule, no zone data needed), so a time read in the
// wrong zone shows.
void TestRecordStore::storedTimesReadAsTheGeneralParseReadsThem()
{
    QFETCH(QString, text);
    const QByteArray zone = qgetenv("TZ");
    // An unset variable and one set to an empty text look the same in the byte array, so the
    // difference is kept separately for the restore.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // In this notation the sign counts the other way round: CET-1 is one hour ahead of UTC. Summer
    // time runs from the last Sunday in March to the last Sunday in October. The C library takes
    // the new value over when tzset() is called.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    // A guard rather than code at the end, because a failing check returns from the function early
    // and the following tests would then run in the wrong zone.
    const auto restoreZone = qScopeGuard([&] {
        if (hadZone)
            qputenv("TZ", zone);
        else
            qunsetenv("TZ");
        tzset();
    });
    // Shows that the zone has taken effect: noon UTC in January is 13 o'clock local time. Without
    // it, a machine running in UTC could pass the test while reading times in the wrong zone.
    QCOMPARE(QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC).toLocalTime().time().hour(), 13);
    CONNECT_OR_FAIL(manager, QStringLiteral("sqlite"));
    auto reports = manager->PdRepositories()->Reports();
    auto report = std::make_shared<PD::Entities::PdReport>();
    report->SetCreationTimestamp(time(1));
    QVERIFY(reports->Insert({report}));
    {
        QSqlDatabase db = rawConnection(QStringLiteral("sqlite"));
        QVERIFY(db.isOpen());
        QSqlQuery query(db);
        // Writes the text past the store, whose setter takes a QDateTime and could not hold most
        // of these rows. There is no condition because the table has one row, and the count below
        // confirms that it was changed.
        QVERIFY(query.prepare(QStringLiteral("UPDATE reports SET creation_timestamp = ?")));
        query.addBindValue(text);
        QVERIFY(query.exec());
        QCOMPARE(query.numRowsAffected(), 1);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw-%1").arg(m_databases));
    bool ok = false;
    const auto read = reports->GetById(report->Id(), &ok);
    QVERIFY(ok);
    QVERIFY(read);
    // For example, 10:20:30.457+02:00 on 1 March is 08:20:30.457 in UTC and 09:20:30.457 in the
    // zone set above. A text that does not parse is expected to give an invalid time, while the
    // read itself still counts as successful.
    QDateTime expected = QDateTime::fromString(text, Qt::ISODateWithMs);
    expected = expected.isValid() ? expected.toLocalTime() : QDateTime();
    const QDateTime got = read->CreationTimestamp();
    QCOMPARE(got.isValid(), expected.isValid());
    QCOMPARE(got, expected);
    // QDateTime compares instants, so a UTC value would equal the same instant in local time. The
    // time spec and the text are compared as well to make sure that the result really is local.
    QCOMPARE(got.timeSpec(), expected.timeSpec());
    QCOMPARE(got.toString(Qt::ISODateWithMs), expected.toString(Qt::ISODateWithMs));
}

void TestRecordStore::eachThreadUsesItsOwnConnection()
{
    CONNECT_OR_FAIL(manager, QStringLiteral("sqlite"));
    auto summaries = manager->PdRepositories()->Summaries();
    auto summary = std::make_shared<PD::Entities::PdSummary>();
    summary->setMaxAppliedVoltage(3.5);
    bool written = false;
    // The collection was obtained on the main thread and is used here on another. Qt allows a
    // database connection to be used only in the thread that created it, so the Insert cannot
    // share the main thread's connection.
    QThread* worker = QThread::create([&] { written = summaries->Insert({summary}); });
    worker->start();
    QVERIFY(worker->wait(30000));
    delete worker;
    // The result is carried out of the worker and checked here, because a QVERIFY inside the
    // lambda would return from the lambda alone. Having waited for the thread, this one may read
    // the flag without a lock.
    QVERIFY(written);
    // Reads from the main thread what the worker wrote, so both must be working on the same
    // database.
    QCOMPARE(summaries->GetById(summary->Id())->maxAppliedVoltage(), 3.5);
}

void TestRecordStore::aReadAheadGivesWhatAReadGives_data()
{
    engines();
}

void TestRecordStore::aReadAheadGivesWhatAReadGives()
{
    QFETCH(QString, engine);
    CONNECT_OR_FAIL(manager, engine);
    auto tasks = manager->PdRepositories()->Tasks();
    auto files = manager->PdRepositories()->Files();
    // Reduces the records to a sorted map from id to tester, since two reads need not give the
    // same objects. A record in the wrong state gets a marker text instead of its tester, so the
    // state is checked by the same comparison.
    const auto testers = [](const QHash<QUuid, std::shared_ptr<PD::Entities::PdTask>>& rows) {
        QMap<QUuid, QString> result;
        for (const auto& row : rows) {
            if (row->EntityState() != EntityState::Unchanged)
                result.insert(row->Id(), QStringLiteral("not read as unchanged"));
            else
                result.insert(row->Id(), row->Tester());
        }
        return result;
    };
    std::vector<std::shared_ptr<PD::Entities::PdTask>> stored;
    for (int i = 0; i < 3; ++i) {
        stored.push_back(std::make_shared<PD::Entities::PdTask>());
        stored.back()->SetTester(QStringLiteral("tester %1").arg(i));
    }
    QVERIFY(tasks->Insert(stored));
    bool ok = false;
    const auto plain = testers(tasks->GetAll(&ok));
    QVERIFY(ok);
    QCOMPARE(plain.size(), 3);

    // Taken by the next whole read: one read of the database for both calls, the same records.
    quint64 before = Database::TableGateway::callCount();
    tasks->ReadAhead();
    ok = false;
    QCOMPARE(testers(tasks->GetAll(&ok)), plain);
    QVERIFY(ok);
    QCOMPARE(Database::TableGateway::callCount() - before, quint64(1));
    // Taken once only: the read after it asks the database again.
    before = Database::TableGateway::callCount();
    QCOMPARE(testers(tasks->GetAll(&ok)), plain);
    QCOMPARE(Database::TableGateway::callCount() - before, quint64(1));

    // Reads of some records leave it for the whole read.
    tasks->ReadAhead();
    QCOMPARE(tasks->GetById(stored[1]->Id(), &ok)->Tester(), QStringLiteral("tester 1"));
    QVERIFY(ok);
    QCOMPARE(tasks->GetIds(&ok).size(), 3);
    // Taken after the read ahead and the two smaller reads, so those are not counted. A difference
    // of 0 shows that GetAll() was served from the read ahead, and so that neither GetById() nor
    // GetIds() had used it up.
    before = Database::TableGateway::callCount();
    QCOMPARE(testers(tasks->GetAll(&ok)), plain);
    QCOMPARE(Database::TableGateway::callCount() - before, quint64(0));

    // A write after it started is never hidden by it: neither a new row nor a changed one.
    tasks->ReadAhead();
    auto added = std::make_shared<PD::Entities::PdTask>();
    added->SetTester(QStringLiteral("added"));
    // The row is added after the early read was started, so GetAll() has to include it whatever
    // the early read saw. The same is then done with a change and a deletion, and expected is
    // carried along, so these three parts depend on their order.
    QVERIFY(tasks->Insert({added}));
    QMap<QUuid, QString> expected = plain;
    expected.insert(added->Id(), QStringLiteral("added"));
    QCOMPARE(testers(tasks->GetAll(&ok)), expected);
    tasks->ReadAhead();
    stored[0]->SetTester(QStringLiteral("changed"));
    QVERIFY(tasks->Update({stored[0]}));
    expected[stored[0]->Id()] = QStringLiteral("changed");
    QCOMPARE(testers(tasks->GetAll(&ok)), expected);
    tasks->ReadAhead();
    QVERIFY(tasks->Delete({added}));
    expected.remove(added->Id());
    QCOMPARE(testers(tasks->GetAll(&ok)), expected);

    // Dropped, it is not taken: the next read asks the database.
    tasks->ReadAhead();
    tasks->DropReadAhead();
    before = Database::TableGateway::callCount();
    QCOMPARE(testers(tasks->GetAll(&ok)), expected);
    QCOMPARE(Database::TableGateway::callCount() - before, quint64(1));

    // A read ahead of the files without their bytes is taken only by a read without them.
    auto file = std::make_shared<PD::Entities::PdFile>();
    file->SetReportId(QUuid::createUuid());
    file->SetData(QByteArray(700, 'p'));
    QVERIFY(files->Insert({file}));
    // The argument has the same meaning as the first one of GetAll(): false leaves the bytes out.
    // A read that wants the bytes must therefore not be given this result.
    files->ReadAhead(false);
    const auto withData = files->GetAll(true, &ok);
    QVERIFY(ok);
    QCOMPARE(withData.value(file->Id())->Data(), QByteArray(700, 'p'));
    // Counts the second read alone. It adds 0 calls, so the full read before it left the read
    // ahead in place for the read it fits.
    before = Database::TableGateway::callCount();
    const auto withoutData = files->GetAll(false, &ok);
    QVERIFY(ok);
    QCOMPARE(Database::TableGateway::callCount() - before, quint64(0));
    // The bytes are missing but the report id is there, so the record is usable apart from its
    // data.
    QVERIFY(withoutData.value(file->Id())->Data().isEmpty());
    QCOMPARE(withoutData.value(file->Id())->ReportId(), file->ReportId());
}

void TestRecordStore::aFailedReadAheadIsReported()
{
    CONNECT_OR_FAIL(manager, QStringLiteral("sqlite"));
    auto measures = manager->CordbookRepositories()->Measures();
    {
        QSqlDatabase db = rawConnection(QStringLiteral("sqlite"));
        QVERIFY(db.isOpen());
        QSqlQuery query(db);
        // Dropped before ReadAhead() is called, so it is the early read itself that meets the
        // error.
        QVERIFY(query.exec(QStringLiteral("DROP TABLE cordbook_measures")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw-%1").arg(m_databases));
    // Set up before ReadAhead(), as the warning may be printed from there on.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("\\[RecordStore\\]: cannot read "
                                                          "cordbook_measures: .+"));
    measures->ReadAhead();
    // Starts as true, so it has to be cleared by GetAll(). ReadAhead() returns nothing here, and
    // the whole read that follows is where its failure must come out.
    bool ok = true;
    QVERIFY(measures->GetAll(&ok).isEmpty());
    QVERIFY(!ok);
}

void TestRecordStore::fileQueries()
{
    CONNECT_OR_FAIL(manager, QStringLiteral("sqlite"));
    auto files = manager->PdRepositories()->Files();
    std::vector<std::shared_ptr<PD::Entities::PdFile>> stored;
    const QList<QUuid> reports{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    for (const QUuid& report : reports) {
        auto file = std::make_shared<PD::Entities::PdFile>();
        file->SetReportId(report);
        file->SetData(QByteArray(1000, 'x'));
        stored.push_back(file);
    }
    QVERIFY(files->Insert(stored));

    bool ok = false;
    // Asks for the first and the third report, so the file of the second one shows whether the
    // filter works.
    const auto some = files->GetByReportId({reports[0], reports[2]}, true, &ok);
    QVERIFY(ok);
    QCOMPARE(some.size(), 2);
    QVERIFY(some.contains(stored[0]->Id()) && some.contains(stored[2]->Id()));
    QCOMPARE(some.value(stored[0]->Id())->Data().size(), 1000);
    // An empty list of reports gives no files, and this is a success. It must not be taken as the
    // absence of a filter, which would load the bytes of all stored files.
    QVERIFY(files->GetByReportId({}, true, &ok).isEmpty());
    QVERIFY(ok);

    const auto withoutData = files->GetAll(false, &ok);
    QVERIFY(ok);
    QCOMPARE(withoutData.size(), 3);
    QVERIFY(withoutData.value(stored[1]->Id())->Data().isEmpty());
    QCOMPARE(withoutData.value(stored[1]->Id())->ReportId(), reports[1]);
}

void TestRecordStore::unusableConfigurationsFail_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("legacyTables");
    // A piece of the expected message. It has to appear both in the printed warning and in the
    // facade's last error.
    QTest::addColumn<QString>("reason");
    QTest::newRow("no type") << 0 << false << QStringLiteral("no database type given");
    QTest::newRow("sqlite 2") << 1 << false
                              << QStringLiteral("SQLite 2 databases are not supported");
    QTest::newRow("legacy tables") << 2 << true << QStringLiteral("the table cables has no column");
}

void TestRecordStore::unusableConfigurationsFail()
{
    QFETCH(int, type);
    QFETCH(bool, legacyTables);
    QFETCH(QString, reason);
    const QString file = m_dir.filePath(QStringLiteral("unusable-%1.sqlite").arg(++m_databases));
    if (legacyTables) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "legacy");
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // Makes a file that already has a cables table, but with other columns than the store
        // needs. Connect has to notice this and refuse, instead of failing later in some query.
        QVERIFY(
            query.exec(QStringLiteral("CREATE TABLE cables (id INTEGER PRIMARY KEY, name TEXT)")));
        db.close();
    }
    // Stands outside the block so that the database object is gone by now. For the rows that added
    // no such connection the call does nothing.
    QSqlDatabase::removeDatabase(QStringLiteral("legacy"));

    auto config = std::make_shared<DatabaseConfig>();
    config->SetType(type);
    config->SetDatabaseName(file);
    // Escaped because the reason is plain text and the pattern would otherwise give its special
    // characters a meaning. The pattern may match anywhere in the message, so the text around it
    // is free to differ.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(reason)));
    QVERIFY(!RecordStoreFacade::Instance()->Connect(config));
    QVERIFY(RecordStoreFacade::Instance()->LastError().contains(reason));
}

void TestRecordStore::reopeningKeepsDataWithoutMessages()
{
    QTemporaryDir folder;
    // Must come before DefaultConfig(), which builds the path of the database file from this
    // folder, as the check on the name shows.
    DatabaseConfig::SetDefaultFolder(folder.path());
    auto config = DatabaseConfig::DefaultConfig();
    QCOMPARE(config->Type(), int(DatabaseConfig::SQLite3));
    QCOMPARE(config->DatabaseName(), folder.filePath(QStringLiteral("corvane.sqlite")));

    auto measure = std::make_shared<RecordStore::Entities::CordbookMeasure>();
    measure->SetMeasureId(12);
    {
        auto manager = RecordStoreFacade::Instance()->Connect(config);
        QVERIFY(manager);
        // Creating a new database is not a migration and gives no messages; nor does opening it
        // again below.
        QVERIFY(RecordStoreFacade::Instance()->MigrationMessages().isEmpty());
        QVERIFY(manager->CordbookRepositories()->Measures()->Insert({measure}));
    }
    QVERIFY(QFile::exists(config->DatabaseName()));
    // Uses a freshly made default configuration, so the same path has to be worked out a second
    // time. The measure found afterwards proves that the existing file was opened and not
    // replaced.
    auto manager = RecordStoreFacade::Instance()->Connect(DatabaseConfig::DefaultConfig());
    QVERIFY(manager);
    QVERIFY(RecordStoreFacade::Instance()->MigrationMessages().isEmpty());
    QCOMPARE(manager->CordbookRepositories()->Measures()->GetById(measure->Id())->MeasureId(), 12);
    const auto versions = RecordStoreFacade::Instance()->Versions();
    QVERIFY(versions.contains(QStringLiteral("SQLite Version")));
    for (const QString& name : versions.keys())
        QVERIFY(name.contains(QLatin1String("Version")));
}

void TestRecordStore::schemaOneCablesGainTheirTimeOfChange_data()
{
    engines();
}

// A database of schema 1 kept no time of a cable's last change: opened again, its cables table
// gains the column, the cables stored before read without a time, and a time written now stays.
void TestRecordStore::schemaOneCablesGainTheirTimeOfChange()
{
    QFETCH(QString, engine);
    using Cables::Entities::Cable;
    // Fixed, so the cable can be found again after its database has been changed and reopened.
    const QUuid id = uuid(77, 1);
    {
        CONNECT_OR_FAIL(manager, engine);
        auto cable = std::make_shared<Cable>();
        cable->SetId(id);
        cable->SetNumber(QStringLiteral("K-OLD"));
        // The time is stored and then lost with the column below. The cable must later read as
        // having no time, so this value must not turn up again.
        cable->SetTimestamp(time(1));
        QVERIFY(manager->CableRepositories()->Cables()->Insert({cable}));
    }
    {
        QSqlDatabase db = rawConnection(engine);
        QVERIFY(db.isOpen());
        QSqlQuery query(db);
        // Turns the new database back into one of schema 1 by hand. Both changes are needed: the
        // column goes, and the version row is set to 1 so that the database also says it is old.
        QVERIFY2(query.exec(QStringLiteral("ALTER TABLE cables DROP COLUMN time_stamp")),
                 qPrintable(query.lastError().text()));
        QVERIFY(query.exec(QStringLiteral(
            "UPDATE schema_version SET version = 1 WHERE component = 'recordstore'")));
        // Looks at the table itself to make sure that the column is gone; indexOf() gives -1 for a
        // name that is not there. Otherwise the rest of the test could pass without any migration.
        QVERIFY(db.record(QStringLiteral("cables")).indexOf(QStringLiteral("time_stamp")) < 0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw-%1").arg(m_databases));

    // Uses the kept configuration and not connect(), which would make another, empty database.
    auto manager = RecordStoreFacade::Instance()->Connect(m_lastConfig);
    QVERIFY2(manager, qPrintable(RecordStoreFacade::Instance()->LastError()));
    auto cables = manager->CableRepositories()->Cables();
    auto stored = cables->GetById(id);
    QVERIFY(stored);
    QCOMPARE(stored->Number(), QStringLiteral("K-OLD"));
    // The added column has no value for the old row, and this must read as an invalid time, not as
    // the moment of the migration.
    QVERIFY(!stored->Timestamp().isValid());
    stored->SetTimestamp(time(2));
    // The number is set after the time, so the comparison below also shows that neither a later
    // setter nor Update replaces the given time with one of its own.
    stored->SetNumber(QStringLiteral("K-NEW"));
    QVERIFY(cables->Update({stored}));
    auto again = cables->GetById(id);
    QVERIFY(again);
    QCOMPARE(again->Timestamp(), time(2));
    {
        QSqlDatabase db = rawConnection(engine);
        QSqlQuery query(db);
        QVERIFY(query.exec(
            QStringLiteral("SELECT version FROM schema_version WHERE component = 'recordstore'")));
        QVERIFY(query.next());
        // The reconnect must also have moved the version from 1 to 2; it is read past the store,
        // from the table itself.
        QCOMPARE(query.value(0).toInt(), 2);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw-%1").arg(m_databases));
}

CORVANE_DATABASE_TEST_MAIN(QCoreApplication, TestRecordStore)
#include "tst_recordstore.moc"
